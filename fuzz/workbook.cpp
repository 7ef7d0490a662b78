// The workbook reader's own code on any bytes: the .xlsx reader (package and
// parts) and the reading of the reading process's output, whole or in pieces. Both end with a
// message or a book, never a crash, and what they give survives the way to
// the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/WorkbookWire.h"
#include "platform/workbook/WorkbookReader.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  Workbook book;
  if (data[0] & 1) {
    const bool whole = workbookwire::decode(input, book);
    // The output read in pieces as it arrives gives the same records.
    const std::size_t step = 1 + (data[0] >> 1);
    workbookwire::StreamDecoder decoder;
    std::size_t cells = 0, sheets = 0;
    decoder.onSheet = [&](std::string&&) { ++sheets; };
    decoder.onCell = [&](WorkbookCell&& cell) {
      fuzz::check(cell.row < workbookwire::MaxRows && cell.col < workbookwire::MaxColumns);
      ++cells;
      return true;
    };
    for (std::size_t at = 0; at < input.size(); at += step) decoder.feed(input.substr(at, step));
    if (input.empty()) decoder.feed({});
    fuzz::check(whole == (decoder.state() == workbookwire::StreamDecoder::State::End));
    fuzz::check(sheets == book.sheets.size());
    std::size_t kept = 0;
    for (const auto& sheet : book.sheets) kept += sheet.cells.size();
    fuzz::check(kept <= cells);  // the same position twice is kept once
  } else {
    book = workbookreader::readXlsxBytes(input);
    for (auto& sheet : book.sheets) workbookwire::normalise(sheet);
  }
  for (const auto& sheet : book.sheets)
    for (const auto& cell : sheet.cells)
      fuzz::check(cell.row < workbookwire::MaxRows && cell.col < workbookwire::MaxColumns);
  Workbook back;
  fuzz::check(workbookwire::decode(workbookwire::encode(book), back));
  fuzz::check(back.sheets.size() == book.sheets.size() && back.error == book.error);
  for (std::size_t s = 0; s < book.sheets.size(); ++s) {
    fuzz::check(back.sheets[s].name == book.sheets[s].name);
    fuzz::check(back.sheets[s].cells.size() == book.sheets[s].cells.size());
    fuzz::check(back.sheets[s].rows == book.sheets[s].rows &&
                back.sheets[s].columns == book.sheets[s].columns);
  }
  return 0;
}
