#include "platform/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Cp936.h"
#include "platform/StringList.h"

namespace velqa {

namespace {

struct Line {
  std::string raw;  // code page 936 bytes without the line end
  std::string eol;  // the line end as found: "\r\n", "\n", "\r" or "" at the end of the file
};

enum class ReadResult { Ok, Missing, Failed };

ReadResult readAll(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  out.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadResult::Ok;
}

std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    Line line{std::string(bytes.substr(start, end - start)), {}};
    std::size_t next = end;
    if (next < bytes.size() && bytes[next] == '\r') ++next;
    if (next < bytes.size() && bytes[next] == '\n') ++next;
    line.eol.assign(bytes.substr(end, next - end));
    lines.push_back(std::move(line));
    start = next;
  }
  return lines;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// One line seen through the profile rules. Lines are compared as UTF-8: in
// code page 936 bytes a trail byte may look like "]", "=" or an ASCII letter.
struct Parsed {
  enum Kind { Other, Section, Key } kind = Other;
  std::string name;   // section or key name
  std::string value;  // key value, UTF-8
};

Parsed parse(const Line& line) {
  const std::string text = cp936::toUtf8(line.raw);
  const std::string_view t = trim(text);
  Parsed p;
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    const auto close = t.find(']');
    p.kind = Parsed::Section;
    p.name = trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return p;
  }
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = Parsed::Key;
  p.name = trim(t.substr(0, eq));
  p.value = trim(t.substr(eq + 1));
  return p;
}

// The lines of the first section of that name: [first, last) after its header.
struct Range {
  std::size_t header, first, last;
};

std::optional<Range> findSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Parsed p = parse(lines[i]);
    if (p.kind != Parsed::Section || !sameText(p.name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && parse(lines[end]).kind != Parsed::Section) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<Line>& lines, const Range& range, std::string_view key,
                                   std::string* value = nullptr) {
  for (std::size_t i = range.first; i < range.last; ++i) {
    Parsed p = parse(lines[i]);
    if (p.kind == Parsed::Key && sameText(p.name, key)) {
      if (value) *value = std::move(p.value);
      return i;
    }
  }
  return std::nullopt;
}

// Cuts a value to what the profile reader's buffer holds, never inside a
// two-byte character.
std::string cutValue(std::string value) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::size_t width = c < 0x80 ? 1 : 2;
    if (bytes + width > IniFile::kMaxValueBytes) {
      value.resize(i);
      break;
    }
    bytes += width;
    i += len;
  }
  return value;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

std::vector<Line> loadForWrite(const std::string& path, bool& exists) {
  std::string bytes;
  switch (readAll(path, bytes)) {
    case ReadResult::Ok:
      exists = true;
      return splitLines(bytes);
    case ReadResult::Missing:
      exists = false;
      return {};
    case ReadResult::Failed:
      break;
  }
  // Replacing a file we could not read would throw its other settings away.
  throw IniWriteError(path);
}

void saveAtomically(const std::string& path, const std::vector<Line>& lines) {
  std::string bytes;
  for (const auto& line : lines) bytes.append(line.raw).append(line.eol);
  try {
    writeFileAtomically(path, bytes);
  } catch (const std::system_error&) {
    throw IniWriteError(path);
  }
}

}  // namespace

IniWriteError::IniWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName) {}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  std::string bytes;
  if (readAll(fileName_, bytes) != ReadResult::Ok) return std::string(defaultValue);
  const auto lines = splitLines(bytes);
  const auto range = findSection(lines, section);
  std::string value;
  if (!range || !findKey(lines, *range, key, &value)) return std::string(defaultValue);
  return cutValue(std::move(value));
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> names;
  std::string bytes;
  if (readAll(fileName_, bytes) != ReadResult::Ok) return names;
  for (const auto& line : splitLines(bytes)) {
    Parsed p = parse(line);
    if (p.kind == Parsed::Section) names.push_back(std::move(p.name));
  }
  return names;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
    throw std::invalid_argument("A setting must fit on one line");
  if (section.find(']') != section.npos) throw std::invalid_argument("A section name cannot hold \"]\"");
  const std::string_view trimmedKey = trim(key);
  if (key.find('=') != key.npos || trimmedKey.empty() || trimmedKey.front() == '[' ||
      trimmedKey.front() == ';')
    throw std::invalid_argument("Not a usable key name");

  std::string entry = cp936::fromUtf8(std::string(key) + "=" + std::string(value));
  std::string header = cp936::fromUtf8("[" + std::string(section) + "]");

  bool exists = false;
  auto lines = loadForWrite(fileName_, exists);
  const auto endLast = [&lines] {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = "\r\n";
  };

  const auto range = findSection(lines, section);
  if (!range) {
    endLast();
    lines.push_back({std::move(header), "\r\n"});
    lines.push_back({std::move(entry), "\r\n"});
  } else if (const auto at = findKey(lines, *range, key)) {
    lines[*at].raw = std::move(entry);
  } else {
    // After the section's last non-blank line, so blank lines before the next
    // section stay where they are.
    std::size_t pos = range->last;
    while (pos > range->first && trim(lines[pos - 1].raw).empty()) --pos;
    if (lines[pos - 1].eol.empty()) lines[pos - 1].eol = "\r\n";
    lines.insert(lines.begin() + static_cast<long>(pos), Line{std::move(entry), "\r\n"});
  }
  saveAtomically(fileName_, lines);
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
  bool exists = false;
  auto lines = loadForWrite(fileName_, exists);
  if (!exists) return;
  const auto range = findSection(lines, section);
  if (!range) return;
  // Every line of that key in the section goes, so that no older copy of a
  // removed value (a password, say) surfaces on the next read.
  bool removed = false;
  for (std::size_t i = range->last; i-- > range->first;) {
    const Parsed p = parse(lines[i]);
    if (p.kind == Parsed::Key && sameText(p.name, key)) {
      lines.erase(lines.begin() + static_cast<long>(i));
      removed = true;
    }
  }
  if (removed) saveAtomically(fileName_, lines);
}

}  // namespace velqa
