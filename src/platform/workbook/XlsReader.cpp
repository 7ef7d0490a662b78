#include <fcntl.h>
#include <freexl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/Utf8Cut.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/XlsLayout.h"

namespace velqa::workbookreader {

namespace {

// FreeXL gives a cell shown as a date only as its text, counted in a
// calendar where every fourth year is a leap year (from 1 March 2100 on its
// dates are days off). Its text is turned back into the cell's number, so
// that the date is told as the .xlsx reader tells it; nothing when the text
// is not of that form.
std::optional<double> freexlSerial(std::string_view text, bool date1904) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  const auto number = [&](std::string_view& rest, int& out, std::size_t digits, char after) {
    const std::size_t end = after ? rest.find(after) : rest.size();
    if (end == std::string_view::npos || end == 0 || (digits && end != digits)) return false;
    const auto [p, ec] = std::from_chars(rest.data(), rest.data() + end, out);
    if (ec != std::errc() || p != rest.data() + end) return false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return true;
  };
  std::string_view rest = text;
  const bool time = text.size() > 10 && text[text.size() - 9] == ' ';
  if (!number(rest, y, 0, '-') || !number(rest, m, 2, '-') || !number(rest, d, 2, time ? ' ' : 0)) return {};
  if (time && (!number(rest, hh, 2, ':') || !number(rest, mm, 2, ':') || !number(rest, ss, 2, 0))) return {};
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return {};
  static constexpr int monthStart[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const auto days = [](long long year, int month, int day) {
    return 365 * (year - 1900) + (year - 1900 + 3) / 4 + monthStart[month - 1] +
           (month > 2 && year % 4 == 0 ? 1 : 0) + day;
  };
  const long long serial = days(y, m, d) - (date1904 ? days(1904, 1, 1) : 0);
  return static_cast<double>(serial) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

enum class Cell { Text, Empty, Failed };

// The text of one cell.
Cell cellText(const void* handle, unsigned int r, unsigned short c, bool date1904, std::string& text) {
  FreeXL_CellValue v;
  if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) return Cell::Failed;
  switch (v.type) {
    case FREEXL_CELL_INT:
      text = std::to_string(v.value.int_value);
      return Cell::Text;
    case FREEXL_CELL_DOUBLE:
      text = workbookwire::formatNumber(v.value.double_value);
      return Cell::Text;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
      text = v.value.text_value ? v.value.text_value : "";
      if (const auto serial = freexlSerial(text, date1904)) text = dateText(*serial, date1904);
      return Cell::Text;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
      text = v.value.text_value ? v.value.text_value : "";
      return Cell::Text;
    default:
      return Cell::Empty;
  }
}

constexpr char kUnreadable[] = "无法读取工作簿（文件已损坏）";

// Every place of every sheet as the library sized it: what the library holds
// is what the walk costs, and a place the walk skipped would be a cell lost
// without a word.
std::string readSheets(const void* handle, Output& out, std::uint32_t rowsWanted) {
  unsigned int sheets = 0;
  unsigned int dateMode = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK ||
      freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &dateMode) != FREEXL_OK)
    return kUnreadable;
  const bool date1904 = dateMode == 1904;
  std::size_t textBytes = 0;
  for (unsigned int s = 0; s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    const char* name = nullptr;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
      return "无法读取工作表";
    if (rows > MaxXlsRows || cols > MaxXlsColumns)
      return "工作表的大小超出 .xls 格式的范围（" + std::to_string(rows) + " 行，" + std::to_string(cols) +
             " 列）";
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK)
      return "无法读取工作表";
    std::string sheetName = name ? name : "";
    sheetName.resize(utf8Cut(sheetName, workbookwire::MaxSheetNameBytes));
    if (!out.sheet(sheetName)) continue;
    bool wanted = true;
    std::uint32_t taken = 0;  // rows holding a cell given so far
    std::uint32_t spanned = 0;
    std::uint32_t columns = 0;
    std::string text;
    for (unsigned int r = 0; r < rows; ++r) {
      bool rowTaken = false;
      for (unsigned short c = 0; c < cols; ++c) {
        const Cell got = cellText(handle, r, c, date1904, text);
        if (got == Cell::Failed) {
          out.span(spanned, columns);
          return "无法读取工作表的单元格（第 " + std::to_string(r + 1) + " 行）";
        }
        if (got == Cell::Empty) continue;
        spanned = r + 1;
        columns = std::max<std::uint32_t>(columns, c + 1u);
        if (wanted && !rowTaken) {
          wanted = taken < rowsWanted;
          rowTaken = true;
          ++taken;
        }
        if (!wanted) continue;  // only the span is still wanted
        textBytes += text.size();
        if (textBytes > MaxTextBytes) return "工作簿的内容过多";
        wanted = out.cell({r, c, std::move(text)});
      }
    }
    out.span(spanned, columns);
  }
  return {};
}

}  // namespace

std::string readXls(const std::string& path, Output& out, std::uint32_t rows) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "无法打开工作簿";
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "无法打开工作簿";

  // The library is given only what it can read within its memory: the
  // cells its DIMENSIONS records state, once each states what its cells span.
  const XlsLayout layout = XlsLayout::scan(
      static_cast<std::uint64_t>(st.st_size), [fd](std::uint64_t at, char* buffer, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
          const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(at + done));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        return done;
      });
  if (!layout.error.empty()) return "无法打开工作簿（" + layout.error + "）";
  if (layout.cells() > MaxXlsDeclaredCells)
    return "工作簿的工作表中的单元格共占 " + std::to_string(layout.cells()) + " 个位置，超过读取的上限 " +
           std::to_string(MaxXlsDeclaredCells) + " 个，无法读取";

  // A writer that stores a sheet's last row where the format wants the row
  // after it leaves its last cells outside the sheet, and the library then
  // refuses the file whole; a sheet that states far more than it holds costs
  // the library time and memory for every place stated. The library reads a
  // copy in memory whose sheets state what their cells span, holding only
  // the sectors the library reads (a file sparse or padded to gigabytes
  // costs what its workbook holds).
  std::string openPath = path;
  int copy = -1;
  if (layout.needsFitting()) {
    copy = layout.fittedCopy(fd, static_cast<std::uint64_t>(st.st_size));
    if (copy < 0) return kUnreadable;
    openPath = "/proc/self/fd/" + std::to_string(copy);
  }
  const void* handle = nullptr;
  const int opened = freexl_open(openPath.c_str(), &handle);
  if (copy >= 0) ::close(copy);
  // The library also answers "opened" without a workbook for a file it
  // cannot read.
  if (opened != FREEXL_OK || !handle) {
    if (handle) freexl_close(handle);
    return opened == FREEXL_INSUFFICIENT_MEMORY ? "工作簿过大，内存不足" : kUnreadable;
  }
  std::string error = readSheets(handle, out, rows);
  if (freexl_close(handle) != FREEXL_OK && error.empty()) error = kUnreadable;
  return error;
}

}  // namespace velqa::workbookreader
