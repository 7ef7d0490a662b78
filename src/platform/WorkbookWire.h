#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velqa {

// Cells of a workbook as text, and the form in which the reading process
// hands them to the program.
struct WorkbookCell {
  std::uint32_t row = 0;  // from 0
  std::uint32_t col = 0;  // from 0
  std::string text;
};

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookCell> cells;  // by row, then column; no position twice
};

struct Workbook {
  std::vector<WorkbookSheet> sheets;  // in workbook order
  std::string error;                  // empty when the whole workbook was read
};

namespace workbookwire {

// The largest positions any workbook format has (.xlsx: 1,048,576 rows and
// 16,384 columns; .xls stays within them).
inline constexpr std::uint32_t MaxRows = 1048576;
inline constexpr std::uint32_t MaxColumns = 16384;

// A number cell as text: integral values as plain digits (13800138000, never
// 1.38e10, so the digits of a phone number kept as a number stand together),
// others in the shortest form that round-trips to 15 significant digits.
std::string formatNumber(double value);
// A date serial of the workbook as "yyyy-mm-dd", with " hh:nn:ss" when it has a time.
std::string formatDate(int year, int month, int day, int hour, int minute, int second);

// Writes the book for the reading process's output.
std::string encode(const Workbook& book);

// Reads what the reading process wrote. False when the output is not whole
// (the process ended early) or malformed; what was read before stays in book
// and book.error is left for the caller to fill. Cells come out in order,
// the last of a position kept.
bool decode(std::string_view bytes, Workbook& book);

// Puts each sheet's cells in order, keeping the last cell given for a position.
void normalise(WorkbookSheet& sheet);

}  // namespace workbookwire
}  // namespace velqa
