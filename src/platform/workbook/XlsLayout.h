#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velqa::workbookreader {

// What the sheets of an .xls file say they span and what their cells span,
// read from the file's own records before the reading library sees it. The
// library sets aside memory for every cell a sheet's DIMENSIONS record
// states, and refuses the whole file (giving no book and no error) when a
// cell lies outside it; both are known here first. Only record headers,
// DIMENSIONS and the positions of cells are read, a sector at a time: memory
// is bounded by the file's allocation table, time by its size.
class XlsLayout {
 public:
  // Reads up to size bytes of the file at offset; fewer at its end.
  using ReadAt = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)>;

  struct Sheet {
    bool dimensions = false;  // the sheet has a DIMENSIONS record
    std::uint32_t declaredRows = 0, declaredColumns = 0;
    std::uint32_t rows = 0, columns = 0;  // as far as its cells reach
    // Where in the file the record's last-row and last-column fields lie,
    // byte by byte (the stream's sectors need not follow one another).
    std::vector<std::uint64_t> rowField, columnField;
  };

  std::vector<Sheet> sheets;  // every substream with cells or a DIMENSIONS record
  std::string error;          // why the file could not be read as an .xls file; empty when it was

  static XlsLayout scan(std::uint64_t fileSize, const ReadAt& read);

  // The bytes to write into the file so that every sheet that holds cells
  // states what they span, no less and no more (nothing when they all do).
  std::vector<std::pair<std::uint64_t, char>> fitting() const;
  // The cells the sheets state, or their cells span where that is more.
  std::uint64_t declaredCells() const;
};

}  // namespace velqa::workbookreader
