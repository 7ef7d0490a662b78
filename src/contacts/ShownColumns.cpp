/*
 * Turns the column names of member into the labels the contact list and its shown-columns dialog
 * use, and folds the dialog's ticks into the stored entries. Labels and BoxLabels map each name
 * through MemberColumnLabel. Merge compares labels without letter case through sameText.
 */
#include "contacts/ShownColumns.h"

#include <algorithm>

#include "contacts/MemberFieldLabels.h"

namespace velqa {

namespace {

// Returns the first item equal to text without regard to letter case, or list.end() when none is;
// Merge tests for that end to tell absent from present.
template <class List>
auto findText(const List& list, std::string_view text) {
  return std::find_if(list.begin(), list.end(), [&](const auto& item) { return sameText(item, text); });
}

}  // namespace

std::vector<std::string> ShownColumns::Labels(const StringList& columns) {
  std::vector<std::string> labels;
  // The key names the id column by its own name: "编号" is the list's
  // caption of it, never an entry.
  for (const auto& column : columns)
    labels.push_back(sameText(column, "id") ? column : MemberColumnLabel(column));
  return labels;
}

// id and lb get no box at all, so Merge never adds or removes an entry for either of them.
std::vector<std::string> ShownColumns::BoxLabels(const StringList& columns) {
  std::vector<std::string> labels;
  for (const auto& column : columns) {
    if (!sameText(column, "id") && !sameText(column, "lb")) labels.push_back(MemberColumnLabel(column));
  }
  return labels;
}

StringList ShownColumns::Merge(const StringList& entries, const std::vector<Box>& boxes,
                               const std::vector<std::string>& labels) {
  std::vector<std::string> merged(entries.begin(), entries.end());
  // Each box is looked up in the list as it stands, so a box ticked twice is appended only once.
  for (const auto& [label, ticked] : boxes) {
    const auto at = findText(merged, label);
    if (ticked && at == merged.end()) merged.push_back(label);
    if (!ticked && at != merged.end()) merged.erase(at);
  }
  // Filtering after the ticks also drops ticked labels and old entries that name no column in
  // labels.
  std::erase_if(merged, [&](const std::string& entry) { return findText(labels, entry) == labels.end(); });
  StringList out;
  for (auto& entry : merged) out.add(std::move(entry));
  return out;
}

}  // namespace velqa
