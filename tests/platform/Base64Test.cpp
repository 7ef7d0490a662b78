#include <gtest/gtest.h>

#include <string>

#include "platform/Base64.h"

namespace velqa {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndDecodesThemBack) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
      {std::string("\0\x01\xD6\xD0", 4), "AAHW0A=="},
  };
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(base64::encode(bytes), text);
    EXPECT_EQ(base64::encode(bytes).size(), base64::encodedLength(bytes.size()));
    EXPECT_EQ(base64::decode(text), bytes) << text;
  }
}

TEST(Base64, EveryByteValueSurvivesInEveryPosition) {
  std::string bytes;
  for (int i = 0; i < 256 * 3 + 2; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  for (std::size_t n = 0; n < bytes.size(); n += 97) {
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(base64::decode(base64::encode(part)), part) << n;
  }
}

TEST(Base64, LineBreaksAndBlanksBetweenCharactersAreSkipped) {
  EXPECT_EQ(base64::decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(base64::decode(" Zm9v YmE=\n"), "fooba");
  EXPECT_EQ(base64::decode("Zm9vYg=\n="), "foob");
}

TEST(Base64, RefusesWhatNoEncoderWrites) {
  const char* refused[] = {
      "Zm9",        // a group cut short
      "Z===",       // one character cannot make a byte
      "Zg=",        // padding cut short
      "Zg==Zg==",   // data after the padding
      "Zm9v=",      // padding after a whole group
      "Zm9vYg===",  // too much padding
      "Zh==",       // bits left over that are not zero
      "Zm9=",       // the same in a two-byte group
      "Zm9v!",      // a character outside the alphabet
      "Zm9v-_",     // the URL alphabet
      "\xD6\xD0",   // text that is not base64 at all
  };
  for (const char* text : refused) EXPECT_EQ(base64::decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace velqa
