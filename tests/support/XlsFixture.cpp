/*
 * Builds small .xls files for tests. workbookStream assembles the BIFF8 record stream: a global
 * part with a shared string table and one entry per sheet, then each sheet's cells.
 * writeXlsFixture wraps that stream in a compound file laid out as header, FAT sectors, a single
 * directory sector, then the stream in plain sectors. Cells that are all digits or start with
 * "date:" become numbers, and other non-empty cells become indexes into the string table.
 * retypeXlsRecord and putXlsDecoyEntry edit a written fixture in place and rely on that exact
 * layout.
 */
#include "support/XlsFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace velqa::test {

namespace {

using Bytes = std::string;

// Little-endian: 0x1234 is written as bytes 34 then 12; put32 writes the low half first the same
// way.
void put16(Bytes& b, std::uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites four bytes already in b, so at + 4 must not pass its end.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Each record is a 2-byte type, a 2-byte body length, then the body.
void record(Bytes& out, std::uint16_t type, const Bytes& body) {
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(body.size()));
  out += body;
}
// The fixtures' texts are valid UTF-8 within the Basic Multilingual Plane.
Bytes utf16(const std::string& utf8) {
  Bytes b;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A lead byte below 0x80 takes no continuation bytes, below 0xE0 one, otherwise two; "é" (C3
    // A9) gives 0x03, then (0x03 << 6) | 0x29 = 0x00E9.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : 2;
    std::uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : (c & 0x0F);
    for (int k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    put16(b, static_cast<std::uint16_t>(code));
    i += 1 + extra;
  }
  return b;
}
Bytes bof(std::uint16_t kind) {
  Bytes b;
  put16(b, 0x0600);  // BIFF8
  put16(b, kind);
  put16(b, 0x0DBB);
  put16(b, 0x07CC);
  put32(b, 0);
  put32(b, 0x06);
  return b;
}
bool digitsOnly(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
constexpr std::string_view DatePrefix = "date:";
bool dateCell(const std::string& s) { return s.starts_with(DatePrefix); }
// Cells that pass here are written as numbers: "date:45000" as 45000 in the date format, "0123" as
// 123.
bool numberCell(const std::string& s) { return digitsOnly(s) || dateCell(s); }

Bytes workbookStream(const std::vector<XlsSheet>& sheets, const std::vector<XlsDeclared>& declared,
                     const Bytes& trailing) {
  // The unique non-number texts in order of first appearance; a cell's string index is its
  // position in this list.
  std::vector<std::string> strings;
  for (const auto& sheet : sheets)
    for (const auto& row : sheet)
      for (const auto& cell : row)
        if (!cell.empty() && !numberCell(cell) &&
            std::find(strings.begin(), strings.end(), cell) == strings.end())
          strings.push_back(cell);

  Bytes globals;
  record(globals, 0x0809, bof(0x0005));
  {
    Bytes cp;
    put16(cp, 1200);  // UTF-16
    record(globals, 0x0042, cp);
  }
  {
    Bytes xf(20, '\0');  // cell format 0: font 0, "General"
    record(globals, 0x00E0, xf);
    xf[2] = 14;  // cell format 1: the built-in date format "m/d/yy"
    record(globals, 0x00E0, xf);
  }
  std::vector<std::size_t> sheetOffsetAt;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    Bytes b;
    // globals.size() + 4 is where this record's body, and so its 32-bit placeholder, starts once
    // record() adds the 4-byte header.
    sheetOffsetAt.push_back(globals.size() + 4);
    put32(b, 0);  // patched below
    put16(b, 0);  // visible worksheet
    const Bytes name = utf16("Sheet" + std::to_string(i + 1));
    // The name's length is counted in characters, half its UTF-16 byte count: 6 for "Sheet1".
    b += static_cast<char>(name.size() / 2);
    b += '\x01';
    b += name;
    record(globals, 0x0085, b);
  }
  {
    Bytes sst;
    // total counts every string cell, repeats included, while the second count is the number of
    // unique texts: cells "a", "a", "b" give 3 and 2.
    std::uint32_t total = 0;
    for (const auto& sheet : sheets)
      for (const auto& row : sheet)
        for (const auto& cell : row) total += cell.empty() || numberCell(cell) ? 0 : 1;
    put32(sst, total);
    put32(sst, static_cast<std::uint32_t>(strings.size()));
    for (const auto& s : strings) {
      const Bytes u = utf16(s);
      put16(sst, static_cast<std::uint16_t>(u.size() / 2));
      sst += '\x01';
      sst += u;
    }
    record(globals, 0x00FC, sst);
  }
  // An empty record closes the global part, as another one later closes each sheet.
  record(globals, 0x000A, {});

  // out starts as a copy of globals, so the positions in sheetOffsetAt still point at the
  // placeholders.
  Bytes out = globals;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Each placeholder gets the offset at which that sheet's opening record is about to be
    // written.
    set32(out, sheetOffsetAt[i], static_cast<std::uint32_t>(out.size()));
    const auto& sheet = sheets[i];
    std::size_t cols = 0;
    for (const auto& row : sheet) cols = std::max(cols, row.size());
    record(out, 0x0809, bof(0x0010));
    Bytes dim;
    put32(dim, 0);
    // A declared entry replaces the sheet's stated row and column counts; without one they are the
    // row count and the widest row's length.
    put32(dim, i < declared.size() ? declared[i].rows : static_cast<std::uint32_t>(sheet.size()));
    put16(dim, 0);
    put16(dim, i < declared.size() ? declared[i].columns : static_cast<std::uint16_t>(cols));
    put16(dim, 0);
    record(out, 0x0200, dim);
    for (std::size_t r = 0; r < sheet.size(); ++r) {
      for (std::size_t c = 0; c < sheet[r].size(); ++c) {
        const std::string& cell = sheet[r][c];
        // Empty cells get no record at all.
        if (cell.empty()) continue;
        Bytes b;
        put16(b, static_cast<std::uint16_t>(r));
        put16(b, static_cast<std::uint16_t>(c));
        // The third field picks the cell format: 1 is the date format set up in the globals, 0 the
        // general one.
        put16(b, dateCell(cell) ? 1 : 0);
        if (numberCell(cell)) {
          // The text after "date:" is parsed as the stored value; memcpy writes the double's bytes
          // as the machine holds them.
          const double v = std::stod(dateCell(cell) ? cell.substr(DatePrefix.size()) : cell);
          char raw[8];
          std::memcpy(raw, &v, 8);
          b.append(raw, 8);
          record(out, 0x0203, b);
        } else {
          const auto at = std::find(strings.begin(), strings.end(), cell) - strings.begin();
          put32(b, static_cast<std::uint32_t>(at));
          record(out, 0x00FD, b);
        }
      }
    }
    record(out, 0x000A, {});
  }
  // trailing goes after the last sheet's closing record, inside the stream.
  return out + trailing;
}

constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FreeSect = 0xFFFFFFFF;
constexpr std::uint32_t FatSect = 0xFFFFFFFD;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;

Bytes directoryEntry(const std::string& name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                     std::uint32_t size) {
  Bytes e;
  Bytes n = utf16(name);
  n += std::string(2, '\0');
  // The stored length counts the UTF-16 bytes plus the 2-byte terminator, 22 for "Root Entry"; an
  // empty name stores 0.
  const auto nameBytes = static_cast<std::uint16_t>(name.empty() ? 0 : n.size());
  // Padding to the 64-byte name field makes the whole entry 128 bytes.
  n.resize(64, '\0');
  e += n;
  put16(e, nameBytes);
  e += static_cast<char>(type);
  e += '\x01';  // black
  put32(e, NoStream);
  put32(e, NoStream);
  // child is the only link set; both sibling links are NoStream.
  put32(e, child);
  e += std::string(16 + 4 + 16, '\0');  // class id, state bits, times
  put32(e, start);
  put32(e, size);
  put32(e, 0);
  return e;
}

}  // namespace

void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets) {
  writeXlsFixture(path, sheets, {}, {});
}

void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets,
                     const std::vector<XlsDeclared>& declared) {
  writeXlsFixture(path, sheets, declared, {});
}

void writeXlsFixture(const std::string& path, const std::vector<XlsSheet>& sheets,
                     const std::vector<XlsDeclared>& declared, const std::string& trailing) {
  Bytes stream = workbookStream(sheets, declared, trailing);
  // Streams under 4096 bytes would belong in the mini stream; padding keeps
  // the container to plain sectors.
  if (stream.size() < 4096) stream.resize(4096, '\0');
  // Rounded up to whole 512-byte sectors: a 5000-byte stream becomes 5120 bytes, 10 sectors.
  stream.resize((stream.size() + 511) / 512 * 512, '\0');
  const std::uint32_t streamSectors = static_cast<std::uint32_t>(stream.size() / 512);
  // Sectors: the FAT, then the directory, then the stream; the header lists
  // up to 109 FAT sectors of 128 entries each.
  std::uint32_t fatSectors = 1;
  while (fatSectors * 128 < fatSectors + 1 + streamSectors) ++fatSectors;
  // The loop above grows fatSectors until 128 entries per sector cover the FAT itself, the
  // directory and the stream: 8 stream sectors need 1, 128 need 2 since 128 < 130. The header
  // cannot list more than 109.
  if (fatSectors > 109) throw std::length_error("fixture too large");
  // Sector n sits at byte (n + 1) * 512, after the 512-byte header, so the directory follows the
  // FAT directly.
  const std::uint32_t dirSector = fatSectors;
  const std::uint32_t firstStreamSector = fatSectors + 1;

  Bytes header;
  header += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  header += std::string(16, '\0');
  put16(header, 0x003E);
  put16(header, 0x0003);
  put16(header, 0xFFFE);
  put16(header, 9);
  put16(header, 6);
  header += std::string(6, '\0');
  put32(header, 0);           // directory sectors (version 3)
  put32(header, fatSectors);  // FAT sectors
  put32(header, dirSector);   // first directory sector
  put32(header, 0);           // transaction signature
  put32(header, 0x1000);      // mini stream cutoff
  put32(header, EndOfChain);  // first mini FAT sector
  put32(header, 0);
  put32(header, EndOfChain);  // first DIFAT sector
  put32(header, 0);
  // The header lists FAT sectors 0 to fatSectors - 1 and marks the remaining slots free; with
  // these fields the header comes to exactly 512 bytes.
  for (std::uint32_t i = 0; i < 109; ++i) put32(header, i < fatSectors ? i : FreeSect);

  Bytes fat;
  // FAT sectors are marked as such, the directory is a one-sector chain, and stream sector i links
  // to i + 1 until the last one ends the chain.
  for (std::uint32_t i = 0; i < fatSectors; ++i) put32(fat, FatSect);
  put32(fat, EndOfChain);  // the directory
  for (std::uint32_t i = 0; i < streamSectors; ++i)
    put32(fat, i + 1 < streamSectors ? firstStreamSector + i + 1 : EndOfChain);
  while (fat.size() < 512 * fatSectors) put32(fat, FreeSect);

  // Four 128-byte entries fill the single directory sector: the root, whose child is entry 1, the
  // workbook stream, and two empty entries that putXlsDecoyEntry can use.
  Bytes dir;
  dir += directoryEntry("Root Entry", 5, 1, EndOfChain, 0);
  dir +=
      directoryEntry("Workbook", 2, NoStream, firstStreamSector, static_cast<std::uint32_t>(stream.size()));
  dir += directoryEntry("", 0, NoStream, 0, 0);
  dir += directoryEntry("", 0, NoStream, 0, 0);

  // Written in sector order, so each part lands where the header and FAT place it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << header << fat << dir << stream;
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}
// Reads a little-endian 32-bit value; at + 4 must lie within b.
std::uint32_t get32(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}
// The fixture's directory sector; the stream follows it.
std::size_t directoryAt(const Bytes& file) { return (std::size_t{get32(file, 0x30)} + 1) * 512; }

}  // namespace

void retypeXlsRecord(const std::string& path, std::uint16_t from, std::uint16_t to) {
  Bytes file = readAll(path);
  // directoryAt reads the first-directory-sector field at header offset 0x30 and adds one for the
  // header; the stream starts one sector further. Records are stepped over by their 4-byte
  // headers, zero padding reads as empty type-0 records, and only the first record of type from is
  // changed.
  for (std::size_t at = directoryAt(file) + 512; at + 4 <= file.size();) {
    const auto type = static_cast<std::uint16_t>(static_cast<unsigned char>(file[at]) |
                                                 static_cast<unsigned char>(file[at + 1]) << 8);
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(file[at + 2]) |
                                               static_cast<unsigned char>(file[at + 3]) << 8);
    if (type == from) {
      file[at] = static_cast<char>(to & 0xFF);
      file[at + 1] = static_cast<char>(to >> 8);
      return writeAll(path, file);
    }
    at += 4 + size;
  }
  // With no match the file is left untouched.
  throw std::runtime_error("no such record in " + path);
}

void putXlsDecoyEntry(const std::string& path, const std::string& name) {
  Bytes file = readAll(path);
  const std::size_t dir = directoryAt(file);
  // Entry 1 (the workbook's) moves to entry 2, which the fixture leaves empty.
  file.replace(dir + 256, 128, file.substr(dir + 128, 128));
  // Entry 1 becomes an empty stream called name; the root's child link still names entry 1, so it
  // now leads to this entry, while the workbook entry keeps its start and size at position 2.
  file.replace(dir + 128, 128, directoryEntry(name, 2, NoStream, EndOfChain, 0));
  writeAll(path, file);
}

}  // namespace velqa::test
