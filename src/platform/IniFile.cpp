#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/AtomicFile.h"
#include "platform/Cp936.h"
#include "platform/StringList.h"
#include "platform/TrimBlanks.h"

namespace velqa {

namespace {

using Found = IniFile::Found;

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

Found kindOf(mode_t mode) {
  if (S_ISREG(mode)) return Found::File;
  if (S_ISDIR(mode)) return Found::Directory;
  if (S_ISFIFO(mode)) return Found::Pipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Found::Device;
  if (S_ISSOCK(mode)) return Found::Socket;
  return Found::OtherKind;
}

Found readAll(const std::string& path, std::string& out, Identity& identity) {
  // Whatever was put at the path meanwhile: opening a pipe without O_NONBLOCK
  // waits for a writer that may never come, and a terminal must not become
  // the program's own. What was opened is judged before a byte is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? Found::Missing : Found::Unreadable;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return Found::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kindOf(st.st_mode);
  }
  identity = identityOf(st);
  // Read straight into the string, grown only when the file grew meanwhile.
  out.resize(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Found::Unreadable;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(filled);
  return Found::File;
}

// Lines end at "\r\n", "\n" or "\r"; the last one may have no end. Returns
// the line that starts at `at` and moves `at` past its end; `eol` gets the
// length of that end.
std::string_view nextLine(std::string_view bytes, std::size_t& at, std::size_t* eol = nullptr) {
  const std::size_t start = at;
  std::size_t end = start;
  while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
  std::size_t next = end;
  if (next < bytes.size() && bytes[next] == '\r') ++next;
  if (next < bytes.size() && bytes[next] == '\n') ++next;
  at = next;
  if (eol) *eol = next - end;
  return bytes.substr(start, end - start);
}

std::size_t countLines(std::string_view bytes) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < bytes.size(); ++n) nextLine(bytes, at);
  return n;
}

// A line's section name, when it starts a section.
std::optional<std::string_view> sectionName(std::string_view line) {
  const std::string_view t = trimSpaces(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  return trimSpaces(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// A line inside a section seen as "name=value"; comments, blank lines and
// lines without "=" are none.
struct Entry {
  std::string_view name;
  std::string_view value;
};

std::optional<Entry> entryOf(std::string_view line) {
  const std::string_view t = trimSpaces(line);
  if (t.empty() || t.front() == ';') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Entry{trimSpaces(t.substr(0, eq)), trimSpaces(t.substr(eq + 1))};
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Section names are matched ignoring ASCII letter case only.
std::size_t foldedHash(std::string_view name) {
  std::size_t h = 1469598103934665603ULL;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(lower(c))) * 1099511628211ULL;
  return h;
}

}  // namespace

// The file as read once: its bytes as they stand (a write changes only its own
// lines) and where each section stands, with the section names as UTF-8.
// Names and values are compared as UTF-8 (in code page 936 bytes a trail byte
// may look like "]" or an ASCII letter); the bytes that decide a line's shape
// (line ends, blanks, "[", ";" and "=") are never part of a two-byte character,
// so lines are cut in the bytes and only the names and values asked for are
// converted. A file of thousands of account sections thus costs little more
// memory than its bytes. Reads of an unchanged file share one.
class IniDocument {
 public:
  struct Section {
    std::size_t name = 0;    // offset in names_
    std::size_t length = 0;  // of the name
    std::size_t header = 0;  // line number of its "[name]" line
    std::size_t from = 0;    // offset in bytes_ of its first line after the header
    std::size_t to = 0;      // offset in bytes_ past its last line
  };

  explicit IniDocument(std::string bytes) : bytes_(std::move(bytes)) {
    // The header lines, converted in one go and cut again at their line ends.
    // Everything is sized before it is filled: a large file's memory is
    // touched once.
    std::size_t count = 0;
    std::size_t length = 0;
    for (std::size_t at = 0; at < bytes_.size();) {
      const std::string_view line = nextLine(bytes_, at);
      if (startsSection(line)) ++count, length += line.size() + 1;
    }
    std::string headers;
    headers.reserve(length);
    for (std::size_t at = 0; at < bytes_.size();) {
      const std::string_view line = nextLine(bytes_, at);
      if (startsSection(line)) headers.append(line).push_back('\n');
    }
    const std::string text = cp936::toUtf8(headers);
    sections_.reserve(count);
    names_.reserve(text.size());
    std::size_t line = 0;
    std::size_t next = 0;  // the next header's line in text
    for (std::size_t at = 0; at < bytes_.size(); ++line) {
      const std::size_t start = at;
      if (!startsSection(nextLine(bytes_, at))) continue;
      const std::string_view name = sectionName(nextLine(text, next)).value_or(std::string_view());
      if (!sections_.empty()) sections_.back().to = start;
      sections_.push_back({names_.size(), name.size(), line, at, 0});
      names_.append(name);
    }
    if (!sections_.empty()) sections_.back().to = bytes_.size();
    index();
  }

  const std::string& bytes() const { return bytes_; }
  const std::vector<Section>& sections() const { return sections_; }
  std::string_view name(const Section& section) const {
    return std::string_view(names_).substr(section.name, section.length);
  }

  // The first section of that name; names are looked up as the file keeps
  // them, without surrounding blanks.
  const Section* findSection(std::string_view name) const {
    name = trimSpaces(name);
    for (std::size_t s = foldedHash(name) & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
      if (slots_[s] == 0) return nullptr;
      const Section& section = sections_[slots_[s] - 1];
      if (sameText(this->name(section), name)) return &section;
    }
  }
  bool isFirst(const Section& section) const { return findSection(name(section)) == &section; }

  // Calls each(section) for the first section of a name and every later one
  // of the same name, in file order.
  template <class Each>
  void forEachOfName(const Section& first, Each each) const {
    for (std::size_t i = static_cast<std::size_t>(&first - sections_.data()) + 1; i != 0; i = next_[i - 1])
      each(sections_[i - 1]);
  }

  // Calls found(line number, value bytes) for each line of the section that
  // holds `key`, in file order, until it returns false.
  template <class Found>
  void forEachKey(const Section& section, std::string_view key, Found found) const {
    key = trimSpaces(key);
    const bool asciiKey = cp936::isAscii(key);
    std::size_t line = section.header + 1;
    for (std::size_t at = section.from; at < section.to; ++line) {
      const auto entry = entryOf(nextLine(bytes_, at));
      if (entry && sameName(entry->name, key, asciiKey) && !found(line, entry->value)) return;
    }
  }

  std::optional<std::string> value(const Section& section, std::string_view key) const {
    std::optional<std::string> value;
    forEachKey(section, key, [&value](std::size_t, std::string_view bytes) {
      value = cp936::toUtf8(bytes);
      return false;
    });
    return value;
  }

  // The line number past the section's last line.
  std::size_t end(const Section& section) const {
    return section.header + 1 +
           countLines(std::string_view(bytes_).substr(section.from, section.to - section.from));
  }

 private:
  static bool startsSection(std::string_view line) {
    const std::string_view t = trimSpaces(line);
    return !t.empty() && t.front() == '[';
  }

  // A name in the file's bytes against one in UTF-8. Bytes of code page 936
  // beyond ASCII never become ASCII text, so only names that both hold more
  // than ASCII need converting.
  static bool sameName(std::string_view bytes, std::string_view key, bool asciiKey) {
    if (cp936::isAscii(bytes)) return sameText(bytes, key);
    return !asciiKey && sameText(cp936::toUtf8(bytes), key);
  }

  // An open-addressed table of the sections by name, the first of a name
  // kept, and each later section of a name chained behind it.
  void index() {
    std::size_t size = 16;
    while (size < sections_.size() * 2) size *= 2;
    slots_.assign(size, 0);
    next_.assign(sections_.size(), 0);
    // For a first section: the last of its name so far, so that a file of
    // one name repeated costs one step per section.
    std::vector<std::uint32_t> last(sections_.size(), 0);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      const std::string_view name = this->name(sections_[i]);
      const auto self = static_cast<std::uint32_t>(i + 1);
      for (std::size_t s = foldedHash(name) & (size - 1);; s = (s + 1) & (size - 1)) {
        if (slots_[s] == 0) {
          slots_[s] = last[i] = self;
          break;
        }
        const std::size_t first = slots_[s] - 1;
        if (sameText(this->name(sections_[first]), name)) {
          next_[last[first] - 1] = self;
          last[first] = self;
          break;
        }
      }
    }
  }

  std::string bytes_;
  std::string names_;
  std::vector<Section> sections_;
  std::vector<std::uint32_t> slots_;  // index + 1 into sections_, 0 for none
  std::vector<std::uint32_t> next_;   // per section: the next of its name, as in slots_
};

namespace {

using Document = IniDocument;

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

Found loadDocument(const std::string& path, std::shared_ptr<const Document>& document) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Found::Missing;
  } else if (!S_ISREG(st.st_mode)) {
    return kindOf(st.st_mode);
  } else if ((document = cache().find(path, identityOf(st)))) {
    return Found::File;
  }
  std::string bytes;
  Identity identity;
  const Found result = readAll(path, bytes, identity);
  if (result != Found::File) return result;
  auto fresh = std::make_shared<const Document>(std::move(bytes));
  cache().store(path, identity, fresh);
  document = std::move(fresh);
  return Found::File;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// The file as it stands, to be changed and written back; an empty document
// when there is no file yet.
std::shared_ptr<const Document> loadForWrite(const std::string& path, bool& exists) {
  std::shared_ptr<const Document> document;
  switch (loadDocument(path, document)) {
    case Found::File:
      exists = true;
      return document;
    case Found::Missing:
      exists = false;
      return std::make_shared<const Document>(std::string());
    default:
      break;
  }
  // Replacing a file we could not read would throw its other settings away,
  // and whatever else stands at the path is the operator's, not ours.
  throw IniWriteError(path);
}

// Where each line of the bytes stands, for a write to cut them.
struct Span {
  std::size_t start = 0;
  std::size_t length = 0;  // without the line end
  std::size_t eol = 0;     // the line end's length
  std::size_t end() const { return start + length + eol; }
};

std::vector<Span> spans(std::string_view bytes) {
  std::vector<Span> out;
  for (std::size_t at = 0; at < bytes.size();) {
    Span span;
    span.start = at;
    span.length = nextLine(bytes, at, &span.eol).size();
    out.push_back(span);
  }
  return out;
}

void saveAtomically(const std::string& path, std::string bytes) {
  try {
    writeFileAtomically(path, bytes);
  } catch (const std::system_error&) {
    throw IniWriteError(path);
  }
  // What was just written is known: the next read needs no parse, and never
  // meets an older state of the file under the same identity.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    cache().store(path, identityOf(st), std::make_shared<const Document>(std::move(bytes)));
}

}  // namespace

IniWriteError::IniWriteError(const std::string& fileName)
    : std::runtime_error("Unable to write to " + fileName) {}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {}

IniFile::Snapshot IniFile::snapshot() const {
  Snapshot snapshot;
  snapshot.found_ = loadDocument(fileName_, snapshot.document_);
  if (snapshot.found_ != Found::File) snapshot.document_.reset();
  return snapshot;
}

std::string IniFile::Snapshot::readString(std::string_view section, std::string_view key,
                                          std::string_view defaultValue) const {
  const IniDocument::Section* found = document_ ? document_->findSection(section) : nullptr;
  if (!found) return std::string(defaultValue);
  auto value = document_->value(*found, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

std::vector<std::string> IniFile::Snapshot::sections() const {
  std::vector<std::string> names;
  if (!document_) return names;
  names.reserve(document_->sections().size());
  for (const auto& section : document_->sections()) names.emplace_back(document_->name(section));
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::Snapshot::sectionsWith(std::string_view key) const {
  std::vector<std::pair<std::string, std::string>> found;
  if (!document_) return found;
  for (const auto& section : document_->sections()) {
    if (!document_->isFirst(section)) continue;
    const std::string_view name = document_->name(section);
    if (holds(name, key)) found.emplace_back(name, document_->value(section, key).value_or(""));
  }
  return found;
}

bool IniFile::Snapshot::holds(std::string_view section, std::string_view key) const {
  const IniDocument::Section* first = document_ ? document_->findSection(section) : nullptr;
  if (!first) return false;
  bool held = false;
  document_->forEachOfName(*first, [&](const IniDocument::Section& same) {
    if (!held)
      document_->forEachKey(same, key, [&held](std::size_t, std::string_view) {
        held = true;
        return false;
      });
  });
  return held;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  return snapshot().readString(section, key, defaultValue);
}

std::vector<std::string> IniFile::sections() const { return snapshot().sections(); }

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
    throw std::invalid_argument(LineBreakMessage);
  if (section.find(']') != section.npos) throw std::invalid_argument(SectionBracketMessage);
  const std::string_view trimmedKey = trimSpaces(key);
  if (key.find('=') != key.npos || trimmedKey.empty() || trimmedKey.front() == '[' ||
      trimmedKey.front() == ';')
    throw std::invalid_argument(KeyNameMessage);

  const std::string entry = cp936::fromUtf8(std::string(key).append("=").append(value));
  const std::string header = cp936::fromUtf8(std::string("[").append(section).append("]"));

  bool exists = false;
  const auto file = loadForWrite(fileName_, exists);
  const Document& document = *file;
  const std::string_view bytes = document.bytes();
  const auto lines = spans(bytes);
  std::string out;
  out.reserve(bytes.size() + header.size() + entry.size() + 6);

  const IniDocument::Section* found = document.findSection(section);
  std::optional<std::size_t> at;
  if (found) {
    document.forEachKey(*found, key, [&at](std::size_t line, std::string_view) {
      at = line;
      return false;
    });
  }
  if (!found) {
    out.append(bytes);
    if (!lines.empty() && lines.back().eol == 0) out.append("\r\n");
    out.append(header).append("\r\n").append(entry).append("\r\n");
  } else if (at) {
    // The key's own line, its line end kept.
    const Span& line = lines[*at];
    out.append(bytes.substr(0, line.start)).append(entry).append(bytes.substr(line.start + line.length));
  } else {
    // After the section's last non-blank line, so blank lines before the next
    // section stay where they are.
    std::size_t pos = document.end(*found);
    while (pos > found->header + 1 &&
           trimSpaces(bytes.substr(lines[pos - 1].start, lines[pos - 1].length)).empty())
      --pos;
    const Span& before = lines[pos - 1];
    out.append(bytes.substr(0, before.end()));
    if (before.eol == 0) out.append("\r\n");
    out.append(entry).append("\r\n").append(bytes.substr(before.end()));
  }
  saveAtomically(fileName_, std::move(out));
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
  deleteKeys({{std::string(section), std::string(key)}});
}

void IniFile::deleteKeys(const std::vector<std::pair<std::string, std::string>>& keys) {
  if (keys.empty()) return;
  bool exists = false;
  const auto file = loadForWrite(fileName_, exists);
  if (!exists) return;
  const Document& document = *file;
  // Every line of each key in every section of its name goes, so that no
  // older copy of a removed value (a password, say) stays in the file.
  std::vector<std::size_t> gone;
  for (const auto& entry : keys) {
    const std::string& key = entry.second;
    const IniDocument::Section* found = document.findSection(entry.first);
    if (!found) continue;
    document.forEachOfName(*found, [&](const IniDocument::Section& same) {
      document.forEachKey(same, key, [&gone](std::size_t line, std::string_view) {
        gone.push_back(line);
        return true;
      });
    });
  }
  if (gone.empty()) return;
  std::sort(gone.begin(), gone.end());
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  const std::string_view bytes = document.bytes();
  const auto lines = spans(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t kept = 0;  // start of the bytes not copied yet
  for (const std::size_t line : gone) {
    out.append(bytes.substr(kept, lines[line].start - kept));
    kept = lines[line].end();
  }
  out.append(bytes.substr(kept));
  saveAtomically(fileName_, std::move(out));
}

}  // namespace velqa
