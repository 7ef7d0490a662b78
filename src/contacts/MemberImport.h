#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velqa {

class TMyADO;
struct WorkbookSheet;

// The rules of the contact import wizard without its window: which contact
// fields a sheet's columns can fill, and the imports themselves. Both run in
// one transaction: every row goes in and the groups that received rows are
// de-duplicated, or nothing changes.
class MemberImport {
 public:
  MemberImport() = delete;

  // The row of the grid that sorts contacts into subgroups by name.
  static constexpr char kGroupName[] = "组名";
  static constexpr char kNoMobileColumn[] = "必须设定手机号码对应的列";

  // One row of the wizard's grid: the label it shows and the column of
  // member it fills (empty for the group-name row).
  struct Field {
    std::string label;
    std::string column;
  };
  // Every column of member but lb, id, addtime and updatetime, in table
  // order, under its label, then the group-name row. A column whose name the
  // database could not safely be given is left out. Raises DatabaseError.
  static std::vector<Field> Fields(TMyADO& db);

  // The names of a sheet's columns: "F1", "F2"... as far as it spans.
  static std::vector<std::string> SheetColumns(const WorkbookSheet& sheet);
  // The column (from 0) a grid value names, letter case and surrounding
  // blanks ignored; nothing for any other text.
  static std::optional<std::uint32_t> SheetColumnOf(std::string_view value, std::uint32_t columns);

  // The first grid value that is neither blank nor a column of the sheet
  // (a name typed by hand past the sheet's last column): the import is
  // refused with kNoSuchColumn and the value rather than fill that field
  // with nothing.
  static std::optional<std::string> UnknownColumn(const std::vector<std::string>& values,
                                                  std::uint32_t sheetColumns);
  static constexpr char kNoSuchColumn[] = "工作表中没有这一列，请从列表中选择：";

  // What fills what: each mapped field with its sheet column.
  struct Mapping {
    std::vector<std::pair<std::string, std::uint32_t>> columns;  // member column, sheet column
    std::optional<std::uint32_t> groupName;
  };
  // The grid's values (one per field, in field order) as a mapping; values
  // that name no sheet column take no part. Nothing when 手机号码 is not
  // mapped.
  static std::optional<Mapping> Map(const std::vector<Field>& fields, const std::vector<std::string>& values,
                                    std::uint32_t sheetColumns);

  // The operator stopped the import; nothing was written.
  class Cancelled : public std::runtime_error {
   public:
    Cancelled() : std::runtime_error("导入已取消") {}
  };
  // Told how many rows went in so far; returns false to stop.
  using Progress = std::function<bool(std::size_t rows)>;

  struct Sheet {
    std::string path;
    std::size_t index = 0;  // the sheet, from 0 in workbook order
  };
  struct Result {
    std::size_t rows = 0;    // contacts inserted (before de-duplication)
    std::size_t groups = 0;  // groups that received them
  };
  // Imports every row of the sheet that holds a cell, as it is read: an
  // empty cell gives the empty text; each row goes to `target` or, with a
  // group-name column, to the subgroup of that name directly under `target`
  // (made when missing, with lborder = sjid = target). Then each group that
  // received rows keeps one contact per number, the oldest. Raises
  // DatabaseError, std::runtime_error for a workbook that could not be read
  // whole (its message names the file), Cancelled; nothing is written then.
  static Result ImportSheet(TMyADO& db, const Sheet& sheet, const Mapping& mapping, std::int64_t target,
                            const std::string& now, const Progress& progress = {});

  // The text page: the file read as the send list's import reads it, its
  // mobile numbers into `target`, then the group de-duplicated. Returns how
  // many numbers were found. Raises std::runtime_error when the file cannot
  // be read, DatabaseError; nothing is written then.
  static std::size_t ImportNumberFile(TMyADO& db, const std::string& path, std::int64_t target,
                                      const std::string& now);
};

}  // namespace velqa
