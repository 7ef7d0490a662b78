#include "platform/Utf8Cut.h"

#include <gtest/gtest.h>

#include <string>

namespace velqa {
namespace {

TEST(Utf8Cut, KeepsAtMostTheBytesAskedAndNeverHalfACharacter) {
  const struct {
    std::string text;
    std::size_t most;
    std::string kept;
  } cases[] = {
      {"", 3, ""},         {"abc", 3, "abc"},       {"abcd", 3, "abc"},
      {"张三", 6, "张三"}, {"张三", 5, "张"},                         // the cut falls inside 三
      {"张三", 3, "张"},   {"张三", 2, ""},         {"a😀b", 4, "a"},  // a four-byte character
      {"a😀b", 5, "a😀"},    {"\x80\x80\x80", 2, ""},                   // no character begins anywhere
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text.substr(0, utf8Cut(c.text, c.most)), c.kept) << c.text << " / " << c.most;
  }
}

}  // namespace
}  // namespace velqa
