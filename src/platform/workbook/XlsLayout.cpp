#include "platform/workbook/XlsLayout.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace velqa::workbookreader {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kUnused = 0xFFFFFFFF;
constexpr char kNotXls[] = "不是 .xls 文件或文件已损坏";
constexpr char kTooManySubstreams[] = "工作簿的子流过多，无法读取";
// The library finds each substream's sheet by trying every sheet named so
// far: past this many tries in all its time is out of proportion to the file.
constexpr std::uint64_t kMaxSheetLookups = 50'000'000;

std::uint16_t get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
std::uint32_t get32(const char* p) {
  return static_cast<std::uint32_t>(get16(p)) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}

struct Broken {
  const char* why = kNotXls;
};

// Reads the file, keeping each range read: those are what the library
// reads too, and all a copy of the file needs to hold.
class Reader {
 public:
  Reader(std::uint64_t size, const XlsLayout::ReadAt& read,
         std::vector<std::pair<std::uint64_t, std::uint64_t>>& held)
      : size_(size), read_(read), held_(held) {}

  std::uint64_t size() const { return size_; }

  void readExactly(std::uint64_t offset, char* buffer, std::size_t bytes) {
    if (offset > size_ || bytes > size_ - offset || read_(offset, buffer, bytes) != bytes) throw Broken();
    const std::uint64_t end = offset + bytes;
    if (!held_.empty() && offset <= held_.back().second && end >= held_.back().first) {
      held_.back() = {std::min(offset, held_.back().first), std::max(end, held_.back().second)};
    } else {
      held_.emplace_back(offset, end);
    }
  }

 private:
  const std::uint64_t size_;
  const XlsLayout::ReadAt& read_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>>& held_;
};

// The name of a directory entry as the library compares it: as many UTF-16
// units as the entry's name length says, up to the first zero, exactly.
bool named(const char* entry, const char* name) {
  const std::size_t units = get16(entry + 64);
  const std::size_t n = std::strlen(name);
  if (units % 2 != 0 || units / 2 < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (get16(entry + 2 * i) != static_cast<unsigned char>(name[i])) return false;
  return units / 2 == n || get16(entry + 2 * n) == 0;
}

// The compound file around the workbook stream, as the library reads it.
class Container {
 public:
  // Where the library finds the workbook: a chain of sectors, and the bytes
  // it reads from the chain's start.
  struct Place {
    std::vector<std::uint32_t> sectors;  // its first sectors (the rest follow the table)
    std::uint64_t length = 0;
    bool chained = false;  // further sectors are found in the allocation table
  };

  explicit Container(Reader& reader) : reader_(reader) {}

  std::uint32_t sectorBytes() const { return sectorBytes_; }
  std::uint64_t sectorCount() const { return sectors_; }

  Place open() {
    char header[512];
    reader_.readExactly(0, header, sizeof header);
    if (std::memcmp(header, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0) throw Broken();
    const std::uint16_t shift = get16(header + 0x1E);
    if (shift != 9 && shift != 12) throw Broken();
    sectorBytes_ = 1u << shift;
    // The library reads whole sectors only, and finds a sector's place in
    // 32 bits.
    sectors_ =
        std::min<std::uint64_t>(reader_.size() / sectorBytes_, (std::uint64_t{1} << 32) / sectorBytes_);
    sectors_ = sectors_ > 0 ? sectors_ - 1 : 0;
    for (int i = 0; i < 109; ++i)
      if (const std::uint32_t s = get32(header + 0x4C + 4 * i); s != kUnused) fatSectors_.push_back(s);
    difatNext_ = get32(header + 0x44);
    difatLeft_ = get32(header + 0x48);

    // Only the directory's first sector is searched; the last root entry
    // before the workbook gives the mini stream.
    std::string directory(sectorBytes_, '\0');
    reader_.readExactly(offsetOf(get32(header + 0x30)), directory.data(), sectorBytes_);
    bool root = false;
    std::uint32_t rootStart = 0, rootBytes = 0, start = 0, bytes = 0;
    bool found = false;
    for (std::uint32_t at = 0; at + 128 <= sectorBytes_ && !found; at += 128) {
      const char* entry = &directory[at];
      if (named(entry, "Root Entry")) {
        root = true;
        rootStart = get32(entry + 116);
        rootBytes = get32(entry + 120);
      }
      if (named(entry, "Workbook") || named(entry, "Book")) {
        found = true;
        start = get32(entry + 116);
        bytes = get32(entry + 120);
      }
    }
    if (!found) throw Broken();

    Place place;
    const std::uint32_t cutoff = get32(header + 0x40) > 0 ? get32(header + 0x38) : 0;
    if (bytes > cutoff) {
      place.sectors.push_back(start);
      place.length = bytes;
      place.chained = true;
      return place;
    }
    // A small stream is read from the start of the mini stream, which is
    // read whole: its chain must end where its length does.
    if (!root || bytes > rootBytes) throw Broken();
    std::uint64_t read = 0;
    const std::uint64_t wanted = (std::uint64_t{bytes} + sectorBytes_ - 1) / sectorBytes_;
    for (std::uint32_t s = rootStart;;) {
      offsetOf(s);
      if (place.sectors.size() < wanted) place.sectors.push_back(s);
      read += sectorBytes_;
      const std::uint32_t n = next(s);
      if (n == kEndOfChain) break;
      if (read >= rootBytes) throw Broken();
      s = n;
    }
    if (read < rootBytes) throw Broken();
    place.length = bytes;
    return place;
  }

  std::uint64_t offsetOf(std::uint32_t sector) const {
    if (sector >= sectors_) throw Broken();
    return (std::uint64_t{sector} + 1) * sectorBytes_;
  }

  // The sector after this one, from the allocation table as the library
  // lays it out: the sectors the header lists (less the unused), then those
  // the DIFAT chain lists. Only the table's sectors that are asked for are
  // read.
  std::uint32_t next(std::uint32_t sector) {
    const std::uint32_t perSector = sectorBytes_ / 4;
    const std::size_t index = sector / perSector;
    while (fatSectors_.size() <= index) moreFatSectors();
    auto found = loaded_.find(index);
    if (found == loaded_.end()) {
      std::string bytes(sectorBytes_, '\0');
      reader_.readExactly(offsetOf(fatSectors_[index]), bytes.data(), sectorBytes_);
      std::vector<std::uint32_t> entries(perSector);
      for (std::uint32_t i = 0; i < perSector; ++i) entries[i] = get32(&bytes[4 * i]);
      found = loaded_.emplace(index, std::move(entries)).first;
    }
    return found->second[sector % perSector];
  }

 private:
  void moreFatSectors() {
    if (difatLeft_ == 0 || ++difatRead_ > sectors_) throw Broken();
    std::string bytes(sectorBytes_, '\0');
    reader_.readExactly(offsetOf(difatNext_), bytes.data(), sectorBytes_);
    --difatLeft_;
    const std::uint32_t perSector = sectorBytes_ / 4;
    for (std::uint32_t i = 0; i < perSector; ++i) {
      const std::uint32_t s = get32(&bytes[4 * i]);
      if (s == kEndOfChain) {
        difatLeft_ = 0;
        return;
      }
      if (i + 1 == perSector) {
        difatNext_ = s;
      } else if (s != kUnused) {
        fatSectors_.push_back(s);
      }
    }
  }

  Reader& reader_;
  std::uint32_t sectorBytes_ = 512;
  std::uint64_t sectors_ = 0;
  std::vector<std::uint32_t> fatSectors_;
  std::uint32_t difatNext_ = kEndOfChain;
  std::uint32_t difatLeft_ = 0;
  std::uint64_t difatRead_ = 0;
  std::unordered_map<std::size_t, std::vector<std::uint32_t>> loaded_;
};

// The workbook stream read front to back, a sector at a time, its chain
// followed only as far as it is read.
class Stream {
 public:
  Stream(Container& container, Reader& reader, Container::Place place)
      : container_(container),
        reader_(reader),
        place_(std::move(place)),
        sector_(container.sectorBytes(), '\0') {}

  std::uint64_t length() const { return place_.length; }
  bool chained() const { return place_.chained; }
  std::vector<std::uint32_t>& sectors() { return place_.sectors; }

  // Bytes of the stream at offset; false past its end.
  bool get(std::uint64_t offset, char* out, std::size_t bytes) {
    const std::uint32_t unit = container_.sectorBytes();
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::uint64_t at = offset + i;
      if (at >= place_.length || !load(at / unit)) return false;
      out[i] = sector_[at % unit];
    }
    return true;
  }

 private:
  bool load(std::uint64_t index) {
    if (index == loaded_) return true;
    while (place_.sectors.size() <= index) {
      if (!place_.chained) return false;
      const std::uint32_t n = container_.next(place_.sectors.back());
      if (n == kEndOfChain) {
        place_.length =
            std::min<std::uint64_t>(place_.length, place_.sectors.size() * container_.sectorBytes());
        return false;
      }
      // Longer than the file has sectors: the chain loops.
      if (place_.sectors.size() >= container_.sectorCount()) throw Broken();
      place_.sectors.push_back(n);
    }
    reader_.readExactly(container_.offsetOf(place_.sectors[index]), sector_.data(), sector_.size());
    loaded_ = index;
    return true;
  }

  Container& container_;
  Reader& reader_;
  Container::Place place_;
  std::string sector_;
  std::uint64_t loaded_ = UINT64_MAX;
};

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kSheet = 0x0085;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;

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
    case kMulRk:
    case kMulBlank:
      return true;
    default:
      return false;
  }
}

}  // namespace

XlsLayout XlsLayout::scan(std::uint64_t fileSize, const ReadAt& read) {
  XlsLayout layout;
  try {
    Reader reader(fileSize, read, layout.held_);
    Container container(reader);
    Stream stream(container, reader, container.open());
    layout.sectorBytes_ = container.sectorBytes();

    // The library keeps a record's bytes in one buffer: a record shorter
    // than the fields it reads gives them from the records before it.
    char recent[16] = {};
    bool started = false;
    bool inside = false;    // between a substream's BOF and its EOF
    bool honoured = false;  // the substream is one of the library's sheets
    bool wide = true;       // BIFF8 rather than BIFF5
    bool anyDimensions = false;
    bool dimensions = false;  // a DIMENSIONS record opened the present stretch
    Fit fit{};
    std::uint16_t fitSize = 0;  // the size of the DIMENSIONS record
    std::uint32_t statedRows = 0, statedColumns = 0;
    std::uint32_t rows = 0, columns = 0;  // what the cells of the present stretch span
    std::unordered_set<std::uint32_t> sheetOffsets;
    std::uint64_t lookups = 0;

    // A DIMENSIONS record's cells end at the next one or at the substream's
    // end; the library sets aside what it states, and checks each cell
    // after it against it.
    const auto closeStretch = [&] {
      if (!dimensions) return;
      dimensions = false;
      layout.cells_ += std::uint64_t{rows} * columns;
      if (rows == statedRows && columns == statedColumns) return;
      const std::uint64_t rowField = fit.at + (wide ? 4 : 2);
      const std::uint64_t columnField = fit.at + (wide ? 10 : 6);
      // A field the record is too short to hold cannot be fitted.
      if (columns > 0xFFFF || (!wide && rows > 0xFFFF) || rowField + (wide ? 4 : 2) > fit.at + fitSize ||
          columnField + 2 > fit.at + fitSize)
        throw Broken();
      fit.rows = rows;
      fit.columns = static_cast<std::uint16_t>(columns);
      fit.wide = wide;
      layout.fits_.push_back(fit);
    };
    const auto closeSubstream = [&] {
      closeStretch();
      // A sheet without DIMENSIONS gets what its cells span from the library.
      if (honoured && !anyDimensions)
        layout.cells_ += std::uint64_t{std::max(rows, 1u)} * std::max(columns, 1u);
      inside = honoured = anyDimensions = false;
      rows = columns = 0;
    };

    char head[4];
    for (std::uint64_t at = 0; stream.get(at, head, 4);) {
      const std::uint16_t type = get16(head);
      const std::uint16_t size = get16(head + 2);
      const std::uint64_t record = at;
      const std::uint64_t from = at + 4;
      at = from + size;
      // In a stream of its own a record of type and size zero ends it.
      if (type == 0 && size == 0 && stream.chained()) break;
      {
        char body[16];
        const std::size_t n = std::min<std::size_t>(size, sizeof body);
        if (!stream.get(from, body, n)) break;
        std::memcpy(recent, body, n);
      }
      if (type == kContinue) continue;
      if (!started) {
        // The first record must be a BOF of BIFF5 or BIFF8.
        const std::uint16_t version = get16(recent);
        if (type != kBof || (version != 0x0500 && version != 0x0600)) throw Broken();
        started = inside = true;
        wide = version == 0x0600;
        continue;
      }
      if (!inside) {
        // After an EOF only a BOF may come: it begins the substream of the
        // sheet whose SHEET record names where it begins. A BOF within a
        // substream begins nothing.
        if (type != kBof) continue;
        inside = true;
        lookups += sheetOffsets.size();
        if (lookups > kMaxSheetLookups) throw Broken{kTooManySubstreams};
        honoured = record <= UINT32_MAX && sheetOffsets.contains(static_cast<std::uint32_t>(record));
        continue;
      }
      if (type == kEof) {
        closeSubstream();
        continue;
      }
      if (type == kSheet) {
        sheetOffsets.insert(get32(recent));
        continue;
      }
      if (!honoured) continue;
      if (type == kDimensions) {
        closeStretch();
        dimensions = anyDimensions = true;
        rows = columns = 0;
        fit = {from, 0, 0, wide};
        fitSize = size;
        statedRows = wide ? get32(recent + 4) : get16(recent + 2);
        statedColumns = get16(recent + (wide ? 10 : 6));
      } else if (cellRecord(type)) {
        std::uint32_t last = get16(recent + 2);
        if ((type == kMulRk || type == kMulBlank) && size >= 6) {
          char field[2];
          if (stream.get(from + size - 2, field, 2)) last = std::max<std::uint32_t>(last, get16(field));
          // The library takes as many cells as the record has room for.
          if (type == kMulRk && size > 10)
            last = std::max<std::uint32_t>(last, get16(recent + 2) + (size - 10 + 5) / 6 - 1);
        }
        rows = std::max<std::uint32_t>(rows, get16(recent) + 1u);
        columns = std::max(columns, last + 1);
      }
    }
    if (inside) closeSubstream();
    layout.sectors_ = std::move(stream.sectors());
  } catch (const Broken& broken) {
    layout = XlsLayout();
    layout.error = broken.why;
  }
  auto& held = layout.held_;
  std::sort(held.begin(), held.end());
  std::size_t kept = 0;
  for (const auto& range : held) {
    if (kept > 0 && range.first <= held[kept - 1].second) {
      held[kept - 1].second = std::max(held[kept - 1].second, range.second);
    } else {
      held[kept++] = range;
    }
  }
  held.resize(kept);
  return layout;
}

std::uint64_t XlsLayout::fileOffset(std::uint64_t streamOffset) const {
  return (std::uint64_t{sectors_[streamOffset / sectorBytes_]} + 1) * sectorBytes_ +
         streamOffset % sectorBytes_;
}

void XlsLayout::fitting(const std::function<void(std::uint64_t at, char byte)>& put) const {
  for (const auto& fit : fits_) {
    const std::uint64_t rowField = fit.at + (fit.wide ? 4 : 2);
    const std::uint64_t columnField = fit.at + (fit.wide ? 10 : 6);
    for (std::uint64_t i = 0; i < (fit.wide ? 4u : 2u); ++i)
      put(fileOffset(rowField + i), static_cast<char>(fit.rows >> (8 * i)));
    for (std::uint64_t i = 0; i < 2; ++i)
      put(fileOffset(columnField + i), static_cast<char>(fit.columns >> (8 * i)));
  }
}

int XlsLayout::fittedCopy(int fd, std::uint64_t fileSize) const {
  const int copy = ::memfd_create("velqa-xls", MFD_CLOEXEC);
  if (copy < 0) return -1;
  bool copied = ::ftruncate(copy, static_cast<off_t>(fileSize)) == 0;
  std::string buffer(std::size_t{1} << 16, '\0');
  for (const auto& [from, to] : held_) {
    for (std::uint64_t at = from; copied && at < to;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
      const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      copied =
          n > 0 && ::pwrite(copy, buffer.data(), static_cast<std::size_t>(n), static_cast<off_t>(at)) == n;
      at += static_cast<std::uint64_t>(std::max<ssize_t>(n, 0));
    }
  }
  fitting([&](std::uint64_t at, char byte) {
    copied = copied && ::pwrite(copy, &byte, 1, static_cast<off_t>(at)) == 1;
  });
  if (!copied) {
    ::close(copy);
    return -1;
  }
  return copy;
}

}  // namespace velqa::workbookreader
