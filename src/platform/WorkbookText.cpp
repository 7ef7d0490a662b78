#include "platform/WorkbookText.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace velqa {

namespace {

std::string lowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// Cells of one sheet, gathered in any order and written row by row.
class SheetCells {
 public:
  void set(long row, long col, std::string text) { cells_[{row, col}] = std::move(text); }
  void appendTo(std::string& out) const {
    long row = -1;
    long col = 0;
    for (const auto& [pos, text] : cells_) {
      if (pos.first != row) {
        if (row >= 0) out += "\r\n";
        row = pos.first;
        col = 0;
      }
      for (; col < pos.second; ++col) out += ',';
      out += text;
    }
    if (row >= 0) out += "\r\n";
  }

 private:
  std::map<std::pair<long, long>, std::string> cells_;
};

std::string dateText(int year, int month, int day, int hour, int minute, double second) {
  char buf[64];
  if (hour == 0 && minute == 0 && second == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  static_cast<int>(second));
  }
  return buf;
}

// ---- .xlsx: orcus's import interface, keeping only cell texts ----

namespace ss = orcus::spreadsheet;

class SharedStrings : public ss::iface::import_shared_strings {
 public:
  const std::string& at(std::size_t i) const {
    static const std::string none;
    return i < strings_.size() ? strings_[i] : none;
  }
  std::size_t append(std::string_view s) override {
    strings_.emplace_back(s);
    return strings_.size() - 1;
  }
  std::size_t add(std::string_view s) override {
    const auto it = index_.find(std::string(s));
    if (it != index_.end()) return it->second;
    const auto i = append(s);
    index_.emplace(strings_.back(), i);
    return i;
  }
  void set_segment_font(std::size_t) override {}
  void set_segment_bold(bool) override {}
  void set_segment_italic(bool) override {}
  void set_segment_font_name(std::string_view) override {}
  void set_segment_font_size(double) override {}
  void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t,
                              ss::color_elem_t) override {}
  void append_segment(std::string_view s) override { segments_ += s; }
  std::size_t commit_segments() override {
    const auto i = append(segments_);
    segments_.clear();
    return i;
  }

 private:
  std::deque<std::string> strings_;
  std::map<std::string, std::size_t> index_;
  std::string segments_;
};

// A formula cell shows the result the workbook saved with it.
class FormulaResult : public ss::iface::import_formula {
 public:
  explicit FormulaResult(SheetCells& cells) : cells_(cells) {}
  void set_position(ss::row_t row, ss::col_t col) override {
    row_ = row;
    col_ = col;
    text_.clear();
  }
  void set_formula(ss::formula_grammar_t, std::string_view) override {}
  void set_shared_formula_index(std::size_t) override {}
  void set_result_string(std::string_view value) override { text_ = value; }
  void set_result_value(double value) override { text_ = WorkbookText::formatNumber(value); }
  void set_result_bool(bool value) override { text_ = value ? "TRUE" : "FALSE"; }
  void set_result_empty() override { text_.clear(); }
  void commit() override {
    if (!text_.empty()) cells_.set(row_, col_, text_);
  }

 private:
  SheetCells& cells_;
  ss::row_t row_ = 0;
  ss::col_t col_ = 0;
  std::string text_;
};

class Sheet : public ss::iface::import_sheet {
 public:
  explicit Sheet(const SharedStrings& strings) : strings_(strings) {}
  SheetCells cells;

  ss::iface::import_formula* get_formula() override { return &formula_; }

  void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
    cells.set(row, col, std::string(s));
  }
  void set_string(ss::row_t row, ss::col_t col, ss::string_id_t sindex) override {
    cells.set(row, col, strings_.at(sindex));
  }
  void set_value(ss::row_t row, ss::col_t col, double value) override {
    cells.set(row, col, WorkbookText::formatNumber(value));
  }
  void set_bool(ss::row_t row, ss::col_t col, bool value) override {
    cells.set(row, col, value ? "TRUE" : "FALSE");
  }
  void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                     double second) override {
    cells.set(row, col, dateText(year, month, day, hour, minute, second));
  }
  void set_format(ss::row_t, ss::col_t, std::size_t) override {}
  void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, std::size_t) override {}
  void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
  ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

 private:
  const SharedStrings& strings_;
  FormulaResult formula_{cells};
};

// Cell references in A1 notation ("$B$3", "Sheet1!A1", "A1:C9"), which the
// reader needs for the sheet's cell positions.
class ReferenceResolver : public ss::iface::import_reference_resolver {
 public:
  ss::src_address_t resolve_address(std::string_view address) override {
    const auto bang = address.rfind('!');
    if (bang != std::string_view::npos) address.remove_prefix(bang + 1);
    ss::src_address_t a{0, 0, 0};
    long col = 0;
    long row = 0;
    bool letters = false;
    bool digits = false;
    for (const char c : address) {
      if (c == '$') continue;
      if (c >= 'A' && c <= 'Z') {
        col = col * 26 + (c - 'A' + 1), letters = true;
      } else if (c >= 'a' && c <= 'z') {
        col = col * 26 + (c - 'a' + 1), letters = true;
      } else if (c >= '0' && c <= '9') {
        row = row * 10 + (c - '0'), digits = true;
      } else {
        throw std::invalid_argument("bad cell reference");
      }
    }
    a.column = letters ? static_cast<ss::col_t>(col - 1) : 0;
    a.row = digits ? static_cast<ss::row_t>(row - 1) : 0;
    return a;
  }
  ss::src_range_t resolve_range(std::string_view range) override {
    const auto colon = range.find(':');
    ss::src_range_t r;
    r.first = resolve_address(range.substr(0, colon));
    r.last = colon == std::string_view::npos ? r.first : resolve_address(range.substr(colon + 1));
    return r;
  }
};

class Factory : public ss::iface::import_factory {
 public:
  std::vector<std::unique_ptr<Sheet>> sheets;

  ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
  ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
    return &resolver_;
  }
  ss::iface::import_sheet* append_sheet(ss::sheet_t, std::string_view name) override {
    sheets.push_back(std::make_unique<Sheet>(strings_));
    names_.emplace_back(name);
    return sheets.back().get();
  }
  ss::iface::import_sheet* get_sheet(std::string_view name) override {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) return sheets[i].get();
    }
    return nullptr;
  }
  ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
    return index >= 0 && static_cast<std::size_t>(index) < sheets.size() ? sheets[index].get() : nullptr;
  }
  void finalize() override {}

 private:
  SharedStrings strings_;
  ReferenceResolver resolver_;
  std::vector<std::string> names_;
};

}  // namespace

bool WorkbookText::isWorkbook(const std::string& path) {
  const auto ext = lowerExtension(path);
  return ext == ".xls" || ext == ".xlsx";
}

WorkbookText::Result WorkbookText::read(const std::string& path) {
  return lowerExtension(path) == ".xlsx" ? readXlsx(path) : readXls(path);
}

std::string WorkbookText::formatNumber(double value) {
  char buf[64];
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
  } else {
    std::snprintf(buf, sizeof buf, "%.15g", value);
  }
  return buf;
}

WorkbookText::Result WorkbookText::readXls(const std::string& path) {
  Result result;
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    result.error = "无法打开工作簿：" + path;
    return result;
  }
  unsigned int sheets = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  for (unsigned int s = 0; s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) {
      result.error = "无法读取工作表";
      break;
    }
    SheetCells cells;
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
        switch (v.type) {
          case FREEXL_CELL_INT:
            cells.set(r, c, std::to_string(v.value.int_value));
            break;
          case FREEXL_CELL_DOUBLE:
            cells.set(r, c, formatNumber(v.value.double_value));
            break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME:
            if (v.value.text_value) cells.set(r, c, v.value.text_value);
            break;
          default:
            break;
        }
      }
    }
    cells.appendTo(result.text);
  }
  freexl_close(handle);
  return result;
}

WorkbookText::Result WorkbookText::readXlsx(const std::string& path) {
  Result result;
  Factory factory;
  try {
    orcus::orcus_xlsx reader(&factory);
    reader.read_file(path);
  } catch (const std::exception& e) {
    result.error = std::string("无法读取工作簿：") + e.what();
  }
  for (const auto& sheet : factory.sheets) sheet->cells.appendTo(result.text);
  return result;
}

}  // namespace velqa
