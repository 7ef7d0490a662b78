/*
 * Checks that NumberScan::scan reports each run of eleven ASCII digits that forms a valid mobile
 * number, wherever it stands in the text, and that StrToMobile adds the numbers it finds to a
 * SendList or a StringList, skipping any already there or blacklisted.
 */
#include "sending/NumberScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqa {
namespace {

std::vector<std::string> scanned(std::string_view text) {
  std::vector<std::string> out;
  NumberScan::scan(text, [&](std::string_view n) { out.emplace_back(n); });
  return out;
}

TEST(NumberScan, FindsElevenValidCharactersWhereverTheyStand) {
  using V = std::vector<std::string>;
  // A found number is skipped as a whole, so numbers back to back are both found. A failed start
  // moves the scan on by one digit: in "113800138000", 11380013800 fails and 13800138000 follows.
  // Spaces, hyphens and full-width digits break a run, and the 145, 170 and 166 prefixes are
  // refused while 147 is taken.
  const std::pair<std::string, V> cases[] = {
      {"1380013800013900139000", {"13800138000", "13900139000"}},  // back to back
      {"13800138000,13900139000", {"13800138000", "13900139000"}},
      {"电话:13800138000;另13900139000。", {"13800138000", "13900139000"}},
      {"0013800138000", {"13800138000"}},  // inside a longer run of digits
      {"138001380001", {"13800138000"}},   // twelve digits: the first eleven
      {"113800138000", {"13800138000"}},   // 11380013800 fails: the scan moves on by one
      {"138 0013 8000", {}},
      {"138-0013-8000", {}},
      {"１３８００１３８０００", {}},  // full-width digits
      {"14512345678 17012345678 16612345678", {}},
      {"14712345678", {"14712345678"}},
      {"1380013800", {}},  // ten digits
      {"", {}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(scanned(text), expected) << text;
}

TEST(NumberScan, StrToMobileSkipsPresentAndBlacklistedNumbers) {
  SendList blacklist;
  blacklist.add("13900139000");
  const std::string text = "13800138000 13900139000 13700137000 13800138000 15000150000";

  SendList list;
  list.add("15000150000");
  // Two of five: 13800138000 appears twice, 13900139000 is blacklisted and 15000150000 was already
  // in the list.
  EXPECT_EQ(NumberScan::StrToMobile(text, list, blacklist), 2u);
  // New numbers follow the existing entry, in the order they were found.
  EXPECT_EQ(list.toStringList(), (StringList{"15000150000", "13800138000", "13700137000"}));

  StringList lines{"15000150000"};
  EXPECT_EQ(NumberScan::StrToMobile(text, lines, blacklist), 2u);
  EXPECT_EQ(lines, (StringList{"15000150000", "13800138000", "13700137000"}));
}

}  // namespace
}  // namespace velqa
