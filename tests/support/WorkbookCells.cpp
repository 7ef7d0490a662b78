/*
 * Reads a workbook through WorkbookText's streaming reader into one Workbook, and renders its
 * cells as comma-separated lines for tests to compare.
 */
#include "support/WorkbookCells.h"

#include "platform/WorkbookText.h"

namespace velqa::test {

Workbook readWorkbook(const std::string& path) {
  Workbook book;
  book.error = WorkbookText::streamBook(
      path,
      [&](std::string&& name) {
        book.sheets.push_back({std::move(name), {}, 0, 0});
      },
      [&](WorkbookCell&& cell) {
        book.sheets.back().cells.push_back(std::move(cell));
        return true;
      });
  for (auto& sheet : book.sheets) workbookwire::normalise(sheet);
  return book;
}

std::string workbookText(const Workbook& book) {
  std::string out;
  for (const auto& sheet : book.sheets) {
    for (std::size_t i = 0; i < sheet.cells.size(); ++i) {
      const WorkbookCell& cell = sheet.cells[i];
      // A new row starts a new line, with one leading comma when its first cell is not in column
      // 0: cells (0,0) "a", (0,2) "b", (1,1) "c" give "a,b\r\n,c\r\n".
      if (i == 0 || cell.row != sheet.cells[i - 1].row) {
        if (i > 0) out += "\r\n";
        if (cell.col > 0) out += ',';
      } else {
        out += ',';
      }
      out += cell.text;
    }
    if (!sheet.cells.empty()) out += "\r\n";
  }
  return out;
}

}  // namespace velqa::test
