#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velqa {

// Cells of a workbook as text, and the form in which the reading process
// hands them to the program.
struct WorkbookCell {
  std::uint32_t row = 0;  // from 0
  std::uint32_t col = 0;  // from 0
  std::string text;
};

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookCell> cells;  // by row, then column; no position twice
  // The rows and columns the sheet spans (its last row or column holding a
  // cell, plus one, or as far as the sheet says it reaches when that is
  // farther), also when only its first rows were read.
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
};

struct Workbook {
  std::vector<WorkbookSheet> sheets;  // in workbook order
  std::string error;                  // empty when the whole workbook was read
};

namespace workbookwire {

// The largest positions any workbook format has (.xlsx: 1,048,576 rows and
// 16,384 columns; .xls stays within them).
inline constexpr std::uint32_t MaxRows = 1048576;
inline constexpr std::uint32_t MaxColumns = 16384;
// The longest text of one cell (and of a sheet's name or a message): far
// beyond the 32,767 characters a spreadsheet program lets a cell hold, and
// small enough that a cell is held whole wherever it goes.
inline constexpr std::size_t MaxCellBytes = std::size_t{1} << 20;
// The longest sheet name kept: the formats allow 31 characters, so a longer
// name is cut (at a character's start) rather than carried to every list
// that shows it.
inline constexpr std::size_t MaxSheetNameBytes = 256;

// A number cell as text: integral values as plain digits (13800138000, never
// 1.38e10, so the digits of a phone number kept as a number stand together),
// others in the shortest form that round-trips to 15 significant digits.
std::string formatNumber(double value);
// A date serial of the workbook as "yyyy-mm-dd", with " hh:nn:ss" when it has a time.
std::string formatDate(int year, int month, int day, int hour, int minute, int second);

// Writes the book for the reading process's output.
std::string encode(const Workbook& book);

// Encodes records one by one, as the reading process writes them while it
// reads (a whole book is a sheet record, its cells, then its span).
void putSheet(std::string& out, std::string_view name);
void putCell(std::string& out, const WorkbookCell& cell);
void putSpan(std::string& out, std::uint32_t rows, std::uint32_t columns);
void putEnd(std::string& out, std::string_view error);

// Reads the reading process's output in pieces as they arrive, handing on
// each record once it is whole; a piece may end anywhere.
class StreamDecoder {
 public:
  enum class State { More, End, Bad };
  std::function<void(std::string&& name)> onSheet;
  // Cells come in the file's order; false stops the decoding (State::Bad).
  std::function<bool(WorkbookCell&& cell)> onCell;
  std::function<void(std::uint32_t rows, std::uint32_t columns)> onSpan;
  std::function<void(std::string&& error)> onError;

  // More: more output is due; End: the end record came (and nothing after
  // it); Bad: the output is malformed (a text longer than MaxCellBytes
  // included) or onCell asked to stop; it stays so. Holds at most one
  // record and one piece.
  State feed(std::string_view bytes);
  State state() const { return state_; }

 private:
  // Decodes the records whole in bytes; returns how many bytes they took.
  std::size_t records(std::string_view bytes);
  // How many bytes the record that bytes begin with takes, as far as they
  // tell (a text's length is known once its length field is there).
  std::size_t recordBytes(std::string_view bytes);
  std::string pending_;
  bool started_ = false;
  bool inSheet_ = false;
  State state_ = State::More;
};

// Reads what the reading process wrote. False when the output is not whole
// (the process ended early) or malformed; what was read before stays in book
// and book.error is left for the caller to fill. Cells come out in order,
// the last of a position kept.
bool decode(std::string_view bytes, Workbook& book);

// Puts each sheet's cells in order, keeping the last cell given for a position.
void normalise(WorkbookSheet& sheet);

}  // namespace workbookwire
}  // namespace velqa
