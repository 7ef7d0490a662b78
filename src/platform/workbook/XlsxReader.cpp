// .xlsx through libzip (the package), pugixml (the small parts) and XmlStream
// (the sheets and the shared strings, read as they are unpacked). Only what
// cell texts need is read: the workbook's sheet list and relationships, the
// shared strings, the number formats that make a number a date, and each
// sheet's cells.
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/Utf8Cut.h"
#include "platform/XmlText.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/XmlStream.h"

namespace velqa::workbookreader {

namespace {

// Ends the read with its message; what was read before stays.
class Damaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  return {};
}

// Children of one local name, whatever their namespace prefix.
template <typename F>
void eachChild(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c.name()) == name) f(c);
}

const char* attribute(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (localName(a.name()) == name) return a.value();
  return nullptr;
}

// The relationship id of a sheet ("r:id", whatever the prefix is called).
const char* relationshipId(pugi::xml_node sheet) {
  for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view n(a.name());
    if (n.size() > 3 && n.substr(n.size() - 3) == ":id") return a.value();
  }
  return nullptr;
}

// pugixml takes a character reference it cannot use as plain text or as
// bytes that are no character; the format allows only references to
// characters. One pass over the part, outside comments and CDATA sections.
void checkReferences(std::string_view xml, const std::string& part) {
  const auto bad = [&] { throw Damaged("工作簿文件已损坏（" + part + " 中有无效的字符引用）"); };
  for (std::size_t i = 0; i < xml.size(); ++i) {
    if (xml[i] == '<') {
      if (xml.substr(i, 9) == "<![CDATA[") {
        const auto end = xml.find("]]>", i + 9);
        if (end == std::string_view::npos) return;  // the parser reports it
        i = end + 2;
      } else if (xml.substr(i, 4) == "<!--") {
        const auto end = xml.find("-->", i + 4);
        if (end == std::string_view::npos) return;
        i = end + 2;
      }
      continue;
    }
    if (xml[i] != '&') continue;
    const auto semi = xml.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) bad();
    if (!referencedCharacter(xml.substr(i + 1, semi - i - 1))) bad();
    i = semi;
  }
}

class Package {
 public:
  explicit Package(zip_t* archive) : archive_(archive) {}
  ~Package() { zip_discard(archive_); }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  bool has(const std::string& name) const { return locate(name) >= 0; }

  // A part's bytes, refused when it is (or claims to be) larger than a part may be.
  // A part held whole to be read as a tree, refused as soon as it is larger
  // than such a part may be or holds more nodes than its tree may have (the
  // tree takes some 64 bytes per node and 40 per attribute whatever their
  // text). Every node begins with "<" or follows one, and every attribute
  // has "=".
  std::string read(const std::string& name) const {
    std::uint64_t stated = 0;
    const File file = open(name, MaxTreePartBytes, &stated);
    std::string bytes;
    // The size the package states, when it is within the limit, saves the
    // copies of growing; a part that gives more grows as it must.
    bytes.reserve(static_cast<std::size_t>(stated));
    char buffer[65536];
    std::uint64_t total = 0;
    std::size_t nodes = 0;
    while (const std::size_t n = next(file.get(), buffer, sizeof buffer, total, MaxTreePartBytes, name)) {
      nodes +=
          static_cast<std::size_t>(std::count(buffer, buffer + n, '<') + std::count(buffer, buffer + n, '='));
      if (nodes > MaxPartNodes)
        throw Damaged("工作簿中的部件过大（" + name + " 的元素和属性超过 " + std::to_string(MaxPartNodes) +
                      " 个，超出读取的上限）");
      bytes.append(buffer, n);
    }
    return bytes;
  }

  // A part handed to handler as it is unpacked, in pieces: memory holds one
  // piece, and limit bounds the time its reading takes.
  void stream(const std::string& name, XmlStream::Handler& handler, std::uint64_t limit) const {
    const File file = open(name, limit);
    std::uint64_t total = 0;
    XmlStream xml(
        [&](char* buffer, std::size_t size) { return next(file.get(), buffer, size, total, limit, name); },
        handler, name);
    try {
      xml.run();
    } catch (const XmlError& e) {
      throw Damaged(e.what());
    }
  }

  // A part parsed; its bytes must stay alive as long as the document.
  pugi::xml_document parse(const std::string& name, std::string& bytes) const {
    bytes = read(name);
    checkReferences(bytes, name);
    pugi::xml_document doc;
    const auto result = doc.load_buffer_inplace(bytes.data(), bytes.size(),
                                                pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (result.status == pugi::status_out_of_memory) throw Damaged("工作簿过大，内存不足（" + name + "）");
    if (!result)
      throw Damaged("工作簿文件已损坏（" + name + " 不是有效的 XML，位置 " + std::to_string(result.offset) +
                    "）");
    return doc;
  }

 private:
  using File = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

  // A part opened for reading, refused when it claims to be larger than limit.
  File open(const std::string& name, std::uint64_t limit, std::uint64_t* stated = nullptr) const {
    const zip_int64_t index = locate(name);
    if (index < 0) throw Damaged("工作簿文件已损坏（缺少 " + name + "）");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE)) {
      if (st.size > limit) throw Damaged(tooLarge(name, limit));
      if (stated) *stated = st.size;
    }
    File file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!file) throw Damaged("工作簿文件已损坏（无法读取 " + name + "）");
    return file;
  }

  // The next piece of an open part (0 at its end), refused once the part
  // has given more than limit in all, whatever it claimed.
  static std::size_t next(zip_file_t* file, char* buffer, std::size_t size, std::uint64_t& total,
                          std::uint64_t limit, const std::string& name) {
    const zip_int64_t n = zip_fread(file, buffer, size);
    if (n < 0) throw Damaged("工作簿文件已损坏（无法读取 " + name + "）");
    total += static_cast<std::uint64_t>(n);
    if (total > limit) throw Damaged(tooLarge(name, limit));
    return static_cast<std::size_t>(n);
  }

  static std::string tooLarge(const std::string& name, std::uint64_t limit) {
    return "工作簿中的部件过大（" + name + " 超过 " + std::to_string(limit >> 20) + " MB）";
  }
  zip_int64_t locate(const std::string& name) const {
    return zip_name_locate(archive_, name.c_str(), ZIP_FL_NOCASE);
  }
  zip_t* archive_;
};

// A relationship target as a part name: relative to the folder of the part
// that holds the relationship, or from the package's root when it begins with "/".
std::string resolve(const std::string& folder, std::string_view target) {
  std::string path = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = std::min(path.find('/', start), path.size());
    const std::string piece = path.substr(start, slash - start);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string folderOf(const std::string& part) {
  const auto slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relsOf(const std::string& part) {
  const auto slash = part.rfind('/');
  return folderOf(part) + "_rels/" + (slash == std::string::npos ? part : part.substr(slash + 1)) + ".rels";
}

struct Relationship {
  std::string type;  // the last segment of the type
  std::string target;
};

std::unordered_map<std::string, Relationship> relationships(const Package& package, const std::string& part) {
  std::unordered_map<std::string, Relationship> out;
  const std::string name = relsOf(part);
  if (!package.has(name)) return out;
  std::string bytes;
  const auto doc = package.parse(name, bytes);
  eachChild(child(doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
    const char* id = attribute(r, "Id");
    const char* type = attribute(r, "Type");
    const char* target = attribute(r, "Target");
    const char* mode = attribute(r, "TargetMode");
    if (!id || !target || (mode && std::string_view(mode) == "External")) return;
    std::string_view t = type ? type : "";
    if (const auto slash = t.rfind('/'); slash != std::string_view::npos) t.remove_prefix(slash + 1);
    out.try_emplace(id, Relationship{std::string(t), resolve(folderOf(part), target)});
  });
  return out;
}

// Built-in number formats that show dates and times.
bool builtInDate(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// A format code shows a date when it has a date or time letter outside quotes,
// brackets (colours, conditions) and escaped characters.
bool dateFormatCode(std::string_view code) {
  bool quoted = false;
  int bracket = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\\' || c == '_' || c == '*') {
      ++i;
      continue;
    }
    if (c == '[') ++bracket;
    if (c == ']' && bracket > 0) --bracket;
    if (bracket > 0) continue;
    const char l = static_cast<char>(c | 0x20);
    if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') return true;
  }
  return false;
}

// The date styles: index of a cell format -> whether it shows a date.
std::vector<bool> dateStyles(const Package& package, const std::string& part) {
  std::vector<bool> dates;
  if (part.empty() || !package.has(part)) return dates;
  std::string bytes;
  const auto doc = package.parse(part, bytes);
  const pugi::xml_node sheet = child(doc, "styleSheet");
  std::unordered_map<int, bool> custom;
  eachChild(child(sheet, "numFmts"), "numFmt", [&](pugi::xml_node f) {
    const char* code = attribute(f, "formatCode");
    custom[f.attribute("numFmtId").as_int(-1)] = code && dateFormatCode(code);
  });
  eachChild(child(sheet, "cellXfs"), "xf", [&](pugi::xml_node xf) {
    const int id = xf.attribute("numFmtId").as_int(0);
    const auto it = custom.find(id);
    dates.push_back(it != custom.end() ? it->second : builtInDate(id));
  });
  return dates;
}

// "B12" -> column 1, row 11. Refuses references beyond the format's limits.
void parseReference(std::string_view ref, std::uint32_t& row, std::uint32_t& col, const std::string& part) {
  std::size_t i = 0;
  std::uint64_t c = 0;
  std::uint64_t r = 0;
  const auto outOfRange = [&] {
    throw Damaged("工作簿中的单元格位置超出范围（" + part + " 中的 " + std::string(ref.substr(0, 20)) + "）");
  };
  for (; i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z')); ++i) {
    c = c * 26 + static_cast<std::uint64_t>((ref[i] | 0x20) - 'a' + 1);
    if (c > workbookwire::MaxColumns) outOfRange();
  }
  const std::size_t letters = i;
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
    r = r * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    if (r > workbookwire::MaxRows) outOfRange();
  }
  if (letters == 0 || i == letters || i != ref.size() || c == 0 || r == 0)
    throw Damaged("工作簿文件已损坏（" + part + " 中的单元格位置 " + std::string(ref.substr(0, 20)) +
                  " 无效）");
  row = static_cast<std::uint32_t>(r - 1);
  col = static_cast<std::uint32_t>(c - 1);
}

// The same, false for a reference that is not one.
bool reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  try {
    parseReference(ref, row, col, {});
  } catch (const Damaged&) {
    return false;
  }
  return true;
}

// Ends the reading of a part once what is wanted of it has been read.
struct Enough {};

// The shared strings: sst > si > (t | r > t), without phonetic hints, read
// as the part is unpacked into one buffer (a part of a million strings is
// never held as a tree). Read whole before the cells that use them, or, when
// only a sheet's first rows are wanted, only as far as those rows refer.
class SharedStrings final : public XmlStream::Handler {
 public:
  SharedStrings(const Package& package, std::string part) : package_(package), part_(std::move(part)) {}

  void readAll() { readUpTo(SIZE_MAX); }

  // The string of an index, reading further into the part when it was read
  // only in part; nothing past its last string.
  std::optional<std::string_view> at(std::size_t index) {
    if (index >= ends_.size() && !whole_) readUpTo(std::max({index, 2 * ends_.size(), std::size_t{4095}}));
    if (index >= ends_.size()) return std::nullopt;
    const std::uint32_t from = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(pool_).substr(from, ends_[index] - from);
  }

  void start(std::string_view name, const std::vector<XmlStream::Attribute>&) override {
    const Place parent = places_.empty() ? Place::Outside : places_.back();
    Place place = Place::Other;
    if (parent == Place::Outside && name == "sst") place = Place::Table;
    if (parent == Place::Table && name == "si") place = Place::Item;
    if (parent == Place::Item && name == "t") place = Place::Text;
    if (parent == Place::Item && name == "r") place = Place::Run, runText_ = false;
    if (parent == Place::Run && name == "t" && !runText_) place = Place::Text, runText_ = true;
    places_.push_back(place);
    textWanted = place == Place::Text;
  }

  void end() override {
    const Place place = places_.back();
    places_.pop_back();
    textWanted = !places_.empty() && places_.back() == Place::Text;
    if (place != Place::Item) return;
    ends_.push_back(static_cast<std::uint32_t>(pool_.size()));
    if (ends_.size() > last_) throw Enough();
  }

  void text(std::string_view piece) override {
    if (pool_.size() + piece.size() > MaxTextBytes) throw Damaged("工作簿的内容过多");
    pool_.append(piece);
  }

 private:
  enum class Place : std::uint8_t { Outside, Table, Item, Run, Text, Other };

  // Reads the part from its start up to string `last` (from 0) or its end.
  void readUpTo(std::size_t last) {
    pool_.clear();
    ends_.clear();
    places_.clear();
    last_ = last;
    whole_ = true;
    if (part_.empty() || !package_.has(part_)) return;
    try {
      package_.stream(part_, *this, MaxPartBytes);
    } catch (const Enough&) {
      whole_ = false;
    }
  }

  const Package& package_;
  std::string part_;
  std::string pool_;                 // the strings back to back (at most MaxTextBytes)
  std::vector<std::uint32_t> ends_;  // where each ends in pool_
  std::vector<Place> places_;
  std::size_t last_ = SIZE_MAX;
  bool whole_ = false;  // the part was read to its end
  bool runText_ = false;
};

struct Context {
  const Package& package;
  SharedStrings& strings;
  std::vector<bool> dates;
  bool date1904 = false;
  std::size_t textBytes = 0;
};

// The text of one cell, empty for a cell that shows nothing. type is null
// when the cell names none; inlineText is the text of its inline string.
std::string cellText(Context& ctx, const std::string* type, std::string_view v, std::string& inlineText,
                     std::uint64_t style) {
  const std::string_view t = type ? std::string_view(*type) : "n";
  if (t == "s") {
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
    if (ec != std::errc() || end != v.data() + v.size()) return {};
    return std::string(ctx.strings.at(index).value_or(std::string_view()));
  }
  if (t == "inlineStr") return std::move(inlineText);
  if (t == "b") return v.empty() ? std::string() : v == "0" ? "FALSE" : "TRUE";
  if (t == "n") {
    // A formula whose saved result is empty is an empty cell.
    if (v.empty()) return {};
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end != v.data() + v.size()) return std::string(v);
    return style < ctx.dates.size() && ctx.dates[style] ? dateText(value, ctx.date1904)
                                                        : workbookwire::formatNumber(value);
  }
  return std::string(v);  // "str" (a formula's text), "e" (an error), "d" (an ISO date)
}

// A number attribute as the sheet writes it; what is no number reads as 0,
// one too large for 64 bits as the largest.
std::uint64_t number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc::result_out_of_range ? UINT64_MAX : n;
}

// One sheet part, cell by cell as it is unpacked: worksheet > sheetData >
// row > c > v | is > (t | r > t). Each cell goes out when its element ends,
// so the program stores the first rows while later ones are still unpacked.
// Of the first `rows` rows that hold a cell the cells go out; after them
// only the span is wanted, which a sheet that states its size
// (worksheet > dimension) gives at once, so its reading stops there.
class SheetReader final : public XmlStream::Handler {
 public:
  SheetReader(Context& ctx, const std::string& part, Output& out, std::uint32_t rows)
      : ctx_(ctx), part_(part), out_(out), rowsWanted_(rows) {}

  void start(std::string_view name, const std::vector<XmlStream::Attribute>& attributes) override {
    const Place parent = places_.empty() ? Place::Outside : places_.back();
    Place place = Place::Other;
    switch (parent) {
      case Place::Outside:
        if (name == "worksheet" && !worksheet_) place = Place::Worksheet, worksheet_ = true;
        break;
      case Place::Worksheet:
        if (name == "sheetData" && !sheetData_) place = Place::SheetData, sheetData_ = true;
        if (name == "dimension" && !sheetData_) readDimension(attributes);
        break;
      case Place::SheetData:
        if (name == "row") place = Place::Row, beginRow(attributes);
        break;
      case Place::Row:
        if (name == "c") place = Place::Cell, beginCell(attributes);
        break;
      case Place::Cell:
        if (mode_ == Mode::Cells && name == "v" && !value_) place = Place::Value, value_ = true;
        if (mode_ == Mode::Cells && name == "is" && !inline_) place = Place::Inline, inline_ = true;
        break;
      case Place::Inline:
        if (name == "t") place = Place::Text;
        if (name == "r") place = Place::Run, runText_ = false;
        break;
      case Place::Run:
        if (name == "t" && !runText_) place = Place::Text, runText_ = true;
        break;
      default:
        break;
    }
    places_.push_back(place);
    textWanted = place == Place::Value || place == Place::Text;
  }

  void end() override {
    const Place place = places_.back();
    places_.pop_back();
    if (place == Place::Cell) endCell();
    if (place == Place::Row) endRow();
    textWanted = !places_.empty() && (places_.back() == Place::Value || places_.back() == Place::Text);
  }

  void text(std::string_view piece) override {
    std::string& into = places_.back() == Place::Value ? v_ : inlineText_;
    if (v_.size() + inlineText_.size() + piece.size() > workbookwire::MaxCellBytes) tooLong();
    if (ctx_.textBytes + v_.size() + inlineText_.size() + piece.size() > MaxTextBytes)
      throw Damaged("工作簿的内容过多");
    into.append(piece);
  }

  // Reads the part and gives the span: as far as its cells reach or as the
  // sheet says it reaches, whichever is farther.
  void read() {
    try {
      ctx_.package.stream(part_, *this, MaxSheetPartBytes);
    } catch (const Enough&) {
    }
    out_.span(std::max(spanned_, dimensionRows_), std::max(columns_, dimensionColumns_));
  }

 private:
  enum class Place : std::uint8_t {
    Outside,
    Worksheet,
    SheetData,
    Row,
    Cell,
    Value,
    Inline,
    Run,
    Text,
    Other
  };
  // Cells: each cell is read; Span: the cells are no longer wanted, only the
  // rows and columns the sheet spans.
  enum class Mode : std::uint8_t { Cells, Span };

  static const std::string_view* find(const std::vector<XmlStream::Attribute>& attributes,
                                      std::string_view name) {
    for (const auto& a : attributes)
      if (a.name == name) return &a.value;
    return nullptr;
  }

  [[noreturn]] void tooLong() const {
    throw Damaged("工作簿中有单元格的内容过长（" + part_ + " 中第 " + std::to_string(cellRow_ + 1) +
                  " 行，超过 " + std::to_string(workbookwire::MaxCellBytes >> 20) + " MB）");
  }

  // "A1:D1000000" (or "A1" for one cell): the rows and columns the sheet
  // says it spans. One that cannot be read is passed over: the sheet is then
  // read to its end for its span.
  void readDimension(const std::vector<XmlStream::Attribute>& attributes) {
    const auto* ref = find(attributes, "ref");
    if (!ref) return;
    std::string_view last = *ref;
    if (const auto colon = last.rfind(':'); colon != std::string_view::npos) last.remove_prefix(colon + 1);
    std::uint32_t row = 0, col = 0;
    if (!reference(last, row, col)) return;
    dimensionRows_ = row + 1;
    dimensionColumns_ = col + 1;
    dimension_ = true;
  }

  void beginRow(const std::vector<XmlStream::Attribute>& attributes) {
    row_ = nextRow_;
    if (const auto* r = find(attributes, "r")) {
      const auto n = number(*r);
      if (n == 0 || n > workbookwire::MaxRows)
        throw Damaged("工作簿中的单元格位置超出范围（" + part_ + " 中的第 " + std::string(r->substr(0, 20)) +
                      " 行）");
      row_ = static_cast<std::uint32_t>(n - 1);
    }
    nextRow_ = row_ + 1;
    nextCol_ = 0;
    rowCells_ = 0;
    rowHasCell_ = false;
    lastRef_.reset();
  }

  void endRow() {
    // Past the wanted cells, the last cell of a row gives the row's width.
    if (mode_ == Mode::Span && lastRef_) {
      std::uint32_t lastRow = row_, lastCol = 0;
      parseReference(*lastRef_, lastRow, lastCol, part_);
      columns_ = std::max(columns_, lastCol + 1);
    }
  }

  void beginCell(const std::vector<XmlStream::Attribute>& attributes) {
    // A row has no more places than the format has columns; one that gives
    // more (the same place again and again) is damaged, and would cost the
    // program a cell for each.
    if (++rowCells_ > workbookwire::MaxColumns)
      throw Damaged("工作簿文件已损坏（" + part_ + " 中第 " + std::to_string(row_ + 1) + " 行的单元格多于 " +
                    std::to_string(workbookwire::MaxColumns) + " 个）");
    const auto* ref = find(attributes, "r");
    if (mode_ == Mode::Span) {
      // A row counts when it holds a cell.
      if (!rowHasCell_) spanned_ = std::max(spanned_, row_ + 1);
      rowHasCell_ = true;
      if (ref)
        lastRef_ = std::string(*ref);
      else
        lastRef_.reset();
      return;
    }
    cellRow_ = row_;
    col_ = nextCol_;
    if (ref) parseReference(*ref, cellRow_, col_, part_);
    if (col_ >= workbookwire::MaxColumns)
      throw Damaged("工作簿中的单元格位置超出范围（" + part_ + " 中第 " + std::to_string(row_ + 1) +
                    " 行的单元格过多）");
    nextCol_ = col_ + 1;
    const auto* type = find(attributes, "t");
    hasType_ = type != nullptr;
    if (type) type_.assign(*type);
    const auto* style = find(attributes, "s");
    style_ = style ? number(*style) : 0;
    v_.clear();
    inlineText_.clear();
    value_ = inline_ = false;
  }

  void endCell() {
    if (mode_ != Mode::Cells) return;
    std::string text = cellText(ctx_, hasType_ ? &type_ : nullptr, v_, inlineText_, style_);
    if (text.empty()) return;
    if (text.size() > workbookwire::MaxCellBytes) tooLong();
    if (taken_ == 0 || cellRow_ != lastTaken_) {
      if (taken_ == rowsWanted_) return stopTaking();
      ++taken_;
      lastTaken_ = cellRow_;
    }
    ctx_.textBytes += text.size();
    if (ctx_.textBytes > MaxTextBytes) throw Damaged("工作簿的内容过多");
    spanned_ = std::max(spanned_, cellRow_ + 1);
    columns_ = std::max(columns_, col_ + 1);
    if (!out_.cell({cellRow_, col_, std::move(text)})) stopTaking();
  }

  // No more cells are wanted (the cell just read counts for the span only):
  // a sheet that stated its size is read no further, another only for its
  // span. A stated size smaller than the rows read so far show is no size:
  // the sheet is read on for its span.
  void stopTaking() {
    spanned_ = std::max(spanned_, cellRow_ + 1);
    columns_ = std::max(columns_, col_ + 1);
    if (dimension_ && dimensionRows_ >= spanned_ && dimensionColumns_ >= columns_) throw Enough();
    mode_ = Mode::Span;
    rowHasCell_ = true;
    lastRef_.reset();
  }

  Context& ctx_;
  const std::string& part_;
  Output& out_;
  const std::uint32_t rowsWanted_;
  std::vector<Place> places_;
  bool worksheet_ = false, sheetData_ = false;
  Mode mode_ = Mode::Cells;
  std::uint32_t nextRow_ = 0, row_ = 0, nextCol_ = 0;
  std::uint32_t spanned_ = 0, columns_ = 0;
  bool dimension_ = false;
  std::uint32_t dimensionRows_ = 0, dimensionColumns_ = 0;
  std::uint32_t taken_ = 0, lastTaken_ = 0;  // rows holding a cell given so far, and the last
  std::uint32_t rowCells_ = 0;               // cells of the current row
  bool rowHasCell_ = false;
  std::optional<std::string> lastRef_;
  std::uint32_t cellRow_ = 0, col_ = 0;
  bool hasType_ = false;
  std::string type_;
  std::uint64_t style_ = 0;
  std::string v_, inlineText_;
  bool value_ = false, inline_ = false, runText_ = false;
};

constexpr std::size_t kMessageBytes = 1024;

std::string readPackage(zip_t* archive, Output& out, std::uint32_t rows) {
  const Package package(archive);
  try {
    std::string workbookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : relationships(package, ""))
      if (rel.type == "officeDocument") workbookPart = rel.target;
    const auto rels = relationships(package, workbookPart);
    std::string stringsPart, stylesPart;
    for (const auto& [id, rel] : rels) {
      if (rel.type == "sharedStrings") stringsPart = rel.target;
      if (rel.type == "styles") stylesPart = rel.target;
    }
    SharedStrings strings(package, stringsPart);
    // The first rows of a sheet mostly refer to the first strings.
    if (rows == AllRows) strings.readAll();
    Context ctx{package, strings, dateStyles(package, stylesPart), false, 0};
    std::string bytes;
    const auto doc = package.parse(workbookPart, bytes);
    const pugi::xml_node workbook = child(doc, "workbook");
    const char* d1904 = attribute(child(workbook, "workbookPr"), "date1904");
    ctx.date1904 = d1904 && (std::string_view(d1904) == "1" || std::string_view(d1904) == "true");
    std::vector<std::pair<std::string, std::string>> sheets;  // name, part
    eachChild(child(workbook, "sheets"), "sheet", [&](pugi::xml_node s) {
      const char* name = attribute(s, "name");
      const char* id = relationshipId(s);
      const auto rel = id ? rels.find(id) : rels.end();
      if (rel == rels.end() || rel->second.type != "worksheet") return;
      const std::string_view whole = name ? name : "";
      sheets.emplace_back(std::string(whole.substr(0, utf8Cut(whole, workbookwire::MaxSheetNameBytes))),
                          rel->second.target);
    });
    for (auto& [name, part] : sheets)
      if (out.sheet(name)) SheetReader(ctx, part, out, rows).read();
  } catch (const Damaged& e) {
    // A message names a part, whose name the file chose: it is kept short.
    std::string message = e.what();
    if (message.size() > kMessageBytes)
      message.replace(utf8Cut(message, kMessageBytes), std::string::npos, "…）");
    return message;
  } catch (const std::bad_alloc&) {
    return "工作簿过大，内存不足";
  }
  return {};
}

constexpr char kOpenFailed[] = "无法打开工作簿（不是 .xlsx 文件或文件已损坏）";

// Collects what a reader gives into a book.
class BookOutput final : public Output {
 public:
  explicit BookOutput(Workbook& book) : book_(book) {}
  bool sheet(const std::string& name) override {
    book_.sheets.push_back({name, {}, 0, 0});
    return true;
  }
  bool cell(WorkbookCell&& cell) override {
    book_.sheets.back().cells.push_back(std::move(cell));
    return true;
  }
  void span(std::uint32_t rows, std::uint32_t columns) override {
    book_.sheets.back().rows = rows;
    book_.sheets.back().columns = columns;
  }

 private:
  Workbook& book_;
};

}  // namespace

std::string readXlsxFile(const std::string& path, Output& out, std::uint32_t rows) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return kOpenFailed;
  return readPackage(archive, out, rows);
}

std::string readXlsxBytes(std::string_view bytes, Output& out, std::uint32_t rows) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_error_fini(&error);
  if (!source) return kOpenFailed;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);
    return kOpenFailed;
  }
  return readPackage(archive, out, rows);
}

std::string readFile(const std::string& path, Output& out, std::uint32_t rows) {
  std::string ext;
  if (const auto dot = path.find_last_of("./"); dot != std::string::npos && path[dot] == '.')
    ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".xlsx" ? readXlsxFile(path, out, rows) : readXls(path, out, rows);
}

Workbook readFile(const std::string& path) {
  Workbook book;
  BookOutput out(book);
  book.error = readFile(path, out);
  for (auto& sheet : book.sheets) workbookwire::normalise(sheet);
  return book;
}

Workbook readXlsxBytes(std::string_view bytes) {
  Workbook book;
  BookOutput out(book);
  book.error = readXlsxBytes(bytes, out);
  for (auto& sheet : book.sheets) workbookwire::normalise(sheet);
  return book;
}

}  // namespace velqa::workbookreader
