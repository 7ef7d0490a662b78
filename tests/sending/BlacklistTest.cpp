/*
 * Builds an account database with two member groups and four members, then checks that
 * Blacklist::load returns only the mobile numbers of members in the group named 黑名单.
 */
#include "sending/Blacklist.h"

#include <gtest/gtest.h>

#include "data/MyADO.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

TEST(Blacklist, ReadsTheNumbersOfTheGroupNamedBlacklist) {
  test::ScratchDir dir;
  const std::string path = dir.account("account.mdb");
  TMyADO db(path);
  ASSERT_TRUE(db.ExecSQL("insert into membertype (lbid, lbname) values (1, ?), (2, ?)", {"黑名单", "同事"}));
  ASSERT_TRUE(db.ExecSQL(
      "insert into member (name, mobilephone, lb) values (?, ?, 1), (?, ?, 1), (?, ?, 2), (?, ?, 1)",
      {"甲", "13800138000", "乙", "13900139000", "丙", "13700137000", "丁", nullptr}));

  const SendList blacklist = Blacklist::load(db);
  // Two, not three: the third member of that group has a null number and is not counted.
  EXPECT_EQ(blacklist.count(), 2u);
  EXPECT_TRUE(blacklist.contains("13800138000"));
  EXPECT_TRUE(blacklist.contains("13900139000"));
  EXPECT_FALSE(blacklist.contains("13700137000"));
}

}  // namespace
}  // namespace velqa
