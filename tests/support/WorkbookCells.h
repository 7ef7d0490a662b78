#pragma once

#include <string>

#include "platform/WorkbookWire.h"

namespace velqa::test {

// Every cell of a small workbook, read through the program's reading process
// (WorkbookText) into one book, each sheet's cells in order; book.error as
// the reading gave it.
Workbook readWorkbook(const std::string& path);

// The book's cells as text: one line per row (CR LF), the cells of a row
// joined by "," (one "," also for any run of empty cells), sheets one after
// the other.
std::string workbookText(const Workbook& book);

}  // namespace velqa::test
