#include "data/GroupMembers.h"

#include <gtest/gtest.h>

#include "data/MyADO.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

class GroupMembersTest : public testing::Test {
 protected:
  std::string names(std::int64_t group) {
    StringList list;
    db_.QueryColumn("select name from member where " + GroupMembers::Condition(db_, group) + " order by id",
                    list, {group});
    return list.commaText();
  }
  void add(const char* name, const SqlValue& lb) {
    ASSERT_TRUE(db_.ExecSQL("insert into member(name,lb) values(?,?)", {name, lb}));
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
};

// The root holds the contacts of no group and of every group row that is
// gone, whatever the stored lb; a group holds its own only.
TEST_F(GroupMembersTest, TheRootHoldsTheContactsOfLostGroups) {
  ASSERT_TRUE(db_.ExecSQL("insert into membertype(lbid,lbname,sjid) values(5,'客户',0),(6,'空',5)"));
  add("甲", 5);
  add("乙", 0);
  EXPECT_EQ(GroupMembers::Condition(db_, 0), "lb=?");  // nothing lost: the plain form
  EXPECT_EQ(names(0), "乙");

  add("丙", 7);
  add("丁", "x");
  add("戊", 5);
  add("己", 7);
  EXPECT_EQ(names(0), "乙,丙,丁,己");
  EXPECT_EQ(names(5), "甲,戊");
  EXPECT_EQ(names(6), "");
  EXPECT_EQ(names(7), "丙,己");
  ASSERT_TRUE(db_.ExecSQL("delete from membertype where lbid=5"));
  EXPECT_EQ(names(0), "甲,乙,丙,丁,戊,己");
}

}  // namespace
}  // namespace velqa
