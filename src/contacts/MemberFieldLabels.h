#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqa {

class TMyADO;

// A standard contact column and the Chinese label the program shows it under.
struct MemberFieldLabel {
  const char* label;
  const char* column;
};

// The labelled standard columns in the order of MemberListSelect. The labels
// are the list's captions, the entries of the shown-columns key, the rows of
// the import grid and the placeholders of personalised messages.
const std::vector<MemberFieldLabel>& MemberFieldLabels();

// The column a label stands for; nothing for any other text (custom columns
// are shown under their own names). Letter case counts, as in a caption.
std::optional<std::string> MemberColumnOfLabel(std::string_view label);

// The label a column of member is shown under: a standard column's label
// when the name is that column's whole name (letter case ignored), else the
// name itself, so a custom column such as "homephone" keeps its own name.
std::string MemberColumnLabel(std::string_view column);

// Every contact row of the list: each standard column under its label, then
// every column of the table under its own name. Callers complete it with a
// where clause and an optional order clause.
inline constexpr char MemberListSelect[] =
    "select id as 编号, name as 姓名, mobilephone as 手机号码,birthday as 生日,address as 地址,"
    "addtime as 添加时间,updatetime as 修改时间,phone as 固定电话,sex as 性别,demo as 备注,email as 邮箱,"
    "* from member ";

// How a row of MemberListSelect is kept: each name of the result once (the
// first of a name wins, as every lookup takes it), a label sharing the cell of
// the column it stands for, every other column a cell of its own. names[i]
// reads cell cellOf[i]; cell k holds the value of result column sources[k].
struct MemberRowLayout {
  std::vector<std::string> names;
  std::vector<std::size_t> cellOf;
  std::vector<std::size_t> sources;
};
MemberRowLayout LayoutMemberRow(const std::vector<std::string>& columns);

// The where and order clauses of the contacts whose lb is one id (the
// statement's one parameter).
std::string GroupMembersClause(const std::string& order = " order by id asc");
// The same for a node of the group tree: the root's take in the contacts of
// lost groups (GroupMembers). Raises DatabaseError.
std::string GroupMembersClause(TMyADO& db, std::int64_t group, const std::string& order = " order by id asc");

// The order clause of a header click: " order by <column> asc|desc" for a
// standard column's label, empty for any other caption.
std::string MemberSortClause(std::string_view caption, bool descending);

}  // namespace velqa
