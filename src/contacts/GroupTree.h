#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "contacts/TMyTree.h"

namespace velqa {

class TMyADO;

// One row of the group query, in the query's order.
struct GroupRow {
  std::int64_t lbid = 0;
  std::string lbname;
  // Empty when the stored parent is not a whole number.
  std::optional<std::int64_t> sjid;
};

// The tree of contact groups under the fixed root "所有分组", built whole from
// the group table (never changed node by node). Siblings keep the query's
// order (lborder, then newest updatetime). Groups are placed through an index
// by id, so a group whose parent's row comes later still shows under its
// parent; a group whose chain of parents never reaches the root (a missing
// parent, a cycle) is shown directly under the root, so no group and none of
// its contacts ever become unreachable.
class GroupTree {
 public:
  static constexpr char RootCaption[] = "所有分组";
  // Contacts per group id.
  using Counts = std::unordered_map<std::int64_t, std::int64_t>;

  struct Node {
    TMyTree data;
    std::int64_t id = 0;
    int parent = -1;  // -1 on the root
    int row = 0;      // position among its parent's children
    std::vector<int> children;
  };

  // The root alone.
  GroupTree();
  // Captions are the names followed by "[" count "]" when counts are given
  // (empty brackets for a group without contacts), the names alone otherwise.
  static GroupTree Build(const std::vector<GroupRow>& rows, const Counts* counts);
  // Reads the groups (and, with counts, the contacts per group) and builds.
  // Raises DatabaseError.
  static GroupTree Load(TMyADO& db, bool withCounts);

  static constexpr int Root = 0;
  std::size_t size() const { return nodes_.size(); }
  const Node& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
  // The node of a group id (Root for 0), or -1.
  int find(std::int64_t id) const;
  // The group ids of a node and all nodes below it, the node's own first.
  std::vector<std::int64_t> subtreeIds(int index) const;

 private:
  int add(int parent, std::int64_t id, std::string caption);
  std::vector<Node> nodes_;
  std::unordered_map<std::int64_t, int> byId_;
};

}  // namespace velqa
