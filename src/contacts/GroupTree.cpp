#include "contacts/GroupTree.h"

#include <unordered_set>
#include <utility>

#include "data/MyADO.h"
#include "data/RowId.h"

namespace velqa {

namespace {

constexpr char kGroupsSql[] =
    "select lbid,lborder,lbname,sjid from membertype order by sjid,lborder asc,updatetime desc";
constexpr char kCountsSql[] = "select lb,count(*) from member group by lb";

}  // namespace

GroupTree::GroupTree() { add(-1, 0, RootCaption); }

int GroupTree::add(int parent, std::int64_t id, std::string caption) {
  const int index = static_cast<int>(nodes_.size());
  Node node;
  node.data.Caption = std::move(caption);
  node.data.Id = std::to_string(id);
  node.id = id;
  node.parent = parent;
  if (parent >= 0) {
    Node& up = nodes_[static_cast<std::size_t>(parent)];
    node.row = static_cast<int>(up.children.size());
    up.children.push_back(index);
  }
  nodes_.push_back(std::move(node));
  byId_.emplace(id, index);
  return index;
}

GroupTree GroupTree::Build(const std::vector<GroupRow>& rows, const Counts* counts) {
  GroupTree tree;
  // Group 0 would be taken for the root (whose contacts are those of no
  // group), so such a row is left out; its contacts show under the root.
  std::unordered_map<std::int64_t, std::size_t> rowOf;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> childrenOf;
  std::vector<char> placed(rows.size(), 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].lbid == 0 || !rowOf.emplace(rows[i].lbid, i).second) {
      placed[i] = 1;
      continue;
    }
    if (rows[i].sjid) childrenOf[*rows[i].sjid].push_back(i);
  }

  const auto caption = [&](const GroupRow& row) {
    if (!counts) return row.lbname;
    const auto it = counts->find(row.lbid);
    return row.lbname + "[" + (it == counts->end() ? std::string() : std::to_string(it->second)) + "]";
  };
  // Places rows below `parent` in pre-order, children in query order; a
  // stack rather than recursion, as a chain of groups may be very deep.
  std::vector<std::pair<int, std::size_t>> stack;
  const auto placeBelow = [&](int parent, const std::vector<std::size_t>& children) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (!placed[*it]) stack.emplace_back(parent, *it);
    }
    while (!stack.empty()) {
      const auto [up, i] = stack.back();
      stack.pop_back();
      if (placed[i]) continue;
      placed[i] = 1;
      const int node = tree.add(up, rows[i].lbid, caption(rows[i]));
      const auto kids = childrenOf.find(rows[i].lbid);
      if (kids == childrenOf.end()) continue;
      for (auto it = kids->second.rbegin(); it != kids->second.rend(); ++it) {
        if (!placed[*it]) stack.emplace_back(node, *it);
      }
    }
  };
  if (const auto top = childrenOf.find(0); top != childrenOf.end()) placeBelow(Root, top->second);

  // What the root does not reach: walking up from such a group, the group
  // whose parent is missing, or the one where the chain turns round, goes
  // under the root with everything below it.
  std::unordered_set<std::size_t> walked;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (placed[i]) continue;
    walked.clear();
    std::size_t top = i;
    for (;;) {
      walked.insert(top);
      const auto parent = rows[top].sjid ? rowOf.find(*rows[top].sjid) : rowOf.end();
      if (parent == rowOf.end() || placed[parent->second]) break;
      top = parent->second;
      if (walked.count(top)) break;
    }
    placeBelow(Root, {top});
  }
  return tree;
}

GroupTree GroupTree::Load(TMyADO& db, bool withCounts) {
  Counts counts;
  if (withCounts) {
    db.ForEachRecordView(kCountsSql, [&](const auto&, const RecordView& row) {
      const auto lb = ParseRowId(row.text(0));
      const auto n = ParseRowId(row.text(1));
      if (lb && n) counts[*lb] += *n;
      return false;
    });
  }
  std::vector<GroupRow> rows;
  db.ForEachRecordView(kGroupsSql, [&](const auto&, const RecordView& row) {
    const auto lbid = ParseRowId(row.text(0));
    if (lbid) rows.push_back({*lbid, std::string(row.text(2)), ParseRowId(row.text(3))});
    return false;
  });
  return Build(rows, withCounts ? &counts : nullptr);
}

int GroupTree::find(std::int64_t id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? -1 : it->second;
}

std::vector<std::int64_t> GroupTree::subtreeIds(int index) const {
  std::vector<std::int64_t> ids;
  std::vector<int> stack{index};
  while (!stack.empty()) {
    const Node& n = node(stack.back());
    stack.pop_back();
    ids.push_back(n.id);
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back(*it);
  }
  return ids;
}

}  // namespace velqa
