/*
 * Tests StringList's name=value lookup, its comma text and its line text. Names match without
 * regard to case and the first match answers. Comma text quotes items that hold blanks, commas or
 * quotes, and reads back to the same items. Line text accepts any line break.
 */
#include <gtest/gtest.h>

#include "platform/StringList.h"

using velqa::StringList;

TEST(StringList, ValuesFollowTheNameRules) {
  // "other" has no "=" and so no name, while "empty=" has a name with an empty value, which is why
  // EMPTY is found at index 3.
  StringList l{"Name=first", "other", "NAME=second", "empty="};
  EXPECT_EQ(l.value("name"), "first");
  EXPECT_EQ(l.value("missing"), "");
  EXPECT_EQ(l.indexOfName("EMPTY"), 3);
  l.setValue("nAme", "changed");
  EXPECT_EQ(l[0], "nAme=changed");
  EXPECT_EQ(l[2], "NAME=second");
  // Setting an empty value stops the first match from answering, so the lookup falls through to
  // the later NAME=second.
  l.setValue("name", "");
  EXPECT_EQ(l.value("name"), "second");
  // Only the first "=" splits name from value, so a value may hold "=". A name not yet present is
  // appended at the end.
  l.setValue("new", "v=w");
  EXPECT_EQ(l.lines().back(), "new=v=w");
  EXPECT_EQ(l.value("new"), "v=w");
  EXPECT_EQ(l.name(0), "");  // "other" has no name
}

struct CommaCase {
  std::vector<std::string> items;
  std::string text;
};

class CommaText : public testing::TestWithParam<CommaCase> {};

TEST_P(CommaText, WritesAndReadsBack) {
  StringList l;
  for (const auto& i : GetParam().items) l.add(i);
  EXPECT_EQ(l.commaText(), GetParam().text);
  StringList back;
  back.setCommaText(GetParam().text);
  EXPECT_EQ(back.lines(), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommaText,
    testing::Values(CommaCase{{}, ""}, CommaCase{{""}, "\"\""}, CommaCase{{"a", "b"}, "a,b"},
                    CommaCase{{"a b", "c"}, "\"a b\",c"}, CommaCase{{"x,y"}, "\"x,y\""},
                    CommaCase{{"say \"hi\""}, "\"say \"\"hi\"\"\""}, CommaCase{{"a", "", "b"}, "a,,b"},
                    CommaCase{{"张三", "李 四"}, "张三,\"李 四\""}, CommaCase{{"tab\there"}, "\"tab\there\""}));

TEST(CommaText, ReadingSplitsOnBlanksAndKeepsTrailingEmptyItem) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"  a  b ,c", {"a", "b", "c"}},
      {"a,", {"a", ""}},
      {",a", {"", "a"}},
      {"\"open", {"open"}},
      {"\"q\"tail", {"q", "tail"}},
      {"13800138000 13900139000,13700137000", {"13800138000", "13900139000", "13700137000"}},
  };
  // Unquoted blanks part items as commas do. An unclosed quote runs to the end of the text, and
  // text right after a closing quote starts a new item.
  for (const auto& [text, items] : cases) {
    StringList l;
    l.setCommaText(text);
    EXPECT_EQ(l.lines(), items) << text;
  }
}

TEST(StringList, TextSplitsOnAnyLineBreak) {
  StringList l;
  // A lone \r, a lone \n and \r\n each end a line, and text() writes every line back ending in
  // \r\n, the last line included.
  l.setText("a=1\r\nb=2\nc=3\rd=4");
  EXPECT_EQ(l.lines(), (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}));
  EXPECT_EQ(l.text(), "a=1\r\nb=2\r\nc=3\r\nd=4\r\n");
}
