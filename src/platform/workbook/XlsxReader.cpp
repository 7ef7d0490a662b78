// .xlsx through libzip (the package) and pugixml (its parts). Only what cell
// texts need is read: the workbook's sheet list and relationships, the shared
// strings, the number formats that make a number a date, and each sheet's cells.
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/workbook/WorkbookReader.h"

namespace velqa::workbookreader {

namespace {

// Ends the read with its message; what was read before stays.
class Damaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string_view localName(const char* name) {
  std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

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
    const std::string_view ref = xml.substr(i + 1, semi - i - 1);
    if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos") {
      i = semi;
      continue;
    }
    if (ref.size() < 2 || ref[0] != '#') bad();
    const bool hex = ref[1] == 'x';
    const std::string_view digits = ref.substr(hex ? 2 : 1);
    unsigned long code = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) bad();
    const bool character = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
    if (!character) bad();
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
  std::string read(const std::string& name) const {
    const zip_int64_t index = locate(name);
    if (index < 0) throw Damaged("工作簿文件已损坏（缺少 " + name + "）");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size > MaxPartBytes)
      throw Damaged(tooLarge(name));
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!file) throw Damaged("工作簿文件已损坏（无法读取 " + name + "）");
    std::string bytes;
    char buffer[65536];
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
      if (n < 0) throw Damaged("工作簿文件已损坏（无法读取 " + name + "）");
      if (n == 0) break;
      if (bytes.size() + static_cast<std::size_t>(n) > MaxPartBytes) throw Damaged(tooLarge(name));
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  // A part parsed; its bytes must stay alive as long as the document.
  pugi::xml_document parse(const std::string& name, std::string& bytes) const {
    bytes = read(name);
    checkReferences(bytes, name);
    pugi::xml_document doc;
    const auto result = doc.load_buffer_inplace(bytes.data(), bytes.size(),
                                                pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
      throw Damaged("工作簿文件已损坏（" + name + "：" + result.description() + "，位置 " +
                    std::to_string(result.offset) + "）");
    return doc;
  }

 private:
  static std::string tooLarge(const std::string& name) {
    return "工作簿中的部件过大（" + name + " 超过 " + std::to_string(MaxPartBytes >> 20) + " MB）";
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

// The text of a shared or inline string: its runs, without phonetic hints.
std::string stringItem(pugi::xml_node item) {
  std::string text;
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const auto name = localName(c.name());
    if (name == "t") text += c.text().get();
    if (name == "r") text += child(c, "t").text().get();
  }
  return text;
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

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian).
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string dateText(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466) return workbookwire::formatNumber(serial);
  long long days = static_cast<long long>(std::floor(serial));
  long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // Serials count from 1899-12-31 as day 1 and take 1900 for a leap year;
  // from day 61 on they agree with 1899-12-30 as day 0.
  long long fromEpoch;
  if (date1904)
    fromEpoch = days - 24107;  // 1904-01-01
  else
    fromEpoch = (days < 61 ? days + 1 : days) - 25569;
  int y = 0, m = 0, d = 0;
  civilFromDays(fromEpoch, y, m, d);
  return workbookwire::formatDate(y, m, d, static_cast<int>(seconds / 3600),
                                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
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

struct Context {
  const Package& package;
  std::vector<std::string> strings;
  std::vector<bool> dates;
  bool date1904 = false;
  std::size_t textBytes = 0;
};

// The text of one cell, empty for a cell that shows nothing.
std::string cellText(Context& ctx, pugi::xml_node c) {
  const std::string_view type = attribute(c, "t") ? attribute(c, "t") : "n";
  const std::string_view v = child(c, "v").text().get();
  if (type == "s") {
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
    if (ec == std::errc() && end == v.data() + v.size() && index < ctx.strings.size())
      return ctx.strings[index];
    return {};
  }
  if (type == "inlineStr") return stringItem(child(c, "is"));
  if (type == "b") return v.empty() ? std::string() : v == "0" ? "FALSE" : "TRUE";
  if (type == "n") {
    // A formula whose saved result is empty is an empty cell.
    if (v.empty()) return {};
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end != v.data() + v.size()) return std::string(v);
    const auto style = c.attribute("s").as_uint(0);
    return style < ctx.dates.size() && ctx.dates[style] ? dateText(value, ctx.date1904)
                                                        : workbookwire::formatNumber(value);
  }
  return std::string(v);  // "str" (a formula's text), "e" (an error), "d" (an ISO date)
}

void readSheet(Context& ctx, const std::string& part, Output& out) {
  std::string bytes;
  const auto doc = ctx.package.parse(part, bytes);
  std::uint32_t nextRow = 0;
  std::uint32_t spanned = 0;
  std::uint32_t columns = 0;
  bool wanted = true;
  for (pugi::xml_node rowNode = child(child(doc, "worksheet"), "sheetData").first_child(); rowNode;
       rowNode = rowNode.next_sibling()) {
    if (rowNode.type() != pugi::node_element || localName(rowNode.name()) != "row") continue;
    std::uint32_t row = nextRow;
    if (const char* r = attribute(rowNode, "r")) {
      const auto n = rowNode.attribute("r").as_ullong(0);
      if (n == 0 || n > workbookwire::MaxRows)
        throw Damaged("工作簿中的单元格位置超出范围（" + part + " 中的第 " + std::string(r).substr(0, 20) +
                      " 行）");
      row = static_cast<std::uint32_t>(n - 1);
    }
    nextRow = row + 1;
    if (!wanted) {
      // Only the span is still wanted: a row counts when it holds a cell.
      for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || localName(c.name()) != "c") continue;
        spanned = std::max(spanned, row + 1);
        // The last cell of a row gives the row's width.
        pugi::xml_node last = rowNode.last_child();
        while (last && (last.type() != pugi::node_element || localName(last.name()) != "c"))
          last = last.previous_sibling();
        std::uint32_t lastRow = row, lastCol = 0;
        if (const char* ref = attribute(last, "r")) {
          parseReference(ref, lastRow, lastCol, part);
          columns = std::max(columns, lastCol + 1);
        }
        break;
      }
      continue;
    }
    std::uint32_t nextCol = 0;
    for (pugi::xml_node c = rowNode.first_child(); c && wanted; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || localName(c.name()) != "c") continue;
      std::uint32_t cellRow = row;
      std::uint32_t col = nextCol;
      if (const char* ref = attribute(c, "r")) parseReference(ref, cellRow, col, part);
      if (col >= workbookwire::MaxColumns)
        throw Damaged("工作簿中的单元格位置超出范围（" + part + " 中第 " + std::to_string(row + 1) +
                      " 行的单元格过多）");
      nextCol = col + 1;
      std::string text = cellText(ctx, c);
      if (text.empty()) continue;
      ctx.textBytes += text.size();
      if (ctx.textBytes > MaxTextBytes) throw Damaged("工作簿的内容过多");
      spanned = std::max(spanned, cellRow + 1);
      columns = std::max(columns, col + 1);
      wanted = out.cell({cellRow, col, std::move(text)});
    }
  }
  out.span(spanned, columns);
}

std::string readPackage(zip_t* archive, Output& out) {
  const Package package(archive);
  try {
    std::string workbookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : relationships(package, ""))
      if (rel.type == "officeDocument") workbookPart = rel.target;
    const auto rels = relationships(package, workbookPart);
    Context ctx{package, {}, {}, false, 0};
    std::string stylesPart;
    for (const auto& [id, rel] : rels) {
      if (rel.type == "sharedStrings") {
        std::string bytes;
        const auto doc = package.parse(rel.target, bytes);
        eachChild(child(doc, "sst"), "si", [&](pugi::xml_node si) {
          ctx.strings.push_back(stringItem(si));
          ctx.textBytes += ctx.strings.back().size();
          if (ctx.textBytes > MaxTextBytes) throw Damaged("工作簿的内容过多");
        });
        ctx.textBytes = 0;
      }
      if (rel.type == "styles") stylesPart = rel.target;
    }
    ctx.dates = dateStyles(package, stylesPart);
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
      if (rel != rels.end() && rel->second.type == "worksheet")
        sheets.emplace_back(name ? name : "", rel->second.target);
    });
    for (const auto& [name, part] : sheets) {
      if (out.sheet(name)) readSheet(ctx, part, out);
    }
  } catch (const Damaged& e) {
    return e.what();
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

std::string readXlsxFile(const std::string& path, Output& out) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return kOpenFailed;
  return readPackage(archive, out);
}

std::string readXlsxBytes(std::string_view bytes, Output& out) {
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
  return readPackage(archive, out);
}

std::string readFile(const std::string& path, Output& out) {
  std::string ext;
  if (const auto dot = path.find_last_of("./"); dot != std::string::npos && path[dot] == '.')
    ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".xlsx" ? readXlsxFile(path, out) : readXls(path, out);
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
