/*
 * Runs MemberCommands' free functions against a real account database in a temporary home. The
 * functions covered tick rows by number rule or by count, parse typed counts, move and delete
 * ticked contacts, write appointment numbers, build search clauses and paste numbers. SetUp makes
 * one group, and load() fills the fixture's MemberListModel with that group's members. ticks() and
 * tick() read and write the model's tick state as one 'x' or '.' per row. A
 * QAbstractItemModelTester watches the model for the fixture's whole life, so any breach of the
 * model contract while loading or ticking fails the test at once.
 */
#include "contacts/MemberCommands.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "contacts/MemberFieldLabels.h"
#include "contacts/MemberListModel.h"
#include "data/MyADO.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

using test::addGroup;
using test::addMember;
using test::count;

// Members are built in declaration order. home_ must come before db_, which opens
// home_.newAccount, and rows_ must come before tester_, which takes its address.
class MemberCommandsTest : public testing::Test {
 protected:
  void SetUp() override { group_ = addGroup(db_, "客户", 0); }
  // The model does not see rows inserted after it was loaded, so tests call this after each fill
  // or addMember. group_ is bound as the clause's single parameter.
  void load() { rows_.LoadData(db_, GroupMembersClause(), {group_}); }
  // One character per row in model order, e.g. rows 0 and 2 ticked out of four gives "x.x.".
  std::string ticks() const {
    std::string out;
    for (std::size_t r = 0; r < rows_.rows().size(); ++r) out += rows_.rows().checked(r) ? 'x' : '.';
    return out;
  }
  // Row r is ticked exactly when pattern[r] is 'x'. Rows past the pattern's end keep their state,
  // so a short pattern only touches the leading rows.
  void tick(const std::string& pattern) {
    for (std::size_t r = 0; r < pattern.size(); ++r) rows_.setChecked(static_cast<int>(r), pattern[r] == 'x');
  }
  // n contacts in the group, in one transaction.
  void fill(int n) {
    // The inserts commit together at Commit. An ASSERT failure inside the loop returns before
    // Commit is reached.
    TMyADO::Transaction t(db_);
    for (int i = 0; i < n; ++i)
      ASSERT_TRUE(db_.ExecSQL(
          "insert into member(name,mobilephone,lb) values(?,?,?)",
          {std::string("n").append(std::to_string(i)), std::to_string(13800000000LL + i), group_}));
    t.Commit();
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
  std::int64_t group_ = 0;
  MemberListModel rows_;
  QAbstractItemModelTester tester_{&rows_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The six rows are, in order, three carrier numbers, a fixed line, a 10-digit number and an empty
// number. Row indexes in the patterns follow that order.
TEST_F(MemberCommandsTest, TickRulesSetOrKeepEachRowsTickByItsNumber) {
  rows_.setShowFields({"手机号码"});
  // Mobile, Unicom, Telecom, fixed line, invalid, empty.
  for (const char* number : {"13800000001", "13000000002", "13300000003", "01012345678", "1450000000", ""})
    addMember(db_, group_, "x", number);
  load();
  using Rule = MemberCommands::TickRule;
  // The cases show two kinds of rule. A carrier rule replaces every tick with its own matches,
  // e.g. "xxxxxx" becomes "x.....". Invalid and Phs only add ticks and keep the rest, e.g.
  // "x....." becomes "x...xx". The 10-digit and empty numbers both count as invalid.
  const struct {
    Rule rule;
    const char* before;
    const char* after;
  } cases[] = {
      {Rule::ChinaMobile, "xxxxxx", "x....."}, {Rule::ChinaMobile, "......", "x....."},
      {Rule::ChinaUnicom, "x.....", ".x...."}, {Rule::ChinaTelecom, "......", "..x..."},
      {Rule::Invalid, "x.....", "x...xx"},     {Rule::Invalid, "xxxxxx", "xxxxxx"},
      {Rule::Phs, "x.....", "x..x.."},         {Rule::Phs, ".x.x.x", ".x.x.x"},
  };
  // Each rule must announce its change with exactly one dataChanged, however many rows it touches.
  // The spy is cleared after tick() so tick's own signals are not counted.
  QSignalSpy changed(&rows_, &QAbstractItemModel::dataChanged);
  for (const auto& c : cases) {
    tick(c.before);
    changed.clear();
    MemberCommands::TickByRule(rows_, c.rule);
    EXPECT_EQ(ticks(), c.after) << static_cast<int>(c.rule) << " from " << c.before;
    EXPECT_EQ(changed.count(), 1);
  }
}

TEST_F(MemberCommandsTest, TheFirstNRowsAreTickedAndACountMustBeAWholeNumber) {
  fill(5);
  load();
  tick("...xx");
  // TickFirst clears every other tick: "...xx" with a count of 2 becomes "xx...".
  MemberCommands::TickFirst(rows_, 2);
  EXPECT_EQ(ticks(), "xx...");
  // A zero or negative count is ignored and the previous ticks stay, rather than being cleared.
  MemberCommands::TickFirst(rows_, 0);
  MemberCommands::TickFirst(rows_, -3);
  EXPECT_EQ(ticks(), "xx...");
  // A count past the row count ticks every row, here all 5.
  MemberCommands::TickFirst(rows_, 99);
  EXPECT_EQ(ticks(), "xxxxx");

  // ParseTickCount trims outer spaces, accepts a sign and saturates an overflowing value at the
  // int64 maximum. Empty text, letters, decimals, an inner space, a lone sign and a full-width
  // digit give no value.
  const struct {
    const char* typed;
    std::optional<std::int64_t> count;
  } cases[] = {{"5", 5},
               {" 12 ", 12},
               {"-3", -3},
               {"+4", 4},
               {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
               {"", std::nullopt},
               {"abc", std::nullopt},
               {"3.5", std::nullopt},
               {"1 2", std::nullopt},
               {"-", std::nullopt},
               {"５", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(MemberCommands::ParseTickCount(c.typed), c.count) << c.typed;
  // The message quotes the typed text itself.
  EXPECT_EQ(MemberCommands::NotACount("abc"), "“abc”不是有效的整数");
}

TEST_F(MemberCommandsTest, DeleteAndMoveTakeExactlyTheTickedContactsAcrossIdBlocks) {
  const auto other = addGroup(db_, "供应商", 0);
  // Sizes just below, at and far above 10000 check that however the ids are split into statements,
  // exactly the ticked contacts are taken.
  for (const int n : {9999, 10000, 25000}) {
    // Clears contacts from the previous round. The groups stay, so other and group_ remain valid.
    ASSERT_TRUE(db_.ExecSQL("delete from member"));
    fill(n + 2);
    load();
    // Ticks rows 0 to n, then row 0 is unticked, leaving rows 1 to n. For n=9999 that is 9999 of
    // 10001 rows.
    rows_.setFirstChecked(static_cast<std::size_t>(n) + 1);
    rows_.setChecked(0, false);  // the first and the last stay
    const auto ids = MemberCommands::CheckedIds(rows_);
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(n));

    // The move also stamps updatetime with the given timestamp, which the count below requires of
    // all n rows.
    ASSERT_TRUE(MemberCommands::MoveMembers(db_, ids, other, "2024-05-06 07:08:09"));
    EXPECT_EQ(
        count(db_, "select count(*) from member where lb=? and updatetime='2024-05-06 07:08:09'", {other}),
        n);
    // Only the two unticked rows remain in the original group.
    EXPECT_EQ(count(db_, "select count(*) from member where lb=?", {group_}), 2);
    // The ids are now in other, so deletion goes by id regardless of group.
    ASSERT_TRUE(MemberCommands::DeleteMembers(db_, ids));
    EXPECT_EQ(count(db_, "select count(*) from member"), 2) << n;
  }
}

TEST_F(MemberCommandsTest, AFailingDeleteOrMoveChangesNoRow) {
  // 12000 rows puts the refused row, n11000, well past the first 10000 ticked ids.
  fill(12000);
  load();
  rows_.setAllChecked(true);
  const auto ids = MemberCommands::CheckedIds(rows_);
  // Each trigger aborts its statement with the message 'kept' only for row n11000, so rows before
  // it would already have been handled.
  ASSERT_TRUE(
      db_.ExecSQL("create trigger keep before delete on member when old.name='n11000' begin select "
                  "raise(abort,'kept'); end"));
  ASSERT_TRUE(
      db_.ExecSQL("create trigger stay before update on member when old.name='n11000' begin select "
                  "raise(abort,'kept'); end"));
  // The database's abort message comes back as the error value rather than being thrown.
  EXPECT_EQ(MemberCommands::DeleteMembers(db_, ids).error(), "kept");
  EXPECT_EQ(MemberCommands::MoveMembers(db_, ids, 0, "2024-05-06 07:08:09").error(), "kept");
  // Both calls failed, and all 12000 contacts are still in group_. Neither the delete nor the move
  // kept any earlier row.
  EXPECT_EQ(count(db_, "select count(*) from member where lb=?", {group_}), 12000);
}

TEST_F(MemberCommandsTest, AppointmentNumbersGoToEveryListedRowWhenTheColumnExists) {
  fill(3);
  load();
  // The member table has no 预约号 column yet.
  EXPECT_EQ(MemberCommands::WriteAppointmentNumbers(db_, rows_).outcome, MemberCommands::Numbering::NoColumn);

  ASSERT_TRUE(db_.ExecSQL("alter table member add column 预约号 text"));
  EXPECT_EQ(MemberCommands::WriteAppointmentNumbers(db_, MemberListModel()).outcome,
            MemberCommands::Numbering::NoRows);
  // Loaded in reverse id order, so the numbers must follow list position rather than id.
  rows_.LoadData(db_, GroupMembersClause(" order by id desc"), {group_});
  EXPECT_EQ(MemberCommands::WriteAppointmentNumbers(db_, rows_).outcome, MemberCommands::Numbering::Done);
  StringList numbers;
  db_.QueryColumn("select 预约号 from member order by id", numbers);
  // The first listed row, the highest id, gets "001". Numbers are 1-based list positions padded to
  // three digits.
  EXPECT_EQ(numbers, (StringList{"003", "002", "001"}));

  // 3 plus 996 gives 999 rows, the most three digits can number.
  fill(996);
  load();
  EXPECT_EQ(MemberCommands::WriteAppointmentNumbers(db_, rows_).outcome, MemberCommands::Numbering::Done);
  // In the default load order the newest contact is listed last and gets "999".
  EXPECT_EQ(db_.QueryValue("select 预约号 from member order by id desc limit 1"), "999");
  fill(1);
  load();
  // Clears the previous run's numbers so the count below sees only this run's writes.
  ASSERT_TRUE(db_.ExecSQL("update member set 预约号=null"));
  EXPECT_EQ(MemberCommands::WriteAppointmentNumbers(db_, rows_).outcome,
            MemberCommands::Numbering::TooManyRows);
  // With 1000 rows nothing is written, not even the first 999.
  EXPECT_EQ(count(db_, "select count(预约号) from member"), 0);

  // A row the database refuses takes every number back, and the failure
  // comes back instead of being raised.
  ASSERT_TRUE(db_.ExecSQL("delete from member where id in (select id from member order by id desc limit 2)"));
  load();
  // The refused row is the highest id, listed last, so every other row is updated before the
  // abort.
  ASSERT_TRUE(
      db_.ExecSQL("create trigger stay before update on member when old.id=(select max(id) from member) "
                  "begin select raise(abort,'kept'); end"));
  const auto refused = MemberCommands::WriteAppointmentNumbers(db_, rows_);
  EXPECT_EQ(refused.outcome, MemberCommands::Numbering::Failed);
  EXPECT_EQ(refused.failure.error(), "kept");
  // The abort takes back every number written before it.
  EXPECT_EQ(count(db_, "select count(预约号) from member"), 0);
}

TEST_F(MemberCommandsTest, TheSearchBindsItsValuesAndTypedWildcardsMatchThemselves) {
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  // The apostrophe, % and _ would all change a statement that pasted the text in. As bound values
  // they must match themselves.
  const auto literal = addMember(db_, 0, "促销50%_'组", "13800000001", "1990-09-13");
  addMember(db_, 0, "促销50xx'组", "13800000002", "1990-09-14");
  addMember(db_, 0, "50%_x", "13800000003", "1985-09-13");
  ASSERT_TRUE(db_.ExecSQL("update member set address='北京', 籍贯='广州' where id=?", {literal}));
  // Returns the 手机号码 of each found row in order. When SearchClause gives no query, nothing is
  // loaded and the list is empty.
  const auto search = [this](const MemberCommands::SearchCriteria& criteria) {
    std::vector<std::string> numbers;
    const auto query = MemberCommands::SearchClause(criteria);
    if (!query) return numbers;
    rows_.LoadData(db_, query->clause, query->params);
    for (int r = 0; r < rows_.rowCount(); ++r) numbers.push_back(rows_.value(r, "手机号码"));
    return numbers;
  };
  using V = std::vector<std::string>;
  // Only the literal name matches. "50xx'" would match if % and _ acted as wildcards, and "50%_x"
  // lacks the apostrophe.
  EXPECT_EQ(search({std::nullopt, "50%_'", std::nullopt}), V{"13800000001"});
  // Every column of a found contact is there under its label and its name.
  EXPECT_EQ(rows_.value(0, "地址"), "北京");
  EXPECT_EQ(rows_.value(0, "籍贯"), "广州");
  EXPECT_EQ(search({"13800000003", std::nullopt, std::nullopt}), V{"13800000003"});
  // A typed % is literal, so no number matches.
  EXPECT_EQ(search({"1380000000%", std::nullopt, std::nullopt}), V{});
  // The birthday text matches part of the date, so both 09-13 contacts are found across different
  // years.
  EXPECT_EQ(search({std::nullopt, std::nullopt, "09-13"}), (V{"13800000001", "13800000003"}));
  // The criteria are combined, so both must hold. The second contact has 50 in its name but a
  // 09-14 birthday.
  EXPECT_EQ(search({std::nullopt, "50", "09-13"}), (V{"13800000001", "13800000003"}));
  // No criterion (a ticked box with an empty text is none): no search at all.
  EXPECT_FALSE(MemberCommands::SearchClause({"", "", std::nullopt}));
  // The empty name is dropped and only the birthday filters.
  EXPECT_EQ(search({std::nullopt, "", "09-14"}), V{"13800000002"});
}

TEST_F(MemberCommandsTest, PastedNumbersGoIntoTheGroupOnceWithoutTheBlacklisted) {
  const auto blacklist = addGroup(db_, "黑名单", 0);
  addMember(db_, blacklist, "x", "13900000009");
  const auto held = addMember(db_, group_, "张三", "13800000002");
  // Spaces, commas and CRLF all separate numbers. 13800000002 is already held and 13800000001 is
  // repeated, which gives 2 found. The blacklisted number and the dashed form are not among them.
  EXPECT_EQ(
      MemberCommands::PasteNumbers(db_, "13800000002 13800000001,13900000009\r\n138-0000-0003 13800000001",
                                   group_, "2024-05-06 07:08:09")
          .found,
      2u);
  StringList numbers;
  db_.QueryColumn("select mobilephone from member where lb=? order by id", numbers, {group_});
  // The held contact is not duplicated, and the new number is added once after it.
  EXPECT_EQ(numbers, (StringList{"13800000002", "13800000001"}));
  EXPECT_EQ(test::memberField(db_, held, "name"), "张三");

  // Text with no number finds nothing and adds nothing.
  EXPECT_EQ(MemberCommands::PasteNumbers(db_, "没有号码", group_, "2024-05-06 07:08:09").found, 0u);
  EXPECT_EQ(count(db_, "select count(*) from member where lb=?", {group_}), 2);
}

}  // namespace
}  // namespace velqa
