// The workbook reader's own code on any bytes: the .xlsx reader (package and
// parts) and the reading of the reading process's output. Both end with a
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
    workbookwire::decode(input, book);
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
  }
  return 0;
}
