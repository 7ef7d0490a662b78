/*
 * Translates between the contact table's standard columns and the Chinese labels shown for them,
 * using one fixed table. It also lays out a row of MemberListSelect, where each label column
 * repeats a real column, so the label and its column read one shared cell. It also builds where
 * and order clauses for the list. The order text is appended directly, so it must start with a
 * space.
 */
#include "contacts/MemberFieldLabels.h"

#include "data/GroupMembers.h"
#include "platform/StringList.h"

namespace velqa {

const std::vector<MemberFieldLabel>& MemberFieldLabels() {
  static const std::vector<MemberFieldLabel> labels = {
      {"编号", "id"},      {"姓名", "name"},        {"手机号码", "mobilephone"}, {"生日", "birthday"},
      {"地址", "address"}, {"添加时间", "addtime"}, {"修改时间", "updatetime"},  {"固定电话", "phone"},
      {"性别", "sex"},     {"备注", "demo"},        {"邮箱", "email"},
  };
  return labels;
}

std::optional<std::string> MemberColumnOfLabel(std::string_view label) {
  for (const auto& field : MemberFieldLabels()) {
    if (label == field.label) return std::string(field.column);
  }
  return std::nullopt;
}

std::string MemberColumnLabel(std::string_view column) {
  for (const auto& field : MemberFieldLabels()) {
    if (sameText(column, field.column)) return field.label;
  }
  return std::string(column);
}

MemberRowLayout LayoutMemberRow(const std::vector<std::string>& columns) {
  const auto firstOf = [&](std::string_view name) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (sameText(columns[i], name)) return i;
    }
    return columns.size();
  };
  MemberRowLayout layout;
  // The value -1 marks a column that has no cell yet; it stays that way only for a label whose
  // column comes later.
  std::vector<std::size_t> cellOfColumn(columns.size(), static_cast<std::size_t>(-1));
  // Columns under their own names first, so that labels find their cells.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (firstOf(columns[i]) != i) continue;
    const auto source = MemberColumnOfLabel(columns[i]);
    // For MemberListSelect, 编号 at position 0 stands for id, which appears later under "*". The
    // label is skipped here, id gets the cell, and 编号 is pointed at that same cell below.
    if (source && firstOf(*source) > i && firstOf(*source) < columns.size()) continue;
    cellOfColumn[i] = layout.sources.size();
    layout.sources.push_back(i);
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (firstOf(columns[i]) != i) continue;
    std::size_t cell = cellOfColumn[i];
    // This is reached only for labels skipped above, so the label has a column and that column has
    // a cell.
    if (cell == static_cast<std::size_t>(-1)) cell = cellOfColumn[firstOf(*MemberColumnOfLabel(columns[i]))];
    layout.names.push_back(columns[i]);
    layout.cellOf.push_back(cell);
  }
  return layout;
}

std::string GroupMembersClause(const std::string& order) { return "where lb=?" + order; }

std::string GroupMembersClause(TMyADO& db, std::int64_t group, const std::string& order) {
  return "where " + GroupMembers::Condition(db, group) + order;
}

std::string MemberSortClause(std::string_view caption, bool descending) {
  const auto column = MemberColumnOfLabel(caption);
  if (!column) return {};
  // The column name comes only from the fixed label table, so the caption text never enters the
  // statement.
  return " order by " + *column + (descending ? " desc" : " asc");
}

}  // namespace velqa
