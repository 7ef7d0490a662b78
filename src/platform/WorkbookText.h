#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/TaskProgress.h"
#include "platform/WorkbookWire.h"

namespace velqa {

// The cells of an Excel workbook (.xls, .xlsx), read in memory (no scratch
// files). The reading runs in a process of its own (the helper
// "velqa-workbook" beside the program), with limits on its memory and time:
// a damaged file that crashes or exhausts a reading library becomes one
// message naming the file, and nothing of the program is touched. Cells are
// handed on as they arrive, so the program holds one cell at a time however
// much the workbook holds.
class WorkbookText {
 public:
  // True for the file names this class reads (".xls", ".xlsx", any case).
  static bool isWorkbook(const std::string& path);

  // Takes one cell; false stops the reading.
  using CellSink = std::function<bool(WorkbookCell&& cell)>;

  // Every sheet in workbook order: `sheet` (may be empty) with its name as
  // it begins, then `cell` with each of its cells in the file's order, while
  // later ones are still being read. Returns why the read ended early, naming
  // the file (after the cells read before); empty when the whole workbook was
  // read, or the caller stopped it (`cell` returned false, or `progress`
  // was cancelled: the reading process is ended at once, also while it
  // gives nothing).
  static std::string streamBook(const std::string& path, const std::function<void(std::string&& name)>& sheet,
                                const CellSink& cell, const TaskProgress& progress = TaskProgress::none());
  // The same for one sheet (from 0).
  static std::string streamSheet(const std::string& path, std::size_t sheet, const CellSink& cell,
                                 const TaskProgress& progress = TaskProgress::none());

  // Every sheet with the cells of its first `rows` rows only, and the rows
  // and columns it spans (WorkbookSheet::rows): what is shown of a workbook
  // before it is used. Of those rows only the cells of the first
  // PreviewColumns columns are kept, one per place, and only the first
  // PreviewCellBytes of each (cut at a character's start), and no more than
  // PreviewBookCells in all; what is kept costs the same whatever the file
  // holds. On failure book.error says why and names the file, and the book
  // holds what was read before; when progress is cancelled the book is empty.
  static Workbook readFirstRows(const std::string& path, std::uint32_t rows,
                                const TaskProgress& progress = TaskProgress::none());
  static constexpr std::size_t PreviewCellBytes = 256;
  static constexpr std::uint32_t PreviewColumns = 256;
  static constexpr std::size_t PreviewBookCells = 65536;

  static std::string formatNumber(double value) { return workbookwire::formatNumber(value); }

  // The reading process: $VELQA_WORKBOOK_HELPER when set, else
  // "velqa-workbook" beside the running program; empty when there is none.
  static std::string helperPath();
  // How long a read may take before the reading process is ended, and the
  // most output taken from it (the text of all cells is bounded below that in
  // the reading process). Tests lower them.
  struct Limits {
    std::chrono::milliseconds time{180'000};
    std::size_t outputBytes = std::size_t{768} << 20;
  };
  static void setLimits(Limits limits);
};

}  // namespace velqa
