#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WorkbookWire.h"

// The readers of the workbook formats. They run in the reading process
// (velqa-workbook), never in the program: a library that crashes on a
// damaged file takes only that process down. Every size is bounded and a
// damaged file ends the read with a message (without the file's name, which
// the program adds); what was read before stays in the book.
namespace velqa::workbookreader {

// Limits of what one workbook may make the reader hold.
inline constexpr std::size_t MaxPartBytes = std::size_t{256} << 20;  // one part of an .xlsx, unpacked
// One of the small parts read as a tree (the workbook, its relationships,
// the styles), unpacked, and its nodes and attributes: some 100 MB of tree
// at most, where the largest real styles hold a few hundred thousand.
inline constexpr std::size_t MaxTreePartBytes = std::size_t{64} << 20;
inline constexpr std::size_t MaxPartNodes = 2'000'000;
// A sheet (and the shared strings) is read as it is unpacked and never held
// whole, so only the time its reading takes bounds it.
inline constexpr std::uint64_t MaxSheetPartBytes = std::uint64_t{2} << 30;
inline constexpr std::size_t MaxTextBytes = std::size_t{512} << 20;  // the text of all cells

// Where a reader puts what it reads, in the file's order: each sheet, then
// its cells (none twice in one place when the file is sound), then the rows
// and columns it spans.
class Output {
 public:
  virtual ~Output() = default;
  // False: the sheet's cells are not wanted (they are not read).
  virtual bool sheet(const std::string& name) = 0;
  // False: no more cells of this sheet are wanted.
  virtual bool cell(WorkbookCell&& cell) = 0;
  virtual void span(std::uint32_t rows, std::uint32_t columns) = 0;
};

// Every row of a sheet.
inline constexpr std::uint32_t AllRows = UINT32_MAX;

// By the file name's extension: ".xlsx" through libzip and XmlStream, others
// as .xls through FreeXL. Of each sheet only the cells of its first `rows`
// rows that hold a cell are given; the span is the sheet's all the same (an
// .xlsx sheet that states its size is not read further). The error says why
// the read ended early (empty when the whole file was read).
std::string readFile(const std::string& path, Output& out, std::uint32_t rows = AllRows);
std::string readXlsxFile(const std::string& path, Output& out, std::uint32_t rows = AllRows);
std::string readXlsxBytes(std::string_view bytes, Output& out, std::uint32_t rows = AllRows);
std::string readXls(const std::string& path, Output& out, std::uint32_t rows = AllRows);

// The same into a book, each sheet's cells in order.
Workbook readFile(const std::string& path);
Workbook readXlsxBytes(std::string_view bytes);

// The text of a number shown in a date format: "yyyy-mm-dd", with
// " hh:nn:ss" when it has a time; the number itself when it is no date from
// the format's first day to 9999-12-31.
std::string dateText(double serial, bool date1904);

// The .xls format's own limits (65,536 rows, 256 columns).
inline constexpr std::uint32_t MaxXlsRows = 65536;
inline constexpr std::uint32_t MaxXlsColumns = 256;
// The reading library sets aside 16 bytes for every cell the sheets of an
// .xls file state, before it reads any: a file that states more in all than
// one full sheet of the format is refused before the library opens it.
inline constexpr std::uint64_t MaxXlsDeclaredCells = std::uint64_t{MaxXlsRows} * MaxXlsColumns;

}  // namespace velqa::workbookreader
