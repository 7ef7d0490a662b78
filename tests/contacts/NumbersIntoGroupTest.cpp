/*
 * Tests the helpers that put scanned phone numbers into a contact group. AppendDistinctNumbers
 * dedups scanned text, InsertNumbersIntoGroup writes one row per number, and
 * RemoveDuplicateMembers keeps the oldest row per number in one group. The insert and dedup tests
 * open and commit a TMyADO::Transaction themselves. SaveNumbersIntoGroup runs without one and
 * returns an error message when the database refuses a row, leaving the group as it was.
 */
#include "contacts/NumbersIntoGroup.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/MyADO.h"
#include "sending/NumberScan.h"
#include "sending/SendList.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

using test::addGroup;
using test::addMember;
using test::count;

TEST(AppendDistinctNumbers, DistinctInOrderOfFirstOccurrenceWithoutSearchingTheTarget) {
  const struct {
    const char* text;
    StringList expected;
  } cases[] = {
      {"13800000001,13900000002", {"13800000001", "13900000002"}},
      {"1380000000113900000002", {"13800000001", "13900000002"}},
      {"138000000019", {"13800000001"}},
      {"13900000002 13800000001 13900000002", {"13900000002", "13800000001"}},
      {"1380000000", {}},
      // 14 must be followed by 7: the scan moves on one character and finds
      // the number that starts inside the refused window.
      {"1413800000001", {"13800000001"}},
  };
  for (const auto& c : cases) {
    // found starts empty, so duplicates are dropped only within the scanned input.
    StringList found;
    AppendDistinctNumbers(NumberScan::collect(c.text), found);
    EXPECT_EQ(found, c.expected) << c.text;
  }
  StringList target{"13800000001"};
  AppendDistinctNumbers(NumberScan::collect("13800000001"), target);
  // A number the target already holds is added again: the target itself is never searched.
  EXPECT_EQ(target, (StringList{"13800000001", "13800000001"}));
}

class NumbersIntoGroupTest : public testing::Test {
 protected:
  std::string numbersOf(std::int64_t group) {
    std::string out;
    StringList rows;
    // coalesce shows a null number as <null>, and the appended id shows which row each number sits
    // in.
    db_.QueryColumn("select coalesce(mobilephone,'<null>')||'#'||id from member where lb=? order by id", rows,
                    {group});
    for (const auto& row : rows) out += row + " ";
    return out;
  }
  static SendList listOf(std::initializer_list<const char*> numbers) {
    SendList list;
    for (const char* n : numbers) list.add(n);
    return list;
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
};

TEST_F(NumbersIntoGroupTest, InsertedNumbersAreTextWithOneTimeAndTheGroup) {
  const auto group = addGroup(db_, "客户", 0);
  TMyADO::Transaction t(db_);
  // Duplicates go in as given, so three rows; the leading zero survives because the number is
  // stored as text.
  InsertNumbersIntoGroup(db_, StringList{"01012345678", "13800000001", "13800000001"}, group,
                         "2024-05-06 07:08:09");
  t.Commit();
  EXPECT_EQ(count(db_, "select count(*) from member where lb=?", {group}), 3);
  EXPECT_EQ(
      count(db_,
            "select count(*) from member where mobilephone='01012345678' and typeof(mobilephone)='text'"),
      1);
  EXPECT_EQ(count(db_,
                  "select count(*) from member where addtime='2024-05-06 07:08:09' and "
                  "updatetime=addtime and name is null and birthday is null"),
            3);
}

// Lists go in many numbers to a statement; whatever a list holds comes back
// byte for byte and in its order, across the pieces of a long list too.
TEST_F(NumbersIntoGroupTest, EveryTextIsStoredAsGivenInOrder) {
  const auto group = addGroup(db_, "客户", 0);
  StringList many;
  // This list is long enough to be split across several insert statements.
  for (int i = 0; i < 70000; ++i) many.add(std::to_string(13000000000 + i * 7919LL % 1000000));
  const std::vector<StringList> lists = {
      {"13800000001", "a\"b", "c\\d", "[1,2]", "\\u0041", "", "13800000001"},
      {"13900000002", "１３８", "tab\there", "13900000002"},  // not ASCII, a control character
      many,
  };
  for (const auto& list : lists) {
    // Emptying the table keeps each list's comparison separate from the last.
    ASSERT_TRUE(db_.ExecSQL("delete from member"));
    TMyADO::Transaction t(db_);
    InsertNumbersIntoGroup(db_, list, group, "2024-05-06 07:08:09");
    t.Commit();
    StringList stored;
    db_.QueryColumn("select mobilephone from member where lb=? order by id", stored, {group});
    EXPECT_EQ(stored, list);
  }
}

TEST_F(NumbersIntoGroupTest, DeduplicationKeepsTheOldestPerNumberAndTouchesNothingElse) {
  const auto group = addGroup(db_, "客户", 0);
  const auto other = addGroup(db_, "供应商", 0);
  // Setup: an old member with 13800000001, the same number in another group, two members with an
  // empty number and two with a null number.
  const auto old = addMember(db_, group, "老客户", "13800000001");
  const auto elsewhere = addMember(db_, other, "别处", "13800000001");
  const auto empty1 = addMember(db_, group, "无号码", "");
  const auto empty2 = addMember(db_, group, "无号码", "");
  ASSERT_TRUE(db_.ExecSQL("insert into member(name,lb) values('空',?)", {group}));
  ASSERT_TRUE(db_.ExecSQL("insert into member(name,lb) values('空',?)", {group}));
  const auto nulls = count(db_, "select count(*) from member where mobilephone is null");

  TMyADO::Transaction t(db_);
  InsertNumbersIntoGroup(db_, listOf({"13800000001", "13900000002"}), group, "2024-05-06 07:08:09");
  InsertNumbersIntoGroup(db_, listOf({"13900000002"}), group, "2024-05-06 07:08:10");
  // The group now has 13800000001 twice and 13900000002 twice; dedup keeps the oldest row of each.
  RemoveDuplicateMembers(db_, group);
  t.Commit();

  // The contact held before keeps its name; the other group keeps its copy.
  EXPECT_EQ(test::memberField(db_, old, "name"), "老客户");
  EXPECT_EQ(count(db_, "select count(*) from member where lb=? and mobilephone='13800000001'", {group}), 1);
  EXPECT_EQ(test::memberField(db_, elsewhere, "lb"), std::to_string(other));
  EXPECT_EQ(count(db_, "select count(*) from member where mobilephone='13900000002'"), 1);
  // The kept 13900000002 row is the one from the first insert, at :09.
  EXPECT_EQ(db_.QueryValue("select updatetime from member where mobilephone='13900000002'"),
            "2024-05-06 07:08:09");
  // Contacts without a number are never taken for copies of each other.
  EXPECT_EQ(count(db_, "select count(*) from member where id in (?,?)", {empty1, empty2}), 2);
  EXPECT_EQ(count(db_, "select count(*) from member where mobilephone is null"), nulls);
  // Six rows remain: old, one 13900000002, the two empty numbers and the two nulls.
  EXPECT_EQ(count(db_, "select count(*) from member where lb=?", {group}), 6);
}

TEST_F(NumbersIntoGroupTest, AListSavedIntoAGroupHoldingSomeOfItsNumbersLeavesEachOnceOrNothingOnFailure) {
  const auto group = addGroup(db_, "客户", 0);
  const auto held = addMember(db_, group, "张三", "13800000002");
  // All three numbers are inserted, then the new copy of 13800000002 (id held+2) is removed, so
  // held's row is kept and held+2 is missing.
  ASSERT_TRUE(SaveNumbersIntoGroup(db_, listOf({"13800000001", "13800000002", "13800000003"}), group,
                                   "2024-05-06 07:08:09"));
  EXPECT_EQ(numbersOf(group), "13800000002#" + std::to_string(held) + " 13800000001#" +
                                  std::to_string(held + 1) + " 13800000003#" + std::to_string(held + 3) +
                                  " ");

  // A row the database refuses takes the whole save back.
  ASSERT_TRUE(
      db_.ExecSQL("create trigger refuse before insert on member when new.mobilephone='13900000009' "
                  "begin select raise(abort,'refused'); end"));
  const std::string before = numbersOf(group);
  // The trigger's message comes back as the error, and 13900000001, inserted before the refused
  // row, is rolled back too.
  EXPECT_EQ(
      SaveNumbersIntoGroup(db_, listOf({"13900000001", "13900000009"}), group, "2024-05-06 07:08:09").error(),
      "refused");
  EXPECT_EQ(numbersOf(group), before);
}

}  // namespace
}  // namespace velqa
