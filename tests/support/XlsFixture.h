#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velqa::test {

// Writes a small Excel 97-2003 workbook (BIFF8 in a compound file): one
// worksheet per entry, rows of cells. A cell of digits only is stored as a
// number, "date:" and a number as that number shown as a date, an empty text
// as no cell, any other as a shared string, so every cell kind is exercised.
using XlsSheet = std::vector<std::vector<std::string>>;
void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets);

// The rows and columns a sheet's DIMENSIONS record states, where a test wants
// them to differ from the cells the sheet holds (one entry per sheet; a
// sheet without an entry states its own size).
struct XlsDeclared {
  std::uint32_t rows = 0;
  std::uint16_t columns = 0;
};
void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets,
                     const std::vector<XlsDeclared>& declared);
// The same with raw records (type, size, body) after the last sheet's EOF.
void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets,
                     const std::vector<XlsDeclared>& declared, const std::string& trailing);

// Damage done to a file written above, as hostile files do.
// The first record of type `from` in the workbook stream gets type `to`.
void retypeXlsRecord(const std::string& path, std::uint16_t from, std::uint16_t to);
// A directory entry of an empty stream named `name` ahead of the workbook's.
void putXlsDecoyEntry(const std::string& path, const std::string& name);

}  // namespace velqa::test
