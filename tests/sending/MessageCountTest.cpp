/*
 * Checks how MessageCount::of counts a message's characters after trimming whitespace and splits
 * them into messages by a segment length given as a text setting, and how unsendableCharacter
 * finds the first character code page 936 cannot carry.
 */
#include "sending/MessageCount.h"

#include <gtest/gtest.h>

#include <string>

namespace velqa {
namespace {

std::string repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

struct CountCase {
  std::string text;
  std::string smsLength;
  std::size_t characters;
  int messages;
  bool overLimit;
};

TEST(MessageCount, CountsTrimmedCharactersInSegments) {
  // One message holds up to 70 characters; beyond that the text is cut into segments of the
  // setting's length. With "60": 71 to 120 characters give 2, 121 gives 3. With "67": 134 gives 2,
  // 135 gives 3. An empty, zero, negative or non-numeric setting counts 70 per segment, so 141
  // gives 3.
  const CountCase cases[] = {
      {"", "60", 0, 0, false},
      {" \r\n\t ", "60", 0, 0, false},
      {repeat("a", 70), "60", 70, 1, false},
      {repeat("短", 70), "60", 70, 1, false},  // a Chinese character counts 1
      {repeat("a", 71), "60", 71, 2, true},
      {repeat("a", 120), "60", 120, 2, true},
      {repeat("a", 121), "60", 121, 3, true},
      {repeat("a", 134), "67", 134, 2, true},
      {repeat("a", 135), "67", 135, 3, true},
      {"  \r\n" + repeat("信", 71) + " \r\n", "60", 71, 2, true},
      {repeat("a", 100), "200", 100, 1, false},  // a segment that holds it all
      // a broken setting never divides by zero: 70 per message
      {repeat("a", 141), "", 141, 3, true},
      {repeat("a", 141), "0", 141, 3, true},
      {repeat("a", 141), "abc", 141, 3, true},
      {repeat("a", 141), "-5", 141, 3, true},
      {"\xF0\x9F\x98\x80", "60", 2, 1, false},  // outside the BMP: two UTF-16 units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.text.size() << " setting '" << c.smsLength << "'");
    const auto m = MessageCount::of(c.text, c.smsLength);
    EXPECT_EQ(m.characters, c.characters);
    EXPECT_EQ(m.messages, c.messages);
    // In every case here overLimit is true exactly when more than one message is needed.
    EXPECT_EQ(m.overLimit(), c.overLimit);
  }
}

TEST(MessageCount, NamesTheCharacterCodePage936CannotCarry) {
  EXPECT_FALSE(MessageCount::unsendableCharacter("您好，世界 hello").has_value());
  // The emoji is returned as its own UTF-8 bytes; the full-width comma and the Chinese text before
  // it are all encodable.
  EXPECT_EQ(MessageCount::unsendableCharacter("好\xF0\x9F\x98\x80x").value_or(""), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace velqa
