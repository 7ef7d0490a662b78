/*
 * Encodes a workbook as a byte stream and decodes it back, whole or in pieces as they arrive. The
 * stream is a magic header, then tagged records: a sheet name, that sheet's cells with row, column
 * and text, its span, then an optional error text and one end tag. Numbers are four bytes, least
 * significant first, and a text is its four-byte length then its bytes. StreamDecoder hands each
 * record to its callbacks once it is whole, and decode() runs it once over a complete buffer.
 */
#include "platform/WorkbookWire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velqa::workbookwire {

namespace {

constexpr std::string_view Magic = "VWB1\n";

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putText(std::string& out, std::string_view text) {
  put32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

std::uint32_t get32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

}  // namespace

std::string formatNumber(double value) {
  char buf[64];
  // Whole numbers under 1e15 print with no fraction, the ternary turning -0 into "0"; others get
  // 15 significant digits, so 2.5 stays "2.5" and 1e20 becomes "1e+20".
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", value);
  }
  return buf;
}

std::string formatDate(int year, int month, int day, int hour, int minute, int second) {
  char buf[64];
  // A time of exactly 00:00:00 is left out, so a date-only cell prints as year-month-day.
  if (hour == 0 && minute == 0 && second == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  }
  return buf;
}

void putSheet(std::string& out, std::string_view name) {
  out.push_back('S');
  putText(out, name);
}

void putCell(std::string& out, const WorkbookCell& cell) {
  out.push_back('C');
  put32(out, cell.row);
  put32(out, cell.col);
  putText(out, cell.text);
}

void putSpan(std::string& out, std::uint32_t rows, std::uint32_t columns) {
  out.push_back('R');
  put32(out, rows);
  put32(out, columns);
}

void putEnd(std::string& out, std::string_view error) {
  // The error record appears only for a non-empty error; the end tag is always written, last.
  if (!error.empty()) {
    out.push_back('E');
    putText(out, error);
  }
  out.push_back('Z');
}

std::string encode(const Workbook& book) {
  std::string out(Magic);
  // Cells come between a sheet's name and its span, the order the decoder requires: it refuses a
  // cell or span before the first sheet.
  for (const auto& sheet : book.sheets) {
    putSheet(out, sheet.name);
    for (const auto& cell : sheet.cells) putCell(out, cell);
    putSpan(out, sheet.rows, sheet.columns);
  }
  putEnd(out, book.error);
  return out;
}

void normalise(WorkbookSheet& sheet) {
  auto& cells = sheet.cells;
  const auto before = [](const WorkbookCell& a, const WorkbookCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  if (std::is_sorted(cells.begin(), cells.end(), before) &&
      std::adjacent_find(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.row == b.row && a.col == b.col;
      }) == cells.end())
    return;
  // Stable, so (0,1,"a"), (0,0,"b"), (0,1,"c") sorts to b, a, c and the pass below keeps b and c.
  std::stable_sort(cells.begin(), cells.end(), before);
  // The last cell given for a position wins: keep the last of each run.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row && cells[i + 1].col == cells[i].col)
      continue;
    if (kept != i) cells[kept] = std::move(cells[i]);
    ++kept;
  }
  cells.resize(kept);
}

StreamDecoder::State StreamDecoder::feed(std::string_view bytes) {
  // Bad and End are final; after End any non-empty piece makes the stream Bad.
  if (state_ == State::Bad) return state_;
  if (state_ == State::End) {
    if (!bytes.empty()) state_ = State::Bad;
    return state_;
  }
  // A record cut by the last piece is made whole first, from only the bytes
  // it lacks, so that what is kept never holds more than one record.
  while (!pending_.empty() && state_ == State::More) {
    // Until the text length is held, need covers only the head and length: a 'C' with three bytes
    // held gives 13, and once those arrive the next round adds the text length.
    const std::size_t need = recordBytes(pending_);
    if (state_ != State::More) return state_;
    // The inner min keeps the subtraction from wrapping when pending_ already holds need bytes.
    const std::size_t take = std::min(need - std::min(need, pending_.size()), bytes.size());
    if (pending_.size() + take < need && take == bytes.size()) {
      pending_.reserve(need);
      pending_.append(bytes);
      return state_;
    }
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (pending_.size() < need) continue;  // the record's length is known now
    pending_.erase(0, records(pending_));
  }
  if (state_ == State::End && !bytes.empty()) state_ = State::Bad;  // nothing may follow the end
  if (state_ != State::More) return state_;
  // The usual case: whole records are read where they lie, only a cut
  // record at the end is kept for the next piece.
  const std::size_t used = records(bytes);
  if (state_ == State::More) pending_.assign(bytes.substr(used));
  return state_;
}

// Size of the record at the start of bytes, or of as much as must be held to learn it; a text
// length over MaxCellBytes makes the stream Bad.
std::size_t StreamDecoder::recordBytes(std::string_view bytes) {
  if (!started_) return Magic.size();
  // Records of a text: the tag, what comes before the text, its length.
  const auto withText = [&](std::size_t head) {
    if (bytes.size() < head + 4) return head + 4;
    const std::uint32_t n = get32(bytes.data() + head);
    if (n > MaxCellBytes) state_ = State::Bad;
    return head + 4 + n;
  };
  switch (bytes[0]) {
    case 'S':
    case 'E':
      return withText(1);
    case 'C':
      return withText(9);
    case 'R':
      return 9;
    default:
      return 1;  // the end, or a tag records() refuses
  }
}

std::size_t StreamDecoder::records(std::string_view bytes) {
  std::size_t at = 0;
  if (!started_) {
    if (bytes.size() < Magic.size()) {
      // A short first piece is checked as a prefix of the header, so a wrong stream fails without
      // waiting for more.
      if (Magic.substr(0, bytes.size()) != bytes) state_ = State::Bad;
      return 0;
    }
    if (bytes.substr(0, Magic.size()) != Magic) {
      state_ = State::Bad;
      return 0;
    }
    started_ = true;
    at = Magic.size();
  }
  // A text is whole when its length and its bytes are there; one longer than
  // any cell may be is refused before its bytes are waited for.
  const auto text = [&](std::size_t from, std::string_view& out) {
    if (bytes.size() - from < 4) return false;
    const std::uint32_t n = get32(bytes.data() + from);
    if (n > MaxCellBytes) {
      state_ = State::Bad;
      return false;
    }
    if (bytes.size() - from - 4 < n) return false;
    out = bytes.substr(from + 4, n);
    return true;
  };
  while (at < bytes.size()) {
    const char tag = bytes[at];
    std::string_view t;
    if (tag == 'S') {
      if (!text(at + 1, t)) return at;
      inSheet_ = true;
      at += 5 + t.size();
      if (onSheet) onSheet(std::string(t));
    } else if (tag == 'C') {
      if (bytes.size() - at < 9 || !text(at + 9, t)) return at;
      WorkbookCell cell{get32(bytes.data() + at + 1), get32(bytes.data() + at + 5), std::string()};
      // A cell before any sheet, or at a row or column past the maximum, makes the stream Bad.
      if (!inSheet_ || cell.row >= MaxRows || cell.col >= MaxColumns) {
        state_ = State::Bad;
        return at;
      }
      // Tag, row, column and length: 13 bytes before the text.
      at += 13 + t.size();
      cell.text.assign(t);
      // A callback that refuses the cell ends decoding as Bad, so later pieces are ignored.
      if (onCell && !onCell(std::move(cell))) {
        state_ = State::Bad;
        return at;
      }
    } else if (tag == 'R') {
      if (bytes.size() - at < 9) return at;
      const std::uint32_t rows = get32(bytes.data() + at + 1);
      const std::uint32_t columns = get32(bytes.data() + at + 5);
      // A span is a count, so it may equal MaxRows or MaxColumns, while a cell index must stay
      // below them.
      if (!inSheet_ || rows > MaxRows || columns > MaxColumns) {
        state_ = State::Bad;
        return at;
      }
      at += 9;
      if (onSpan) onSpan(rows, columns);
    } else if (tag == 'E') {
      if (!text(at + 1, t)) return at;
      at += 5 + t.size();
      if (onError) onError(std::string(t));
    } else if (tag == 'Z') {
      ++at;
      // The end tag must be the last byte of the bytes given; anything after it makes the stream
      // Bad.
      state_ = at == bytes.size() ? State::End : State::Bad;
      return at;
    } else {
      state_ = State::Bad;
      return at;
    }
  }
  return at;
}

bool decode(std::string_view bytes, Workbook& book) {
  // True only when the end record was reached; on false the book still holds every record decoded
  // before, each sheet normalised.
  StreamDecoder decoder;
  decoder.onSheet = [&](std::string&& name) { book.sheets.push_back({std::move(name), {}, 0, 0}); };
  decoder.onCell = [&](WorkbookCell&& cell) {
    book.sheets.back().cells.push_back(std::move(cell));
    return true;
  };
  decoder.onSpan = [&](std::uint32_t rows, std::uint32_t columns) {
    book.sheets.back().rows = rows;
    book.sheets.back().columns = columns;
  };
  decoder.onError = [&](std::string&& error) { book.error = std::move(error); };
  const bool whole = decoder.feed(bytes) == StreamDecoder::State::End;
  for (auto& sheet : book.sheets) normalise(sheet);
  return whole;
}

}  // namespace velqa::workbookwire
