/*
 * Builds group trees and checks their shape by drawing them as indented text. In each
 * parameterized case, groups with fixed ids and contacts are written to a fresh database, then
 * GroupTree::Load reads them back and the drawing is compared. The cases cover sibling order,
 * contact counts in captions, parents whose rows come later, missing parents and cycles, and every
 * group must appear in the tree. Two direct tests on GroupTree::Build check subtreeIds, find and a
 * 100,000-deep chain.
 */
#include "contacts/GroupTree.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/MyADO.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

// The tree drawn one node a line, two blanks deeper per level.
std::string draw(const GroupTree& tree) {
  // The walk is pre-order with an explicit stack. Children are pushed in reverse so that the first
  // child is popped first; a child at depth 1 is indented by 2 spaces.
  std::string out;
  std::vector<std::pair<int, int>> stack{{GroupTree::Root, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    out += std::string(2 * static_cast<std::size_t>(depth), ' ') + tree.node(node).data.Caption + "\n";
    const auto& kids = tree.node(node).children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, depth + 1);
  }
  return out;
}

// Describes one group row to insert, plus how many contacts to add to it.
struct Group {
  std::int64_t lbid;
  const char* name;
  std::int64_t sjid;
  std::int64_t lborder;
  const char* updatetime;
  int contacts;
};

// what names the case in reports; rootContacts are added to group 0; drawn is the expected
// drawing.
struct TreeCase {
  const char* what;
  std::vector<Group> groups;
  int rootContacts;
  const char* drawn;
};

// Lets gtest print a case by its description.
void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.what; }

class GroupTreeTest : public testing::TestWithParam<TreeCase> {};

// Groups are inserted in the listed order with their explicit ids, so a child can be written
// before its parent. Load with true yields captions with bracketed contact counts, as the expected
// drawings show.
TEST_P(GroupTreeTest, BuildsFromTheGroupTable) {
  const TreeCase& c = GetParam();
  test::TempHome home;
  TMyADO db(home.newAccount("a"));
  for (const auto& g : c.groups) {
    test::addGroup(db, g.name, g.sjid, g.lborder, g.updatetime, g.lbid);
    // The phone number varies with i, so a group's contacts are not identical.
    for (int i = 0; i < g.contacts; ++i) test::addMember(db, g.lbid, "n", "1380000000" + std::to_string(i));
  }
  for (int i = 0; i < c.rootContacts; ++i) test::addMember(db, 0, "r", "13900000000");
  const GroupTree tree = GroupTree::Load(db, true);
  EXPECT_EQ(draw(tree), c.drawn);
  // Every group is somewhere in the tree, once.
  EXPECT_EQ(tree.size(), c.groups.size() + 1);
  // Index 0 is the root, so any group must be found at 1 or above.
  for (const auto& g : c.groups) EXPECT_GE(tree.find(g.lbid), 1) << g.name;
}

const char* const kDay = "2024-01-01 00:00:00";

// The root's caption never shows a count. A parent that is missing, or that is the group itself,
// puts the group under the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupTreeTest,
    testing::Values(
        TreeCase{"empty", {}, 2, "所有分组\n"},
        TreeCase{"counts are the group's own contacts, empty brackets for none",
                 {{1, "客户", 0, 1, kDay, 3}, {2, "VIP", 1, 1, kDay, 10}, {3, "空", 0, 2, kDay, 0}},
                 1,
                 "所有分组\n  客户[3]\n    VIP[10]\n  空[]\n"},
        TreeCase{"siblings by order, then newest change first",
                 {{1, "旧", 0, 2, "2024-01-01 00:00:00", 0},
                  {2, "新", 0, 2, "2024-05-01 00:00:00", 0},
                  {3, "先", 0, 1, "2023-01-01 00:00:00", 0}},
                 0,
                 "所有分组\n  先[]\n  新[]\n  旧[]\n"},
        TreeCase{"a parent whose row sorts after its child's",
                 {{5, "子", 9, 1, kDay, 1}, {9, "父", 5, 1, kDay, 0}, {7, "外", 0, 1, kDay, 0}},
                 0,
                 // 5 and 9 are each other's parents: the chain turns round and is put under the root.
                 "所有分组\n  外[]\n  父[]\n    子[1]\n"},
        TreeCase{"a later parent row, reached from the root",
                 {{2, "子", 8, 1, kDay, 0}, {3, "孙", 2, 1, kDay, 2}, {8, "父", 0, 5, kDay, 0}},
                 0,
                 "所有分组\n  父[]\n    子[]\n      孙[2]\n"},
        TreeCase{"a missing parent",
                 {{4, "孤", 99, 1, kDay, 1}, {6, "其下", 4, 1, kDay, 0}},
                 0,
                 "所有分组\n  孤[1]\n    其下[]\n"},
        TreeCase{"a group that is its own parent", {{3, "自", 3, 1, kDay, 0}}, 0, "所有分组\n  自[]\n"}),
    [](const testing::TestParamInfo<TreeCase>& info) { return "case" + std::to_string(info.index); });

// With nullptr for counts, captions are the bare names. subtreeIds lists the node first and then
// every level below it, and the root's list starts with 0. An unknown id gives -1.
TEST(GroupTree, SubtreeIdsStartAtTheNodeAndReachEveryLevel) {
  const GroupTree tree =
      GroupTree::Build({{1, "a", 0}, {2, "b", 1}, {3, "c", 2}, {4, "d", 1}, {5, "e", 0}}, nullptr);
  EXPECT_EQ(tree.subtreeIds(tree.find(1)), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(tree.subtreeIds(GroupTree::Root), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tree.node(tree.find(3)).data.Caption, "c");  // no counts asked for
  EXPECT_EQ(tree.find(42), -1);
}

// Each group is the parent of the next, building a chain 100,000 deep; walking it must not
// overflow the stack.
TEST(GroupTree, ADeepChainNeedsNoDeepRecursion) {
  std::vector<GroupRow> rows;
  for (std::int64_t id = 1; id <= 100000; ++id) rows.push_back({id, "g", id - 1});
  const GroupTree tree = GroupTree::Build(rows, nullptr);
  EXPECT_EQ(tree.subtreeIds(GroupTree::Root).size(), 100001u);
  EXPECT_EQ(tree.node(tree.find(100000)).parent, tree.find(99999));
}

}  // namespace
}  // namespace velqa
