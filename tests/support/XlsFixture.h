#pragma once

#include <string>
#include <vector>

namespace velqa::test {

// Writes a small Excel 97-2003 workbook (BIFF8 in a compound file): one
// worksheet per entry, rows of cells. A cell of digits only is stored as a
// number, "date:" and a number as that number shown as a date, an empty text
// as no cell, any other as a shared string, so every cell kind is exercised.
using XlsSheet = std::vector<std::vector<std::string>>;
void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets);

}  // namespace velqa::test
