#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/Clock.h"
#include "platform/PromptService.h"

namespace velqa {

class TMyADO;

// "导出数据": every contact of every group into an Excel workbook (.xlsx).
namespace MemberExport {

// Rows of one sheet, its header row included: the most a sheet holds.
inline constexpr std::size_t kSheetRows = 1048576;

// The save dialog's request: the program directory, a name made of the time
// ("yyyymmddhhnnss.xlsx").
PromptService::FileRequest SaveRequest(const std::string& directory, Clock::TimePoint now);

// Told how many of how many contacts are written, now and then; false stops
// the export.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;
// Raised when the progress stopped the export.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("导出已取消") {}
};

// Writes the workbook at path: sheet "Sheet1" with a header row of the
// column names, then one row per contact in table order, every column under
// its own name; texts as texts (a leading 0 stays), numbers as numbers, NULL
// as an empty cell. Contacts beyond what a sheet holds (sheetRows with the
// header) go on to "Sheet2" and on, each with its header. Memory stays
// bounded however many contacts there are. Returns the contacts written.
// Raises std::runtime_error with a message for the operator (Cancelled when
// stopped); the file at path is then left as it was.
std::size_t Write(TMyADO& db, const std::string& path, std::size_t sheetRows = kSheetRows,
                  const Progress& progress = {});

}  // namespace MemberExport

}  // namespace velqa
