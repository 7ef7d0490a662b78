#include "platform/WorkbookWire.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velqa::workbookwire {

namespace {

constexpr std::string_view Magic = "VWB1\n";

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putText(std::string& out, std::string_view text) {
  put32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  bool byte(char& c) {
    if (done()) return false;
    c = bytes_[at_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (bytes_.size() - at_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    at_ += 4;
    return true;
  }
  bool text(std::string& out) {
    std::uint32_t n = 0;
    if (!u32(n) || bytes_.size() - at_ < n) return false;
    out.assign(bytes_.substr(at_, n));
    at_ += n;
    return true;
  }
  bool skip(std::string_view prefix) {
    if (bytes_.substr(at_, prefix.size()) != prefix) return false;
    at_ += prefix.size();
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace

std::string formatNumber(double value) {
  char buf[64];
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", value);
  }
  return buf;
}

std::string formatDate(int year, int month, int day, int hour, int minute, int second) {
  char buf[64];
  if (hour == 0 && minute == 0 && second == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  }
  return buf;
}

std::string encode(const Workbook& book) {
  std::string out(Magic);
  for (const auto& sheet : book.sheets) {
    out.push_back('S');
    putText(out, sheet.name);
    for (const auto& cell : sheet.cells) {
      out.push_back('C');
      put32(out, cell.row);
      put32(out, cell.col);
      putText(out, cell.text);
    }
  }
  if (!book.error.empty()) {
    out.push_back('E');
    putText(out, book.error);
  }
  out.push_back('Z');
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

bool decode(std::string_view bytes, Workbook& book) {
  Reader in(bytes);
  bool whole = false;
  if (in.skip(Magic)) {
    for (char tag = 0; !whole && in.byte(tag);) {
      if (tag == 'S') {
        WorkbookSheet sheet;
        if (!in.text(sheet.name)) break;
        book.sheets.push_back(std::move(sheet));
      } else if (tag == 'C') {
        WorkbookCell cell;
        if (book.sheets.empty() || !in.u32(cell.row) || !in.u32(cell.col) || cell.row >= MaxRows ||
            cell.col >= MaxColumns || !in.text(cell.text))
          break;
        book.sheets.back().cells.push_back(std::move(cell));
      } else if (tag == 'E') {
        if (!in.text(book.error)) break;
      } else if (tag == 'Z') {
        whole = in.done();
        break;
      } else {
        break;
      }
    }
  }
  for (auto& sheet : book.sheets) normalise(sheet);
  return whole;
}

}  // namespace velqa::workbookwire
