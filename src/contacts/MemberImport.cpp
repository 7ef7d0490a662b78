#include "contacts/MemberImport.h"

#include <charconv>
#include <exception>
#include <optional>
#include <unordered_map>

#include "contacts/CustomColumns.h"
#include "contacts/MemberFieldLabels.h"
#include "contacts/NumbersIntoGroup.h"
#include "data/MyADO.h"
#include "platform/TrimBlanks.h"
#include "platform/WorkbookText.h"
#include "sending/SendListCommands.h"

namespace velqa {

namespace {

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const auto n : names)
    if (sameText(name, n)) return true;
  return false;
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
      db_.ExecSQL("insert into membertype(lbname,lborder,sjid,addtime,updatetime) values(?,?,?,?,?)",
                  {name, parent_, parent_, now_, now_})
          .throwIfFailed();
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

// The rows of a sheet go in a block at a time, one statement of many VALUES
// rows: a statement per row would also open the table's cursors, and read
// and write back its id counter (AUTOINCREMENT), for every row. The rows
// left at the end go in one statement of their own. The statements are "insert or fail": the
// import is one transaction, rolled back whole on any failure, so a
// statement need not undo its own rows, and the engine then copies no page
// it changes into a statement journal first (for every statement of many
// rows, that copy cost more than the rows). lb, whose own conflict rule this
// overrides, is never NULL here.
class RowBlock {
 public:
  // columns: "insert into member(...,addtime,updatetime,lb) ", each row
  // giving `fields` texts, the time twice and the group.
  RowBlock(TMyADO& db, const std::string& columns, std::size_t fields, const std::string& now)
      : db_(db), now_(now), width_(fields + 3), columns_(columns) {
    row_ = "(";
    for (std::size_t i = 0; i < width_; ++i) row_ += i ? ",?" : "?";
    row_ += ")";
    many_.emplace(db_, rows(kRows));
    params_.reserve(kRows * width_);
  }

  void add(std::vector<std::string>& row, std::size_t fields, std::int64_t group) {
    for (std::size_t i = 0; i < fields; ++i) params_.emplace_back(std::move(row[i]));
    params_.emplace_back(now_);
    params_.emplace_back(now_);
    params_.emplace_back(group);
    if (params_.size() == kRows * width_) {
      many_->Run(params_);
      params_.clear();
    }
  }

  void flush() {
    if (params_.empty()) return;
    TMyADO::Statement(db_, rows(params_.size() / width_)).Run(params_);
    params_.clear();
  }

 private:
  static constexpr std::size_t kRows = 256;

  // The statement that inserts n rows.
  std::string rows(std::size_t n) const {
    std::string sql = columns_ + "values" + row_;
    for (std::size_t i = 1; i < n; ++i) (sql += ',') += row_;
    return sql;
  }

  TMyADO& db_;
  const std::string& now_;
  const std::size_t width_;
  const std::string columns_;
  std::string row_;
  std::optional<TMyADO::Statement> many_;
  SqlParams params_;
};

}  // namespace

std::vector<MemberImport::Field> MemberImport::Fields(TMyADO& db) {
  std::vector<Field> fields;
  for (const auto& [column, custom] : CustomColumns::Columns(db)) {
    // The import itself fills the row's key, group and times.
    const bool filled =
        custom ? TMyADO::IsValidName(column) : !oneOf(column, {"lb", "id", "addtime", "updatetime"});
    if (filled) fields.push_back({MemberColumnLabel(column), column});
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
  value = trimSpaces(value);
  if (value.size() < 2 || (value[0] != 'F' && value[0] != 'f') || value[1] == '0') return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(value.data() + 1, value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n == 0 || n > columns) return std::nullopt;
  return n - 1;
}

std::optional<std::string> MemberImport::UnknownColumn(const std::vector<std::string>& values,
                                                       std::uint32_t sheetColumns) {
  for (const auto& value : values)
    if (!trimSpaces(value).empty() && !SheetColumnOf(value, sheetColumns))
      return std::string(trimSpaces(value));
  return std::nullopt;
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
  // Which fields of a row each sheet column fills (one column may fill
  // several); the field after the mapped columns is the group name.
  const std::size_t fields = mapping.columns.size();
  const std::size_t groupField = fields;
  std::vector<std::vector<std::size_t>> fill;
  const auto fills = [&](std::uint32_t column, std::size_t field) {
    if (fill.size() <= column) fill.resize(column + 1);
    fill[column].push_back(field);
  };
  std::string names;
  for (std::size_t i = 0; i < fields; ++i) {
    names += TMyADO::QuoteName(mapping.columns[i].first) + ",";
    fills(mapping.columns[i].second, i);
  }
  if (mapping.groupName) fills(*mapping.groupName, groupField);

  TMyADO::Transaction transaction(db);
  RowBlock block(db, "insert or fail into member(" + names + "addtime,updatetime,lb) ", fields, now);
  Subgroups subgroups(db, target, now);
  std::vector<std::string> row(fields + 1);
  Result result;
  bool rowOpen = false;
  std::uint32_t rowAt = 0;
  const auto endRow = [&] {
    block.add(row, fields, mapping.groupName ? subgroups.of(row[groupField]) : target);
    ++result.rows;
    for (auto& field : row) field.clear();
  };
  bool cancelled = false;
  // A failing insert stops the reading first, so that the reading process
  // is ended and waited for before the error goes on.
  std::exception_ptr failed;
  const std::string error = WorkbookText::streamSheet(sheet.path, sheet.index, [&](WorkbookCell&& cell) {
    if (rowOpen && cell.row != rowAt) {
      try {
        endRow();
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
    rowAt = cell.row;
    if (cell.col >= fill.size()) return true;
    for (const std::size_t field : fill[cell.col]) row[field] = cell.text;
    return true;
  });
  if (failed) std::rethrow_exception(failed);
  if (cancelled) throw Cancelled();
  if (!error.empty()) throw std::runtime_error(error);
  if (rowOpen) endRow();
  block.flush();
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
