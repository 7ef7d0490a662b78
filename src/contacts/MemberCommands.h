#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/ExecResult.h"
#include "data/MyADO.h"

namespace velqa {

class MemberListModel;

// The rules and statements of the commands on the listed contacts: ticks by
// rule, delete and move of the ticked contacts, appointment numbers, the
// search and the paste of numbers into a group. Statements with id lists run
// in blocks of MaxIdsPerDelete, each command in one transaction.
namespace MemberCommands {

inline constexpr char kDeleted[] = "删除成功!";
inline constexpr char kMoved[] = "移动成功!";
inline constexpr char kNothingToDelete[] = "没有选择要删除的记录";
inline constexpr char kNothingToMove[] = "没有选择要移动的记录";
inline constexpr char kNoRows[] = "没有记录";
inline constexpr char kTooManyRows[] = "记录过多";
inline constexpr char kNumbered[] = "生成成功!";
inline constexpr char kAppointmentColumn[] = "预约号";
inline constexpr char kNoAppointmentColumn[] = "联系人没有“预约号”属性，请先用“定义属性”添加它，再产生预约号";
inline constexpr char kNoGroupToSaveInto[] = "请选择一个要保存的子分组!";

// The number tests the tick commands apply to each row's 手机号码.
enum class TickRule {
  Invalid,       // ticks rows whose number is not valid; others unchanged
  ChinaMobile,   // tick = China Mobile number
  ChinaUnicom,   // tick = China Unicom number
  ChinaTelecom,  // tick = China Telecom number
  Phs,           // ticks fixed-line and PHS numbers; others unchanged
};
void TickByRule(MemberListModel& rows, TickRule rule);

// The count typed for "定量选择": a whole number (blanks around it allowed, a
// value beyond the range of a count saturates), or nothing for any other text.
std::optional<std::int64_t> ParseTickCount(std::string_view typed);
// The message for a count that is not a whole number.
std::string NotACount(std::string_view typed);
// Ticks the first n rows and unticks the others; a count of 0 or below
// changes nothing.
void TickFirst(MemberListModel& rows, std::int64_t n);

// The contact ids (编号) of the ticked rows, in row order.
std::vector<std::int64_t> CheckedIds(const MemberListModel& rows);

// Deletes the contacts, all or none. Failed with the database's failure;
// nothing changed then.
ExecResult DeleteMembers(TMyADO& db, std::span<const std::int64_t> ids);
// Puts the contacts into a group (0: the root), all or none, with `now` as
// their updatetime. Failed with the database's failure; nothing changed then.
ExecResult MoveMembers(TMyADO& db, std::span<const std::int64_t> ids, std::int64_t group,
                       const std::string& now);

// Writes "001", "002", ... into the custom column 预约号 of every listed
// contact, in list order, all or none (Failed with the database's failure).
enum class Numbering { Done, NoRows, TooManyRows, NoColumn, Failed };
struct Numbered {
  Numbering outcome = Numbering::Done;
  ExecResult failure;
};
inline constexpr std::size_t kMaxAppointmentRows = 999;
Numbered WriteAppointmentNumbers(TMyADO& db, const MemberListModel& rows);

// The search's criteria; an absent one is not searched for.
struct SearchCriteria {
  std::optional<std::string> phone;     // the mobile number, exactly
  std::optional<std::string> name;      // part of the name, typed wildcards matching themselves
  std::optional<std::string> birthday;  // "mm-dd", anywhere in the stored birthday
};
struct Query {
  std::string clause;
  SqlParams params;
};
// The where clause over all groups that MemberListSelect is completed with,
// or nothing when no criterion is given.
std::optional<Query> SearchClause(const SearchCriteria& criteria);

// The numbers of a clipboard text (split as comma text and scanned as the
// send list's paste does; blacklisted numbers left out) into the group, then
// the group de-duplicated, in one transaction: how many numbers were found,
// or the database's failure (nothing changed then).
struct Pasted {
  std::size_t found = 0;
  ExecResult failure;
};
Pasted PasteNumbers(TMyADO& db, std::string_view clipboardText, std::int64_t group, const std::string& now);

}  // namespace MemberCommands

}  // namespace velqa
