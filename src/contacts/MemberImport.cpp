#include "contacts/MemberImport.h"

#include <charconv>
#include <exception>
#include <unordered_map>

#include "contacts/MemberFieldLabels.h"
#include "contacts/NumbersIntoGroup.h"
#include "data/MyADO.h"
#include "platform/WorkbookText.h"
#include "sending/SendListCommands.h"

namespace velqa {

namespace {

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const auto n : names)
    if (sameText(name, n)) return true;
  return false;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void check(bool ok) {
  if (!ok) throw DatabaseError(TMyADO::LastError(), TMyADO::LastErrorCode());
}

// The subgroups of one import, found or made once per name.
class Subgroups {
 public:
  Subgroups(TMyADO& db, std::int64_t parent, const std::string& now) : db_(db), parent_(parent), now_(now) {}

  std::int64_t of(const std::string& name) {
    if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
    auto id = db_.QueryValue("select lbid from membertype where sjid=? and lbname=? order by lbid limit 1",
                             {parent_, name});
    if (!id) {
      check(db_.ExecSQL("insert into membertype(lbname,lborder,sjid,addtime,updatetime) values(?,?,?,?,?)",
                        {name, parent_, parent_, now_, now_}));
      id = db_.QueryValue("select last_insert_rowid()");
    }
    const std::int64_t lbid = std::stoll(id.value_or("0"));
    ids_.emplace(name, lbid);
    return lbid;
  }
  std::vector<std::int64_t> all() const {
    std::vector<std::int64_t> out;
    for (const auto& [name, id] : ids_) out.push_back(id);
    return out;
  }

 private:
  TMyADO& db_;
  std::int64_t parent_;
  const std::string& now_;
  std::unordered_map<std::string, std::int64_t> ids_;
};

}  // namespace

std::vector<MemberImport::Field> MemberImport::Fields(TMyADO& db) {
  StringList columns;
  db.GetFieldNames("member", columns);
  std::vector<Field> fields;
  for (const auto& column : columns) {
    if (oneOf(column, {"lb", "id", "addtime", "updatetime"}) || !TMyADO::IsValidName(column)) continue;
    fields.push_back({MemberColumnLabel(column), column});
  }
  fields.push_back({kGroupName, ""});
  return fields;
}

std::vector<std::string> MemberImport::SheetColumns(const WorkbookSheet& sheet) {
  std::vector<std::string> names;
  for (std::uint32_t i = 1; i <= sheet.columns; ++i) names.push_back("F" + std::to_string(i));
  return names;
}

std::optional<std::uint32_t> MemberImport::SheetColumnOf(std::string_view value, std::uint32_t columns) {
  value = trimmed(value);
  if (value.size() < 2 || (value[0] != 'F' && value[0] != 'f') || value[1] == '0') return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(value.data() + 1, value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n == 0 || n > columns) return std::nullopt;
  return n - 1;
}

std::optional<MemberImport::Mapping> MemberImport::Map(const std::vector<Field>& fields,
                                                       const std::vector<std::string>& values,
                                                       std::uint32_t sheetColumns) {
  Mapping mapping;
  bool mobile = false;
  for (std::size_t i = 0; i < fields.size() && i < values.size(); ++i) {
    const auto column = SheetColumnOf(values[i], sheetColumns);
    if (!column) continue;
    if (fields[i].column.empty()) {
      mapping.groupName = *column;
      continue;
    }
    mobile = mobile || sameText(fields[i].column, "mobilephone");
    mapping.columns.emplace_back(fields[i].column, *column);
  }
  if (!mobile) return std::nullopt;
  return mapping;
}

MemberImport::Result MemberImport::ImportSheet(TMyADO& db, const Sheet& sheet, const Mapping& mapping,
                                               std::int64_t target, const std::string& now,
                                               const Progress& progress) {
  // Which parameters each sheet column fills (one column may fill several).
  std::vector<std::vector<std::size_t>> fill;
  const auto fills = [&](std::uint32_t column, std::size_t param) {
    if (fill.size() <= column) fill.resize(column + 1);
    fill[column].push_back(param);
  };
  std::string names, marks;
  for (std::size_t i = 0; i < mapping.columns.size(); ++i) {
    names += TMyADO::QuoteName(mapping.columns[i].first) + ",";
    marks += "?,";
    fills(mapping.columns[i].second, i);
  }
  const std::size_t lbParam = mapping.columns.size() + 2;
  const std::size_t groupParam = lbParam + 1;  // not bound: the row's group name
  if (mapping.groupName) fills(*mapping.groupName, groupParam);
  const std::string insert =
      "insert into member(" + names + "addtime,updatetime,lb) values(" + marks + "?,?,?)";

  TMyADO::QuietScope quiet;
  TMyADO::Transaction transaction(db);
  TMyADO::Statement insertRow(db, insert);
  Subgroups subgroups(db, target, now);
  SqlParams params(lbParam + 1, SqlValue(std::string()));
  params[lbParam - 2] = SqlValue(now);
  params[lbParam - 1] = SqlValue(now);
  params[lbParam] = SqlValue(target);
  std::string groupName;
  Result result;
  bool rowOpen = false;
  std::uint32_t row = 0;
  const auto flush = [&] {
    if (mapping.groupName) params[lbParam] = SqlValue(subgroups.of(groupName));
    insertRow.Run(params);
    ++result.rows;
    for (std::size_t i = 0; i < lbParam - 2; ++i) params[i] = SqlValue(std::string());
    groupName.clear();
  };
  bool cancelled = false;
  // A failing insert stops the reading first, so that the reading process
  // is ended and waited for before the error goes on.
  std::exception_ptr failed;
  const std::string error = WorkbookText::streamSheet(sheet.path, sheet.index, [&](WorkbookCell&& cell) {
    if (rowOpen && cell.row != row) {
      try {
        flush();
      } catch (...) {
        failed = std::current_exception();
        return false;
      }
      if (progress && result.rows % 1024 == 0 && !progress(result.rows)) {
        cancelled = true;
        return false;
      }
    }
    rowOpen = true;
    row = cell.row;
    if (cell.col >= fill.size()) return true;
    for (const std::size_t param : fill[cell.col]) {
      if (param == groupParam)
        groupName = cell.text;
      else
        params[param] = SqlValue(cell.text);
    }
    return true;
  });
  if (failed) std::rethrow_exception(failed);
  if (cancelled) throw Cancelled();
  if (!error.empty()) throw std::runtime_error(error);
  if (rowOpen) flush();
  if (progress && !progress(result.rows)) throw Cancelled();
  const std::vector<std::int64_t> groups =
      mapping.groupName ? subgroups.all() : std::vector<std::int64_t>{target};
  for (const auto group : groups) RemoveDuplicateMembers(db, group);
  result.groups = result.rows == 0 ? 0 : groups.size();
  transaction.Commit();
  return result;
}

std::size_t MemberImport::ImportNumberFile(TMyADO& db, const std::string& path, std::int64_t target,
                                           const std::string& now) {
  // Read as the send list's import reads it: a workbook cell by cell as it
  // arrives, each number kept once.
  auto found = SendListCommands::collectFile(path);
  if (!found->error.empty()) throw std::runtime_error(found->error);
  StringList numbers;
  AppendDistinctNumbers(found->keys, numbers);
  TMyADO::Transaction transaction(db);
  InsertNumbersIntoGroup(db, numbers, target, now);
  RemoveDuplicateMembers(db, target);
  transaction.Commit();
  return numbers.count();
}

}  // namespace velqa
