/*
 * Drives the group commands against a fresh account database and checks the rows they leave. A
 * delete removes the group and everything below it, together with their contacts, or nothing at
 * all when any delete fails. A subtree larger than MaxIdsPerDelete still goes completely, and a
 * cycle is cut where the tree shows it. Moves, renames and reorders report Done, Refused, Gone or
 * Failed through outcome. Failed is used when the transaction cannot begin because another process
 * holds the write lock.
 */
#include "contacts/GroupCommands.h"

#include <gtest/gtest.h>

#include <chrono>

#include "data/IdBlocks.h"
#include "data/MyADO.h"
#include "support/ContactBook.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

using test::addGroup;
using test::addMember;
using test::count;

// The helpers count rows through the shared scalar helper, and parentOf reads a group's sjid with
// it.
class GroupCommandsTest : public testing::Test {
 protected:
  std::int64_t groups() { return count(db_, "select count(*) from membertype"); }
  std::int64_t members() { return count(db_, "select count(*) from member"); }
  std::int64_t parentOf(std::int64_t id) {
    return count(db_, "select sjid from membertype where lbid=?", {id});
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
};

// Deleting top removes top, child and grandchild and their three contacts; sibling, nephew and
// their contacts remain, and so does the root's own contact. Deleting id 0 then clears every group
// and every contact, the root's included.
TEST_F(GroupCommandsTest, DeletingAGroupTakesItsWholeSubtreeAndSparesItsSiblings) {
  const auto top = addGroup(db_, "客户", 0);
  const auto child = addGroup(db_, "北京", top);
  const auto grandchild = addGroup(db_, "海淀", child);
  const auto sibling = addGroup(db_, "供应商", 0);
  const auto nephew = addGroup(db_, "上海", sibling);
  for (const auto g : {top, child, grandchild}) addMember(db_, g, "x", "13800000000");
  addMember(db_, sibling, "y", "13900000000");
  addMember(db_, nephew, "z", "13700000000");
  addMember(db_, 0, "root", "13600000000");

  ASSERT_TRUE(GroupCommands::DeleteGroup(db_, top));
  EXPECT_EQ(groups(), 2);
  EXPECT_EQ(count(db_, "select count(*) from membertype where lbid in (?,?)", {sibling, nephew}), 2);
  EXPECT_EQ(members(), 3);
  EXPECT_EQ(count(db_, "select count(*) from member where lb in (?,?,?)", {top, child, grandchild}), 0);

  ASSERT_TRUE(GroupCommands::DeleteGroup(db_, 0));
  EXPECT_EQ(groups(), 0);
  EXPECT_EQ(members(), 0);
}

// The trigger blocks the deletion of the child's contact "kept". Deleting top, or the root,
// returns that error text, and both groups and both contacts are left in place.
TEST_F(GroupCommandsTest, AFailingDeleteGivesItsFailureBackAndKeepsEveryRow) {
  const auto top = addGroup(db_, "客户", 0);
  const auto child = addGroup(db_, "北京", top);
  addMember(db_, top, "x", "13800000000");
  addMember(db_, child, "kept", "13900000000");
  ASSERT_TRUE(
      db_.ExecSQL("create trigger keep before delete on member when old.name='kept' begin select "
                  "raise(abort,'kept'); end"));
  // The literal is typed as int64_t so that both ids share one type in the list.
  for (const std::int64_t id : {top, std::int64_t{0}}) {
    const ExecResult deleted = GroupCommands::DeleteGroup(db_, id);
    EXPECT_FALSE(deleted) << id;
    EXPECT_EQ(deleted.error(), "kept") << id;
    EXPECT_EQ(groups(), 2) << id;
    EXPECT_EQ(members(), 2) << id;
  }
}

TEST_F(GroupCommandsTest, DeletingACycleTakesWhatTheTreeShowsBelowTheGroup) {
  // 5 and 9 are each other's parents; the tree shows 9 under the root, 5 below it.
  addGroup(db_, "五", 9, 1, "2024-01-01 00:00:00", 5);
  addGroup(db_, "九", 5, 1, "2024-01-01 00:00:00", 9);
  // Deleting 5 takes only 5, since it is the lower group of the cycle; 9 remains.
  ASSERT_TRUE(GroupCommands::DeleteGroup(db_, 5));
  EXPECT_EQ(count(db_, "select count(*) from membertype where lbid=9"), 1);
  ASSERT_TRUE(GroupCommands::DeleteGroup(db_, 9));
  EXPECT_EQ(groups(), 0);
}

// With MaxIdsPerDelete + 5 children under top, the ids to delete cannot fit into one statement;
// "other" must survive.
TEST_F(GroupCommandsTest, ADeepSubtreeGoesInBlocks) {
  // More groups below one than one statement may carry.
  const auto top = addGroup(db_, "top", 0);
  {
    // The inserts run inside one committed transaction.
    TMyADO::Transaction t(db_);
    for (std::size_t i = 0; i < MaxIdsPerDelete + 5; ++i)
      ASSERT_TRUE(db_.ExecSQL("insert into membertype(lbname,lborder,sjid) values('g',1,?)", {top}));
    t.Commit();
  }
  addGroup(db_, "other", 0);
  ASSERT_TRUE(GroupCommands::DeleteGroup(db_, top));
  EXPECT_EQ(groups(), 1);
}

// A group cannot become its own parent or a descendant's child, here c under b under a. In both
// refused cases the parent stays 0.
TEST_F(GroupCommandsTest, AMoveOntoTheGroupOrBelowItIsRefused) {
  const auto a = addGroup(db_, "a", 0);
  const auto b = addGroup(db_, "b", a);
  const auto c = addGroup(db_, "c", b);
  const auto d = addGroup(db_, "d", 0);
  EXPECT_EQ(GroupCommands::MoveGroup(db_, a, a, "2024-02-02 10:00:00").outcome, Outcome::Refused);
  EXPECT_EQ(GroupCommands::MoveGroup(db_, a, c, "2024-02-02 10:00:00").outcome, Outcome::Refused);
  EXPECT_EQ(parentOf(a), 0);

  // A permitted move also stamps the given update time.
  EXPECT_EQ(GroupCommands::MoveGroup(db_, b, d, "2024-02-02 10:00:00").outcome, Outcome::Done);
  EXPECT_EQ(parentOf(b), d);
  EXPECT_EQ(db_.QueryValue("select updatetime from membertype where lbid=?", {b}), "2024-02-02 10:00:00");
  EXPECT_EQ(GroupCommands::MoveGroup(db_, b, 0, "2024-02-02 10:00:00").outcome, Outcome::Done);
  EXPECT_EQ(parentOf(b), 0);
  // Id 777 has no row, so the move reports Gone.
  EXPECT_EQ(GroupCommands::MoveGroup(db_, 777, 0, "2024-02-02 10:00:00").outcome, Outcome::Gone);
}

// Renaming the root is refused; a quote and a comma come back unchanged.
TEST_F(GroupCommandsTest, RenameRefusesTheRootAndTellsAGroupThatIsGone) {
  const auto a = addGroup(db_, "a", 0);
  EXPECT_EQ(GroupCommands::RenameGroup(db_, 0, "x").outcome, Outcome::Refused);
  EXPECT_EQ(GroupCommands::RenameGroup(db_, a, "O'Neil, 客户").outcome, Outcome::Done);
  EXPECT_EQ(db_.QueryValue("select lbname from membertype where lbid=?", {a}), "O'Neil, 客户");
  // a + 1 was never created, so the rename reports Gone.
  EXPECT_EQ(GroupCommands::RenameGroup(db_, a + 1, "x").outcome, Outcome::Gone);
}

// Another process writes past the busy timeout: the transaction cannot
// begin, and the change gives that back as a failed statement's,
// changing nothing.
TEST_F(GroupCommandsTest, AChangeWhoseTransactionCannotBeginGivesItsFailureBack) {
  // The order 3 makes an unwanted MoveGroupUp visible in the final check.
  const auto a = addGroup(db_, "a", 0, 3);
  // The short timeout makes each change give up quickly while the shell holds the lock.
  db_.SetBusyTimeout(std::chrono::milliseconds(50));
  {
    test::SqliteShell locker(db_.ConnectionString());
    // BEGIN IMMEDIATE takes the write lock; an empty output means the shell accepted it.
    ASSERT_EQ(locker.run("BEGIN IMMEDIATE;"), "");
    // Both changes are called here, while the lock is still held.
    for (const RowChange& change : {GroupCommands::RenameGroup(db_, a, "x"),
                                    GroupCommands::MoveGroupUp(db_, a, "2024-02-02 10:00:00")}) {
      EXPECT_EQ(change.outcome, Outcome::Failed);
      EXPECT_FALSE(change.failure);
      // failure converts to false yet carries a non-empty error message.
      EXPECT_FALSE(change.failure.error().empty());
    }
  }
  // Concatenating name and order checks both columns at once: "a3" means no rename and no reorder.
  EXPECT_EQ(db_.QueryValue("select lbname || lborder from membertype where lbid=?", {a}), "a3");
}

// NextGroupOrder is the largest lborder over all groups plus one, whatever their parent: 1 when
// empty, and 8 with orders 7 and 2.
TEST_F(GroupCommandsTest, NewGroupsGoAfterTheLargestOrderOfAllGroups) {
  EXPECT_EQ(GroupCommands::NextGroupOrder(db_), 1);
  const auto a = addGroup(db_, "a", 0, 7);
  addGroup(db_, "b", a, 2);
  EXPECT_EQ(GroupCommands::NextGroupOrder(db_), 8);
  // An empty name is accepted.
  ASSERT_TRUE(GroupCommands::AddGroup(db_, "", a, 8, "2024-03-03 09:00:00"));
  EXPECT_EQ(count(db_,
                  "select count(*) from membertype where lbname='' and sjid=? and lborder=8 and "
                  "addtime='2024-03-03 09:00:00' and updatetime=addtime",
                  {a}),
            1);
  // MoveGroupUp lowers the order by one: 7 becomes 6. The root is refused.
  EXPECT_EQ(GroupCommands::MoveGroupUp(db_, a, "2024-03-04 09:00:00").outcome, Outcome::Done);
  EXPECT_EQ(count(db_, "select lborder from membertype where lbid=?", {a}), 6);
  EXPECT_EQ(GroupCommands::MoveGroupUp(db_, 0, "2024-03-04 09:00:00").outcome, Outcome::Refused);
}

}  // namespace
}  // namespace velqa
