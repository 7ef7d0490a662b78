#include <freexl.h>

#include <algorithm>

#include "platform/workbook/WorkbookReader.h"

namespace velqa::workbookreader {

namespace {

// The text of one cell; false for a cell that holds nothing.
bool cellText(const void* handle, unsigned int r, unsigned short c, std::string& text) {
  FreeXL_CellValue v;
  if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) return false;
  switch (v.type) {
    case FREEXL_CELL_INT:
      text = std::to_string(v.value.int_value);
      return true;
    case FREEXL_CELL_DOUBLE:
      text = workbookwire::formatNumber(v.value.double_value);
      return true;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      text = v.value.text_value ? v.value.text_value : "";
      return true;
    default:
      return false;
  }
}

std::string readSheets(const void* handle, Output& out) {
  unsigned int sheets = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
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
    std::uint32_t spanned = 0;
    std::uint32_t columns = 0;
    std::string text;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        if (!cellText(handle, r, c, text)) continue;
        spanned = r + 1;
        columns = std::max<std::uint32_t>(columns, c + 1u);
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

std::string readXls(const std::string& path, Output& out) {
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    return "无法打开工作簿";
  }
  std::string error = readSheets(handle, out);
  freexl_close(handle);
  return error;
}

}  // namespace velqa::workbookreader
