#include "platform/workbook/XlsLayout.h"

#include <algorithm>
#include <cstring>

namespace velqa::workbookreader {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kLastSector = 0xFFFFFFFA;  // higher values mark free, FAT and DIFAT sectors
constexpr char kNotXls[] = "不是 .xls 文件或文件已损坏";

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t get32(const char* p) {
  return static_cast<std::uint32_t>(get16(p)) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}

struct Broken {};

// The compound file around the workbook stream: its sectors and where each
// unit of the stream lies in the file.
class Container {
 public:
  Container(std::uint64_t fileSize, const XlsLayout::ReadAt& read) : size_(fileSize), read_(read) {}

  // The workbook stream as the file offsets of its units, and its length.
  void open(std::vector<std::uint64_t>& units, std::uint32_t& unitBytes, std::uint64_t& length) {
    char header[512];
    readExactly(0, header, sizeof header);
    if (std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) throw Broken();
    const std::uint16_t shift = get16(header + 0x1E);
    if ((shift != 9 && shift != 12) || get16(header + 0x20) != 6) throw Broken();
    sectorBytes_ = 1u << shift;
    sectors_ = size_ > sectorBytes_ ? (size_ - sectorBytes_ + sectorBytes_ - 1) / sectorBytes_ : 0;
    readFat(header);
    const std::uint32_t cutoff = get32(header + 0x38);

    // The directory: the root entry (the mini stream) and the workbook's entry.
    std::string entry(128, '\0');
    std::uint32_t rootStart = kEndOfChain;
    std::uint64_t rootSize = 0;
    std::uint32_t start = kEndOfChain;
    std::uint64_t streamSize = 0;
    bool found = false;
    const auto directory = chain(get32(header + 0x30));
    for (std::size_t i = 0; i < directory.size() && !found; ++i) {
      for (std::uint32_t at = 0; at + 128 <= sectorBytes_; at += 128) {
        readExactly(offsetOf(directory[i]) + at, entry.data(), 128);
        const std::uint8_t type = static_cast<std::uint8_t>(entry[66]);
        const std::uint64_t bytes =
            shift == 9 ? get32(&entry[120]) : get32(&entry[120]) | std::uint64_t{get32(&entry[124])} << 32;
        if (type == 5 && i == 0 && at == 0) {
          rootStart = get32(&entry[116]);
          rootSize = bytes;
        } else if (type == 2 && (named(entry, "Workbook") || named(entry, "Book"))) {
          start = get32(&entry[116]);
          streamSize = bytes;
          found = true;
          break;
        }
      }
    }
    if (!found) throw Broken();
    if (streamSize >= cutoff) {
      unitBytes = sectorBytes_;
      for (const auto s : chain(start)) units.push_back(offsetOf(s));
    } else {
      // A small stream lies in the mini stream, in 64-byte units within the
      // root entry's sectors.
      const auto root = chain(rootStart);
      const auto miniFat = table(chain(get32(header + 0x3C)));
      unitBytes = 64;
      std::uint32_t s = start;
      for (std::size_t steps = 0; s != kEndOfChain; ++steps) {
        const std::uint64_t at = std::uint64_t{s} * 64;
        if (s >= miniFat.size() || steps > miniFat.size() || at + 64 > rootSize ||
            at / sectorBytes_ >= root.size())
          throw Broken();
        units.push_back(offsetOf(root[at / sectorBytes_]) + at % sectorBytes_);
        s = miniFat[s];
      }
    }
    length = std::min<std::uint64_t>(streamSize, std::uint64_t{units.size()} * unitBytes);
  }

  void readExactly(std::uint64_t offset, char* buffer, std::size_t bytes) const {
    if (offset > size_ || bytes > size_ - offset || read_(offset, buffer, bytes) != bytes) throw Broken();
  }

 private:
  static bool named(const std::string& entry, const char* name) {
    const std::size_t n = std::strlen(name);
    if (get16(&entry[64]) != 2 * (n + 1)) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t c = get16(&entry[2 * i]);
      if (c != static_cast<unsigned char>(name[i]) && c != (static_cast<unsigned char>(name[i]) ^ 0x20))
        return false;
    }
    return true;
  }

  std::uint64_t offsetOf(std::uint32_t sector) const {
    if (sector >= sectors_) throw Broken();
    return (std::uint64_t{sector} + 1) * sectorBytes_;
  }

  // The allocation table, from the sectors the header and the DIFAT chain
  // list; never more entries than the file has sectors' worth of bytes.
  void readFat(const char* header) {
    const std::uint32_t fatSectors = get32(header + 0x2C);
    if (fatSectors > sectors_) throw Broken();
    std::vector<std::uint32_t> listed;
    for (std::uint32_t i = 0; i < 109 && listed.size() < fatSectors; ++i)
      listed.push_back(get32(header + 0x4C + 4 * i));
    std::uint32_t difat = get32(header + 0x44);
    std::string sector(sectorBytes_, '\0');
    for (std::uint64_t steps = 0; listed.size() < fatSectors; ++steps) {
      if (difat >= kLastSector || steps > sectors_) throw Broken();
      readExactly(offsetOf(difat), sector.data(), sectorBytes_);
      for (std::uint32_t i = 0; i + 1 < sectorBytes_ / 4 && listed.size() < fatSectors; ++i)
        listed.push_back(get32(&sector[4 * i]));
      difat = get32(&sector[sectorBytes_ - 4]);
    }
    fat_ = table(listed);
  }

  // The 32-bit entries of the given sectors, in order.
  std::vector<std::uint32_t> table(const std::vector<std::uint32_t>& sectors) const {
    std::vector<std::uint32_t> out;
    std::string sector(sectorBytes_, '\0');
    for (const auto s : sectors) {
      readExactly(offsetOf(s), sector.data(), sectorBytes_);
      for (std::uint32_t i = 0; i < sectorBytes_ / 4; ++i) out.push_back(get32(&sector[4 * i]));
    }
    return out;
  }

  // The sectors of a chain; a chain that loops or leaves the table is broken.
  std::vector<std::uint32_t> chain(std::uint32_t start) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = start; s != kEndOfChain; s = fat_[s]) {
      if (s >= fat_.size() || s >= sectors_ || out.size() > sectors_) throw Broken();
      out.push_back(s);
    }
    return out;
  }

  const std::uint64_t size_;
  const XlsLayout::ReadAt& read_;
  std::uint32_t sectorBytes_ = 512;
  std::uint64_t sectors_ = 0;
  std::vector<std::uint32_t> fat_;
};

// The workbook stream read front to back, a unit at a time.
class Stream {
 public:
  Stream(const Container& container, std::vector<std::uint64_t> units, std::uint32_t unitBytes,
         std::uint64_t length)
      : container_(container),
        units_(std::move(units)),
        unitBytes_(unitBytes),
        length_(length),
        unit_(unitBytes, '\0') {}

  std::uint64_t length() const { return length_; }

  // Bytes of the stream at offset; false past its end.
  bool get(std::uint64_t offset, char* out, std::size_t bytes) {
    if (offset > length_ || bytes > length_ - offset) return false;
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::uint64_t index = (offset + i) / unitBytes_;
      if (index != loaded_) {
        container_.readExactly(units_[index], unit_.data(), unitBytes_);
        loaded_ = index;
      }
      out[i] = unit_[(offset + i) % unitBytes_];
    }
    return true;
  }

  // Where a byte of the stream lies in the file.
  std::uint64_t fileOffset(std::uint64_t offset) const {
    return units_[offset / unitBytes_] + offset % unitBytes_;
  }

 private:
  const Container& container_;
  std::vector<std::uint64_t> units_;
  const std::uint32_t unitBytes_;
  const std::uint64_t length_;
  std::string unit_;
  std::uint64_t loaded_ = UINT64_MAX;
};

bool cellRecord(std::uint16_t type) {
  switch (type) {
    case 0x0006:  // FORMULA
    case 0x0201:  // BLANK
    case 0x0203:  // NUMBER
    case 0x0204:  // LABEL
    case 0x0205:  // BOOLERR
    case 0x027E:  // RK
    case 0x00D6:  // RSTRING
    case 0x00FD:  // LABELSST
    case 0x00BD:  // MULRK
    case 0x00BE:  // MULBLANK
      return true;
    default:
      return false;
  }
}

}  // namespace

XlsLayout XlsLayout::scan(std::uint64_t fileSize, const ReadAt& read) {
  XlsLayout layout;
  try {
    Container container(fileSize, read);
    std::vector<std::uint64_t> units;
    std::uint32_t unitBytes = 0;
    std::uint64_t length = 0;
    container.open(units, unitBytes, length);
    Stream stream(container, std::move(units), unitBytes, length);
    int depth = 0;
    Sheet* sheet = nullptr;
    char head[4];
    char body[14];
    for (std::uint64_t at = 0; stream.get(at, head, 4);) {
      const std::uint16_t type = get16(head);
      const std::uint16_t size = get16(head + 2);
      const std::uint64_t from = at + 4;
      at = from + size;
      if (type == 0x0809) {  // BOF: a substream begins (charts may nest in a sheet)
        if (++depth == 1) sheet = &layout.sheets.emplace_back();
        continue;
      }
      if (type == 0x000A) {  // EOF
        if (depth > 0 && --depth == 0) sheet = nullptr;
        continue;
      }
      if (depth != 1 || !sheet) continue;
      if (type == 0x0200 && (size == 14 || size == 10) && stream.get(from, body, size)) {
        // BIFF8: first and last row + 1 as 32 bits; BIFF5: as 16 bits; then
        // first and last column + 1.
        const bool wide = size == 14;
        const std::uint64_t rowAt = from + (wide ? 4 : 2);
        const std::uint64_t columnAt = from + (wide ? 10 : 6);
        sheet->dimensions = true;
        sheet->declaredRows = wide ? get32(body + 4) : get16(body + 2);
        sheet->declaredColumns = get16(body + (wide ? 10 : 6));
        sheet->rowField.clear();
        sheet->columnField.clear();
        for (std::uint64_t i = 0; i < (wide ? 4u : 2u); ++i)
          sheet->rowField.push_back(stream.fileOffset(rowAt + i));
        for (std::uint64_t i = 0; i < 2; ++i) sheet->columnField.push_back(stream.fileOffset(columnAt + i));
      } else if (cellRecord(type) && size >= 4 && stream.get(from, body, 4)) {
        std::uint32_t column = get16(body + 2);
        if ((type == 0x00BD || type == 0x00BE) && size >= 6 && stream.get(from + size - 2, body + 4, 2))
          column = std::max<std::uint32_t>(column, get16(body + 4));
        sheet->rows = std::max<std::uint32_t>(sheet->rows, get16(body) + 1u);
        sheet->columns = std::max(sheet->columns, column + 1);
      }
    }
  } catch (const Broken&) {
    layout.sheets.clear();
    layout.error = kNotXls;
  }
  std::erase_if(layout.sheets, [](const Sheet& s) { return !s.dimensions && s.rows == 0; });
  return layout;
}

std::vector<std::pair<std::uint64_t, char>> XlsLayout::fitting() const {
  std::vector<std::pair<std::uint64_t, char>> bytes;
  for (const auto& sheet : sheets) {
    if (!sheet.dimensions || sheet.rows == 0 ||
        (sheet.rows == sheet.declaredRows && sheet.columns == sheet.declaredColumns))
      continue;
    for (std::size_t i = 0; i < sheet.rowField.size(); ++i)
      bytes.emplace_back(sheet.rowField[i], static_cast<char>(sheet.rows >> (8 * i)));
    for (std::size_t i = 0; i < sheet.columnField.size(); ++i)
      bytes.emplace_back(sheet.columnField[i], static_cast<char>(sheet.columns >> (8 * i)));
  }
  return bytes;
}

std::uint64_t XlsLayout::declaredCells() const {
  std::uint64_t cells = 0;
  for (const auto& sheet : sheets)
    if (sheet.dimensions)
      cells += std::uint64_t{std::max(sheet.rows, sheet.declaredRows)} *
               std::max(sheet.columns, sheet.declaredColumns);
  return cells;
}

}  // namespace velqa::workbookreader
