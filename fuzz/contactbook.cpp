// What the contact book reads back from an account database, which may come
// from a restore or another program: a birthday the picker can show reads
// back as the same date; a group table of any shape (missing parents, cycles,
// repeated ids) gives a tree that holds every group once, each group whose
// chain of parents reaches the root below the parent it names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "contacts/GroupTree.h"
#include "contacts/MemberRecord.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto date = MemberRecord::ParseDate(text)) {
    fuzz::check(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31);
    fuzz::check(MemberRecord::ParseDate(MemberRecord::FormatDate(*date)) == date);
  }

  // Two bytes a row: the group id and its parent (missing now and then).
  std::vector<GroupRow> rows;
  for (std::size_t i = 0; i + 1 < size && rows.size() < 4096; i += 2) {
    GroupRow row;
    row.lbid = data[i] % 40;
    row.lbname = std::to_string(row.lbid);
    if (data[i + 1] < 250) row.sjid = data[i + 1] % 42;
    rows.push_back(row);
  }
  const GroupTree tree = GroupTree::Build(rows, nullptr);

  // The first row of an id is the group; group 0 would be the root.
  std::map<std::int64_t, std::optional<std::int64_t>> parentOf;
  for (const auto& row : rows) {
    if (row.lbid != 0) parentOf.emplace(row.lbid, row.sjid);
  }
  fuzz::check(tree.size() == parentOf.size() + 1);
  fuzz::check(tree.subtreeIds(GroupTree::Root).size() == tree.size());
  for (const auto& [id, parent] : parentOf) {
    const int node = tree.find(id);
    fuzz::check(node > 0);
    const auto& n = tree.node(node);
    const auto& up = tree.node(n.parent);
    fuzz::check(up.children.at(static_cast<std::size_t>(n.row)) == node);
    // Does the chain of parents reach the root?
    std::set<std::int64_t> seen;
    std::optional<std::int64_t> at = parent;
    while (at && *at != 0 && parentOf.count(*at) && seen.insert(*at).second) at = parentOf.at(*at);
    if (at && *at == 0) fuzz::check(n.parent == tree.find(*parent));
  }
  return 0;
}
