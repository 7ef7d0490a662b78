#include <freexl.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/workbook/WorkbookReader.h"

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

// The text of one cell; false for a cell that holds nothing.
bool cellText(const void* handle, unsigned int r, unsigned short c, bool date1904, std::string& text) {
  FreeXL_CellValue v;
  if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) return false;
  switch (v.type) {
    case FREEXL_CELL_INT:
      text = std::to_string(v.value.int_value);
      return true;
    case FREEXL_CELL_DOUBLE:
      text = workbookwire::formatNumber(v.value.double_value);
      return true;
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
      text = v.value.text_value ? v.value.text_value : "";
      if (const auto serial = freexlSerial(text, date1904)) text = dateText(*serial, date1904);
      return true;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
      text = v.value.text_value ? v.value.text_value : "";
      return true;
    default:
      return false;
  }
}

std::string readSheets(const void* handle, Output& out, std::uint32_t rowsWanted) {
  unsigned int sheets = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  unsigned int dateMode = 0;
  freexl_get_info(handle, FREEXL_BIFF_DATEMODE, &dateMode);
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
    freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name);
    if (!out.sheet(name ? name : "")) continue;
    bool wanted = true;
    std::uint32_t taken = 0;  // rows holding a cell given so far
    std::uint32_t spanned = 0;
    std::uint32_t columns = 0;
    std::string text;
    for (unsigned int r = 0; r < rows; ++r) {
      bool rowTaken = false;
      for (unsigned short c = 0; c < cols; ++c) {
        if (!cellText(handle, r, c, date1904, text)) continue;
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
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    return "无法打开工作簿";
  }
  std::string error = readSheets(handle, out, rows);
  freexl_close(handle);
  return error;
}

}  // namespace velqa::workbookreader
