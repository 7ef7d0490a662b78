#include <freexl.h>

#include "platform/workbook/WorkbookReader.h"

namespace velqa::workbookreader {

Workbook readXls(const std::string& path) {
  Workbook book;
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    book.error = "无法打开工作簿";
    return book;
  }
  unsigned int sheets = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  std::size_t textBytes = 0;
  for (unsigned int s = 0; s < sheets && book.error.empty(); ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    const char* name = nullptr;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) {
      book.error = "无法读取工作表";
      break;
    }
    if (rows > MaxXlsRows || cols > MaxXlsColumns) {
      book.error = "工作表的大小超出 .xls 格式的范围（" + std::to_string(rows) + " 行，" +
                   std::to_string(cols) + " 列）";
      break;
    }
    freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name);
    WorkbookSheet sheet;
    sheet.name = name ? name : "";
    for (unsigned int r = 0; r < rows && book.error.empty(); ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
        std::string text;
        switch (v.type) {
          case FREEXL_CELL_INT:
            text = std::to_string(v.value.int_value);
            break;
          case FREEXL_CELL_DOUBLE:
            text = workbookwire::formatNumber(v.value.double_value);
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (v.value.text_value) text = v.value.text_value;
            break;
          default:
            continue;
        }
        textBytes += text.size();
        if (textBytes > MaxTextBytes) {
          book.error = "工作簿的内容过多";
          break;
        }
        sheet.cells.push_back({r, c, std::move(text)});
      }
    }
    book.sheets.push_back(std::move(sheet));
  }
  freexl_close(handle);
  return book;
}

}  // namespace velqa::workbookreader
