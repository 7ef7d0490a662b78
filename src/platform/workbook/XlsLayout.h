#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velqa::workbookreader {

// An .xls file as the reading library (FreeXL) will read it, learnt from the
// file's own records before the library sees it: which stream it takes, which
// substreams are its sheets, the sizes their DIMENSIONS records state and what
// the cells after each record span. The library sets aside memory for every
// cell a DIMENSIONS record states and refuses the whole file (giving no book
// and no error) when a cell lies outside it; both are known here first.
//
// The stream, its substreams and its sheets are found the way the library
// finds them, not the way the format wants them: a layout that disagreed
// would correct records the library does not read and leave those it reads.
// Sectors are read as they are needed: memory and time are bounded by what
// the records hold, never by the sizes the file states.
class XlsLayout {
 public:
  // Reads up to size bytes of the file at offset; fewer at its end.
  using ReadAt = std::function<std::size_t(std::uint64_t offset, char* buffer, std::size_t size)>;

  std::string error;  // why the file cannot be read as an .xls file; empty when it can

  static XlsLayout scan(std::uint64_t fileSize, const ReadAt& read);

  // The cells the library sets aside once every DIMENSIONS record states
  // what the cells after it span (a sheet without one: what its cells span).
  std::uint64_t cells() const { return cells_; }
  // Whether some DIMENSIONS record states another size than its cells span.
  bool needsFitting() const { return !fits_.empty(); }
  // The bytes that make every DIMENSIONS record state what its cells span,
  // as file offsets.
  void fitting(const std::function<void(std::uint64_t at, char byte)>& put) const;
  // A copy of the file in memory, of its apparent size, holding only the
  // bytes the library reads (the rest are holes that cost nothing), with
  // its DIMENSIONS records fitted. The descriptor, or -1.
  int fittedCopy(int fd, std::uint64_t fileSize) const;

 private:
  struct Fit {
    std::uint64_t at;  // the record's body, as an offset in the stream
    std::uint32_t rows;
    std::uint16_t columns;
    bool wide;  // rows as 32 bits (BIFF8) rather than 16 (BIFF5)
  };

  std::uint64_t fileOffset(std::uint64_t streamOffset) const;

  std::uint64_t cells_ = 0;
  std::vector<Fit> fits_;
  std::vector<std::uint32_t> sectors_;  // the stream's sectors, as far as it was read
  std::uint32_t sectorBytes_ = 512;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> held_;  // [from, to) of the file that were read
};

}  // namespace velqa::workbookreader
