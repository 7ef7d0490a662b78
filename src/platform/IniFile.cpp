#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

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

// What tells one state of the file from another: a write replaces the file
// (a new inode); an edit in place changes its size or time.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

ReadResult readAll(const std::string& path, std::string& out, Identity& identity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return ReadResult::Failed;
  }
  identity = identityOf(st);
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

Parsed parseText(std::string_view text) {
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

Parsed parse(const Line& line) { return parseText(cp936::toUtf8(line.raw)); }

std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The file as read once: its lines, each seen through the profile rules, and
// where each section name first stands. Reads of an unchanged file share it,
// so opening the login window with thousands of account sections parses the
// file once rather than once per key.
struct Document {
  std::vector<Line> lines;
  std::vector<Parsed> parsed;
  struct Range {
    std::size_t header, first, last;
  };
  std::unordered_map<std::string, Range> sections;  // folded name -> its first occurrence

  explicit Document(std::string_view bytes) : lines(splitLines(bytes)) {
    // One conversion for the whole file. Line breaks are never part of a
    // two-byte character, so the text has the same lines as the bytes.
    const auto text = splitLines(cp936::toUtf8(bytes));
    parsed.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      parsed.push_back(text.size() == lines.size() ? parseText(text[i].raw) : parse(lines[i]));
    std::size_t open = lines.size();
    for (std::size_t i = 0; i <= lines.size(); ++i) {
      if (i < lines.size() && parsed[i].kind != Parsed::Section) continue;
      if (open < lines.size()) sections.try_emplace(folded(parsed[open].name), Range{open, open + 1, i});
      open = i;
    }
  }

  // Names are looked up as the file keeps them: without surrounding blanks.
  std::optional<Range> findSection(std::string_view section) const {
    const auto it = sections.find(folded(trim(section)));
    if (it == sections.end()) return std::nullopt;
    return it->second;
  }

  std::optional<std::size_t> findKey(std::string_view section, std::string_view key) const {
    const auto range = findSection(section);
    if (!range) return std::nullopt;
    for (std::size_t i = range->first; i < range->last; ++i)
      if (parsed[i].kind == Parsed::Key && sameText(parsed[i].name, trim(key))) return i;
    return std::nullopt;
  }
};

// The last document read of each file, while the file stays as it was.
class DocumentCache {
 public:
  std::shared_ptr<const Document> find(const std::string& path, const Identity& identity) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    return it != entries_.end() && it->second.identity == identity ? it->second.document : nullptr;
  }
  void store(const std::string& path, const Identity& identity, std::shared_ptr<const Document> document) {
    std::lock_guard lock(mutex_);
    entries_[path] = {identity, std::move(document)};
  }

 private:
  struct Entry {
    Identity identity;
    std::shared_ptr<const Document> document;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

DocumentCache& cache() {
  static DocumentCache instance;
  return instance;
}

ReadResult loadDocument(const std::string& path, std::shared_ptr<const Document>& document) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ReadResult::Missing;
  } else if ((document = cache().find(path, identityOf(st)))) {
    return ReadResult::Ok;
  }
  std::string bytes;
  Identity identity;
  const ReadResult result = readAll(path, bytes, identity);
  if (result != ReadResult::Ok) return result;
  auto fresh = std::make_shared<const Document>(bytes);
  cache().store(path, identity, fresh);
  document = std::move(fresh);
  return ReadResult::Ok;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// The file as it stands, to be changed and written back; an empty document
// when there is no file yet.
std::shared_ptr<const Document> loadForWrite(const std::string& path, bool& exists) {
  std::shared_ptr<const Document> document;
  switch (loadDocument(path, document)) {
    case ReadResult::Ok:
      exists = true;
      return document;
    case ReadResult::Missing:
      exists = false;
      return std::make_shared<const Document>(std::string_view());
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
  // What was just written is known: the next read needs no parse, and never
  // meets an older state of the file under the same identity.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    cache().store(path, identityOf(st), std::make_shared<const Document>(bytes));
}

}  // namespace

IniWriteError::IniWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName) {}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  std::shared_ptr<const Document> document;
  if (loadDocument(fileName_, document) != ReadResult::Ok) return std::string(defaultValue);
  const auto at = document->findKey(section, key);
  return at ? document->parsed[*at].value : std::string(defaultValue);
}

std::vector<std::string> IniFile::sections() const {
  std::vector<std::string> names;
  std::shared_ptr<const Document> document;
  if (loadDocument(fileName_, document) != ReadResult::Ok) return names;
  for (const auto& p : document->parsed)
    if (p.kind == Parsed::Section) names.push_back(p.name);
  return names;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
    throw std::invalid_argument(LineBreakMessage);
  if (section.find(']') != section.npos) throw std::invalid_argument(SectionBracketMessage);
  const std::string_view trimmedKey = trim(key);
  if (key.find('=') != key.npos || trimmedKey.empty() || trimmedKey.front() == '[' ||
      trimmedKey.front() == ';')
    throw std::invalid_argument(KeyNameMessage);

  std::string entry = cp936::fromUtf8(std::string(key) + "=" + std::string(value));
  std::string header = cp936::fromUtf8("[" + std::string(section) + "]");

  bool exists = false;
  const auto document = loadForWrite(fileName_, exists);
  auto lines = document->lines;
  const auto endLast = [&lines] {
    if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = "\r\n";
  };

  const auto range = document->findSection(section);
  if (!range) {
    endLast();
    lines.push_back({std::move(header), "\r\n"});
    lines.push_back({std::move(entry), "\r\n"});
  } else if (const auto at = document->findKey(section, key)) {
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
  const auto document = loadForWrite(fileName_, exists);
  if (!exists) return;
  const auto range = document->findSection(section);
  if (!range) return;
  auto lines = document->lines;
  // Every line of that key in the section goes, so that no older copy of a
  // removed value (a password, say) surfaces on the next read.
  bool removed = false;
  for (std::size_t i = range->last; i-- > range->first;) {
    const Parsed& p = document->parsed[i];
    if (p.kind == Parsed::Key && sameText(p.name, trim(key))) {
      lines.erase(lines.begin() + static_cast<long>(i));
      removed = true;
    }
  }
  if (removed) saveAtomically(fileName_, lines);
}

}  // namespace velqa
