#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Cp936.h"

namespace cp936 = velqa::cp936;

TEST(Cp936, ConvertsBothWays) {
  // 中文 in code page 936
  EXPECT_EQ(cp936::fromUtf8("中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(cp936::toUtf8("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_EQ(cp936::fromUtf8("abc 123"), "abc 123");
  // the euro sign has a single byte of its own in this code page
  EXPECT_EQ(cp936::fromUtf8("€"), "\x80");
}

TEST(Cp936, RefusesWhatItCannotHold) {
  EXPECT_FALSE(cp936::tryFromUtf8("ok 😀").has_value());
  try {
    cp936::fromUtf8("ab😀c");
    FAIL() << "an emoji must not be converted";
  } catch (const cp936::Unrepresentable& e) {
    EXPECT_EQ(e.offset, 2u);
    EXPECT_EQ(e.character, "😀");
  }
  EXPECT_EQ(cp936::firstUnrepresentable("中文"), std::nullopt);
  // A tag character would vanish in the converter: it is refused like the rest.
  const std::string tagSpace = "\xF3\xA0\x80\xA0", cancelTag = "\xF3\xA0\x81\xBF";
  EXPECT_FALSE(cp936::tryFromUtf8("a" + tagSpace).has_value());
  EXPECT_EQ(cp936::firstUnrepresentable("中" + cancelTag + "😀"), cancelTag);
}

// The first character the code page cannot hold is found character by
// character; it must be the one converting the whole text stops at.
TEST(Cp936, TheFirstCharacterItCannotHoldIsTheOneConvertingStopsAt) {
  const char* texts[] = {
      "中文，！。€",
      "尊敬的小明😀，您好🎉",
      "é",
      "a\xC3",
      "a\xC3(b",
      "\xED\xA0\x80",
      "\xF4\x90\x80\x80",
      "\xC0\xAF",
      "\u00A0",
      "\u0080x",
      "龥龦",
      "\uFFFD",
      "ǹ",
      "㐀",
      "\xE4\xB8",
  };
  for (int round = 0; round < 2; ++round) {  // the second round meets every character again
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      std::optional<std::string> refused;
      try {
        cp936::fromUtf8(text);
      } catch (const cp936::Unrepresentable& e) {
        refused = e.character;
      }
      EXPECT_EQ(cp936::firstUnrepresentable(text), refused);
    }
  }
  EXPECT_EQ(cp936::firstUnrepresentable("小明😀x🎉"), "😀");
}

TEST(Cp936, DecodesTextFromOutside) {
  EXPECT_EQ(cp936::decodeText("\xEF\xBB\xBF中文"), "中文");
  EXPECT_EQ(cp936::decodeText("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_TRUE(cp936::isValidUtf8("中文"));
  EXPECT_FALSE(cp936::isValidUtf8("\xD6\xD0"));
  EXPECT_FALSE(cp936::isValidUtf8("\xED\xA0\x80"));  // a lone surrogate
  // a byte with no meaning, or a double-byte lead cut off at the end, stands as U+FFFD
  EXPECT_EQ(cp936::toUtf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(cp936::toUtf8("a\xD6"), "a\xEF\xBF\xBD");
}

TEST(Cp936, ChecksUtf8AtEveryOffset) {
  // ASCII goes by whole words: a bad or a good sequence anywhere must be seen.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    text[at] = '\xFF';
    EXPECT_FALSE(cp936::isValidUtf8(text)) << at;
    text.replace(at, 1, "中");
    EXPECT_TRUE(cp936::isValidUtf8(text)) << at;
    text.erase(at + 1, 1);  // the character cut short
    EXPECT_FALSE(cp936::isValidUtf8(text)) << at;
  }
}
