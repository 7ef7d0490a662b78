/*
 * Table-driven checks of Operate's phone-number predicates and of ReplaceInList. Each number case
 * gives its expected validity, PHS result and carrier, and all five predicates are checked against
 * that row. The rows show that the carrier checks look only at the prefix, while validity also
 * needs the right length and digits. A sweep over the prefixes 100 to 199 checks that the three
 * carriers split the valid mobile numbers between them. The last test covers substring replacement
 * inside list items and each flag bit.
 */
#include "data/Operate.h"

#include <gtest/gtest.h>

namespace velqa {
namespace {

// None means that every carrier predicate must return false for that number.
enum Carrier { None, Mobile, Unicom, Telecom };

struct NumberCase {
  std::string number;
  bool valid;
  bool phs;
  Carrier carrier;
};

TEST(OperateTest, NumberTests) {
  const NumberCase cases[] = {
      {"13812345678", true, false, Mobile},
      {"14712345678", true, false, Mobile},
      {"14512345678", false, false, None},  // 14 must be followed by 7
      {"17012345678", false, false, None},  // 17 must be followed by 6, 7 or 8
      {"17612345678", true, false, Unicom},
      {"17712345678", true, false, Telecom},
      {"17812345678", true, false, Mobile},
      {"16612345678", false, false, None},  // second digit
      {"19912345678", false, false, None},
      {"12012345678", false, false, None},
      {"18912345678", true, false, Telecom},
      {"138123456789", false, false, Mobile},  // 12 digits starting with 1; carrier looks only at the prefix
      {"075512345678", true, true, None},
      {"07551234567", true, true, None},
      {"00551234567", false, false, None},
      {"0755123456", false, false, None},     // 10
      {"0755123456789", false, false, None},  // 13
      {"1381234567a", false, false, Mobile},
      {"138 1234567", false, false, Mobile},
      {"+8613812345", false, false, None},
      {"23812345678", false, false, None},
      {"186123456789012", false, false, Unicom},
      {"186abcdefgh", false, false, Unicom},
      {"186一二三四", false, false, Unicom},  // 11 characters in the service's count
      {"186一二三", false, false, None},
      {"186123456€", false, false, None},  // ten in the service's count, twelve bytes here
      {"18612€3456", false, false, None},
      {"", false, false, None},
  };
  // Each predicate is checked on its own, and the number is streamed into the failure message so a
  // failing row can be found.
  for (const auto& c : cases) {
    EXPECT_EQ(Operate::IsValidNumber(c.number), c.valid) << c.number;
    EXPECT_EQ(Operate::IsPhsNumber(c.number), c.phs) << c.number;
    // Comparing against c.carrier == X means a Mobile row must also fail the Unicom and Telecom
    // checks.
    EXPECT_EQ(Operate::IsChinaMobileNumber(c.number), c.carrier == Mobile) << c.number;
    EXPECT_EQ(Operate::IsChinaUnicomNumber(c.number), c.carrier == Unicom) << c.number;
    EXPECT_EQ(Operate::IsChinaTelecomNumber(c.number), c.carrier == Telecom) << c.number;
  }
}

// Every valid mobile number belongs to exactly one carrier.
TEST(OperateTest, ValidMobileNumbersHaveOneCarrier) {
  // Each prefix plus eight digits gives an 11-digit number, for example 176 gives "17612345678".
  // Invalid numbers are skipped, so only valid ones must map to a carrier.
  for (int prefix = 100; prefix < 200; ++prefix) {
    const std::string number = std::to_string(prefix) + "12345678";
    if (!Operate::IsValidNumber(number)) continue;
    // The bools promote to int, so the sum counts how many carriers claim the number; a result of
    // 0 or 2 fails.
    const int carriers = Operate::IsChinaMobileNumber(number) + Operate::IsChinaUnicomNumber(number) +
                         Operate::IsChinaTelecomNumber(number);
    EXPECT_EQ(carriers, 1) << number;
  }
}

TEST(OperateTest, ReplaceInListTurnsColumnNamesIntoLabels) {
  const std::pair<const char*, const char*> labels[] = {
      {"mobilephone", "手机号码"}, {"name", "姓名"}, {"phone", "固定电话"},
      {"address", "地址"},         {"demo", "备注"}, {"birthday", "生日"},
      {"email", "邮箱"},           {"sex", "性别"},  {"addtime", "添加时间"},
      {"updatetime", "修改时间"}};
  // "nickname" becomes "nick姓名" because "name" is matched inside it. "Name" is left alone because
  // rfReplaceAll on its own matches case.
  StringList list{"mobilephone", "name", "phone", "nickname", "addtime", "Name"};
  // Order matters: "mobilephone" is replaced before the "phone" entry runs, so "phone" never
  // rewrites part of it.
  for (const auto& [from, to] : labels) Operate::ReplaceInList(list, from, to, Operate::rfReplaceAll);
  EXPECT_EQ(list, (StringList{"手机号码", "姓名", "固定电话", "nick姓名", "添加时间", "Name"}));

  StringList empty;
  Operate::ReplaceInList(empty, "name", "姓名", Operate::rfReplaceAll);
  EXPECT_TRUE(empty.empty());

  StringList flags{"aXaxa", "aXaxa", "aXaxa"};
  // With flags 0 only the first case-sensitive match is replaced: "aXaxa" becomes "aXa-a".
  Operate::ReplaceInList(flags, "x", "-", 0);
  EXPECT_EQ(flags[0], "aXa-a");
  // flags[0] is already "aXa-a", so the single case-insensitive replacement now hits "X" and gives
  // "a-a-a".
  Operate::ReplaceInList(flags, "x", "-", Operate::rfIgnoreCase);
  EXPECT_EQ(flags[0], "a-a-a");
  StringList all{"aXaxa"};
  // Both flags together delete every x and X, and an empty replacement removes the match: "aXaxa"
  // becomes "aaa".
  Operate::ReplaceInList(all, "x", "", Operate::rfReplaceAll | Operate::rfIgnoreCase);
  EXPECT_EQ(all[0], "aaa");
}

}  // namespace
}  // namespace velqa
