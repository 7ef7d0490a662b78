/*
 * Provides the contact list's commands: tick rules and counts over the listed rows, and database
 * statements over the ticked ids. Each database command runs inside ExecResult::Of with a
 * Transaction. A failure thrown part way leaves the Commit call unreached and comes back as the
 * result. The tick helpers act only on the MemberListModel, reading the 手机号码 and 编号 cells by
 * caption.
 */
#include "contacts/MemberCommands.h"

#include <limits>

#include "contacts/MemberListModel.h"
#include "contacts/NumbersIntoGroup.h"
#include "data/IdBlocks.h"
#include "data/Operate.h"
#include "data/RowId.h"
#include "data/SqlLike.h"
#include "platform/TrimBlanks.h"
#include "sending/Blacklist.h"
#include "sending/SendList.h"
#include "sending/SendListCommands.h"

namespace velqa::MemberCommands {

namespace {

constexpr char kNumber[] = "手机号码";
constexpr char kId[] = "编号";

}  // namespace

void TickByRule(MemberListModel& rows, TickRule rule) {
  using Rule = std::optional<bool> (*)(std::string_view);
  // The array is indexed by the TickRule value, so its entries must stay in the enum's order; a
  // rule that returns nothing leaves that row's tick unchanged.
  static constexpr Rule rules[] = {
      [](std::string_view n) -> std::optional<bool> {
        if (!Operate::IsValidNumber(n)) return true;
        return std::nullopt;
      },
      [](std::string_view n) -> std::optional<bool> { return Operate::IsChinaMobileNumber(n); },
      [](std::string_view n) -> std::optional<bool> { return Operate::IsChinaUnicomNumber(n); },
      [](std::string_view n) -> std::optional<bool> { return Operate::IsChinaTelecomNumber(n); },
      [](std::string_view n) -> std::optional<bool> {
        if (Operate::IsPhsNumber(n)) return true;
        return std::nullopt;
      },
  };
  rows.setCheckedBy(kNumber, rules[static_cast<int>(rule)]);
}

std::optional<std::int64_t> ParseTickCount(std::string_view typed) {
  std::string_view s = trimBlanks(typed);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // The value stops at the int64 maximum instead of wrapping: twenty nines give
    // 9223372036854775807, and with a leading '-' its negation.
    value = value > (most - digit) / 10 ? most : value * 10 + digit;
  }
  // For example " -12 " trims to "-12", the sign is taken off, 12 is parsed and -12 is returned; a
  // lone "+" or "-" is empty after the sign and gives nothing.
  return negative ? -value : value;
}

std::string NotACount(std::string_view typed) { return "“" + std::string(typed) + "”不是有效的整数"; }

void TickFirst(MemberListModel& rows, std::int64_t n) {
  // Once n is known to be positive, it converts to size_t without change.
  if (n <= 0) return;
  rows.setFirstChecked(static_cast<std::size_t>(n));
}

std::vector<std::int64_t> CheckedIds(const MemberListModel& rows) {
  std::vector<std::int64_t> ids;
  rows.forEachChecked(kId, [&](std::string_view id) {
    // A ticked row whose 编号 does not parse as an id adds nothing, so the result can be shorter
    // than the ticked count.
    if (const auto value = ParseRowId(id)) ids.push_back(*value);
  });
  return ids;
}

ExecResult DeleteMembers(TMyADO& db, std::span<const std::int64_t> ids) {
  return ExecResult::Of([&] {
    TMyADO::Transaction transaction(db);
    ExecIdBlocks(db, "delete from member where id in (", ids);
    transaction.Commit();
  });
}

ExecResult MoveMembers(TMyADO& db, std::span<const std::int64_t> ids, std::int64_t group,
                       const std::string& now) {
  return ExecResult::Of([&] {
    TMyADO::Transaction transaction(db);
    // The group and time parameters come before each block's ids, so every block moves its
    // contacts to the same group with the same time.
    ExecIdBlocks(db, "update member set lb=?,updatetime=? where id in (", ids, {group, now});
    transaction.Commit();
  });
}

Numbered WriteAppointmentNumbers(TMyADO& db, const MemberListModel& rows) {
  const std::size_t n = rows.rows().size();
  if (n == 0) return {Numbering::NoRows, {}};
  // The numbers have three digits, so at most 999 rows fit.
  if (n > kMaxAppointmentRows) return {Numbering::TooManyRows, {}};
  Numbered result;
  result.failure = ExecResult::Of([&] {
    StringList columns;
    db.GetFieldNames("member", columns);
    std::string column;
    for (const auto& name : columns) {
      // The table's own spelling of the column is kept for the statement, and if several names
      // match, the last one wins.
      if (sameText(name, kAppointmentColumn)) column = name;
    }
    if (column.empty()) {
      result.outcome = Numbering::NoColumn;
      return;
    }
    const std::string sql = "update member set " + TMyADO::QuoteName(column) + "=? where id=?";
    const std::size_t idCell = rows.rows().cellOf(kId);
    TMyADO::Transaction transaction(db);
    char number[8];
    for (std::size_t row = 0; row < n; ++row) {
      // Without a 编号 column, no row has an id and nothing is written. A skipped row still uses up
      // its number, since the number comes from the row position.
      const auto id = idCell == PackedRows::npos ? std::nullopt : ParseRowId(rows.rows().cell(row, idCell));
      if (!id) continue;
      // The number comes from the row position: row 0 writes "001" and row 41 writes "042"; 999
      // gives "999", which fits in the 8-byte buffer.
      std::snprintf(number, sizeof number, "%.3d", static_cast<int>(row + 1));
      db.ExecSQL(sql, {number, *id}).throwIfFailed();
    }
    transaction.Commit();
  });
  if (!result.failure) result.outcome = Numbering::Failed;
  return result;
}

std::optional<Query> SearchClause(const SearchCriteria& criteria) {
  // With "1=1", every criterion can be added as " and ...", whichever ones are present.
  Query query{"where 1=1", {}};
  if (criteria.phone && !criteria.phone->empty()) {
    query.clause += " and mobilephone=?";
    query.params.emplace_back(*criteria.phone);
  }
  if (criteria.name && !criteria.name->empty()) {
    // The escape clause follows each like, so the escaped wildcards from LikeContains match
    // themselves.
    query.clause += std::string(" and name like ?") + LikeEscape;
    query.params.emplace_back(LikeContains(*criteria.name));
  }
  if (criteria.birthday) {
    query.clause += std::string(" and birthday like ?") + LikeEscape;
    query.params.emplace_back(LikeContains(*criteria.birthday));
  }
  // An empty phone or name adds nothing, so if no parameter was bound, there is no clause.
  if (query.params.empty()) return std::nullopt;
  return query;
}

Pasted PasteNumbers(TMyADO& db, std::string_view clipboardText, std::int64_t group, const std::string& now) {
  Pasted pasted;
  pasted.failure = ExecResult::Of([&] {
    const SendList blacklist = Blacklist::load(db);
    SendList numbers;
    // The blacklist is loaded once, before the paste, and handed to the paste through the
    // callback.
    SendListCommands(numbers, [&] { return blacklist; }).paste(clipboardText);
    SaveNumbersIntoGroup(db, numbers, group, now).throwIfFailed();
    // The count is taken only after the save succeeds; on a failure, found stays 0.
    pasted.found = numbers.count();
  });
  return pasted;
}

}  // namespace velqa::MemberCommands
