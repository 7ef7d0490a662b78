// The workbook reader's own code on any bytes: the .xlsx reader (package and
// parts, every row or only the first ones), the sheet parser on its own (the
// same events or the same refusal whatever pieces the part arrives in) and
// the reading of the reading process's output, whole or in pieces. Each ends
// with a message or a book, never a crash, and what they give survives the
// way to the program.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/WorkbookWire.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/XmlStream.h"

using namespace velqa;

namespace {

// Collects a read of the first rows, checking that no more rows come.
class FirstRows final : public workbookreader::Output {
 public:
  explicit FirstRows(std::uint32_t rows) : rows_(rows) {}
  bool sheet(const std::string& name) override {
    fuzz::check(name.size() <= workbookwire::MaxCellBytes);
    book.sheets.push_back({name, {}, 0, 0});
    taken_ = 0;
    return true;
  }
  bool cell(WorkbookCell&& cell) override {
    fuzz::check(cell.text.size() <= workbookwire::MaxCellBytes);
    if (taken_ == 0 || cell.row != last_) {
      fuzz::check(taken_ < rows_);
      ++taken_;
      last_ = cell.row;
    }
    book.sheets.back().cells.push_back(std::move(cell));
    return true;
  }
  void span(std::uint32_t rows, std::uint32_t columns) override {
    book.sheets.back().rows = rows;
    book.sheets.back().columns = columns;
  }
  Workbook book;

 private:
  std::uint32_t rows_;
  std::uint32_t taken_ = 0;
  std::uint32_t last_ = 0;
};

class Log final : public workbookreader::XmlStream::Handler {
 public:
  void start(std::string_view name,
             const std::vector<workbookreader::XmlStream::Attribute>& attributes) override {
    out += '<';
    out += name;
    for (const auto& a : attributes) (((out += ' ') += a.name) += '=') += a.value;
    out += '>';
    textWanted = (out.size() & 1) != 0;
  }
  void end() override { out += '/'; }
  void text(std::string_view piece) override { out += piece; }
  std::string out;
};

// The events (or the refusal) of a part handed over step bytes at a time.
std::string events(std::string_view xml, std::size_t step) {
  Log log;
  std::size_t at = 0;
  workbookreader::XmlStream stream(
      [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min({step, size, xml.size() - at});
        std::memcpy(buffer, xml.data() + at, n);
        at += n;
        return n;
      },
      log, "part");
  try {
    stream.run();
  } catch (const workbookreader::XmlError& e) {
    return log.out + "!" + e.what();
  }
  return log.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  Workbook book;
  if ((data[0] & 3) == 2) {
    fuzz::check(events(input, 1 + (data[0] >> 2)) == events(input, input.size() + 1));
    return 0;
  }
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
  } else if (const std::uint32_t rows = data[0] >> 2) {
    FirstRows out(rows);
    out.book.error = workbookreader::readXlsxBytes(input, out, rows);
    book = std::move(out.book);
    for (auto& sheet : book.sheets) workbookwire::normalise(sheet);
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
