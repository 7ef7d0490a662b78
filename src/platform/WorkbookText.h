#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/WorkbookWire.h"

namespace velqa {

// Every sheet of an Excel workbook (.xls, .xlsx), read in memory (no scratch
// files). The reading runs in a process of its own (the helper
// "velqa-workbook" beside the program), with limits on its memory and time:
// a damaged file that crashes or exhausts a reading library becomes one
// message naming the file, and nothing of the program is touched.
class WorkbookText {
 public:
  struct Result {
    std::string text;   // what could be read, also after an error
    std::string error;  // empty when the whole workbook was read
  };

  // True for the file names this class reads (".xls", ".xlsx", any case).
  static bool isWorkbook(const std::string& path);

  // Sheets in workbook order, every cell as text; on failure book.error says
  // why and names the file, and holds what was read before.
  static Workbook readCells(const std::string& path);

  // Every sheet with the cells of its first `rows` rows only, and the rows
  // each spans (WorkbookSheet::rows): what is shown of a workbook before it
  // is used. Errors as readCells.
  static Workbook readFirstRows(const std::string& path, std::uint32_t rows);

  // The cells of one sheet (from 0), handed to `cell` in the file's order
  // while later ones are still being read, so that the caller's work on them
  // overlaps the reading. `cell` returns false to stop the reading. Returns
  // why the read ended early, naming the file; empty when the whole sheet
  // was read or the caller stopped it.
  static std::string streamSheet(const std::string& path, std::size_t sheet,
                                 const std::function<bool(WorkbookCell&&)>& cell);

  // The cells as one text for the number scan: one line per row (CR LF),
  // cells of a row joined by "," (one "," also for any run of empty cells),
  // sheets one after the other.
  static Result read(const std::string& path);
  static std::string toText(const Workbook& book);

  static std::string formatNumber(double value) { return workbookwire::formatNumber(value); }

  // The reading process: $VELQA_WORKBOOK_HELPER when set, else "velqa-workbook"
  // beside the running program, else the one the build made.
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
