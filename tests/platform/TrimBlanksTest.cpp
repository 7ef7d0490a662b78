#include "platform/TrimBlanks.h"

#include <gtest/gtest.h>

#include <string>

namespace velqa {
namespace {

TEST(TrimBlanks, TakesBytesUpToASpaceFromBothEndsOnly) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"\0\x01\x1F "s, ""},
      {"a", "a"},
      {" \t13912345678 ", "13912345678"},
      {"\x01\x1F  中文 text \x20\n", "中文 text"},
      {"\0x\0"s, "x"},
      {"a \x01 b", "a \x01 b"},                            // inside the text nothing is taken
      {"!\x7F", "!\x7F"},                                  // DEL and anything above a space stays
      {"\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80"},  // no-break and ideographic spaces are characters
      {"\n\xF0\x9F\x98\x80\n", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.text), c.trimmed) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace velqa
