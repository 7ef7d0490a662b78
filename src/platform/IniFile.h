#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velqa {

// A settings file as read once (IniFile.cpp).
class IniDocument;

// Raised when the settings file cannot be replaced; the text names the file.
class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& fileName);
};

// An INI file with the rules of the Windows profile functions that the settings
// were written with: section and key names ignore letter case, a value is one
// line, the file is code page 936 text with CR LF line ends and is made by the
// first write. Every call opens the file by its path and releases it again, so
// an instance holds nothing but the path. Text in and out is UTF-8. Values
// are read whole, however long (lists of thousands of accounts are one value).
// A file read once is kept parsed until it changes, so many reads in a row
// cost one parse; settings read together go through one snapshot(), which
// looks at the file once for all of them.
//
// Writes leave every other line byte for byte as it was, replace an existing
// key on its own line and go through a temporary file in the same folder that
// is renamed over the old one, created with mode 0600 (the file may hold
// account names and addresses of other people's accounts).
class IniFile {
 public:
  // What stood at the file's path when it was looked at. Only a regular file
  // is read or replaced: a pipe would hold the reader in open() until some
  // other program writes to it, a device may never end, and a write would
  // put a file in place of whatever the operator keeps there.
  enum class Found { File, Missing, Unreadable, Directory, Pipe, Device, Socket, OtherKind };

  // The file as it stood when the snapshot was taken: every read sees that
  // one state, and none of them looks at the disk again. A snapshot of a
  // missing or unreadable file, or of anything but a regular file, reads
  // every default.
  class Snapshot {
   public:
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    std::vector<std::string> sections() const;
    // Each section name (as its first section spells it) under which any
    // section of that name holds `key`, in file order, with the value reads
    // see: the first section's, empty when only a later one holds the key.
    std::vector<std::pair<std::string, std::string>> sectionsWith(std::string_view key) const;
    // Whether any section of that name holds `key`, a later one too.
    bool holds(std::string_view section, std::string_view key) const;
    Found found() const { return found_; }

   private:
    friend class IniFile;
    std::shared_ptr<const IniDocument> document_;
    Found found_ = Found::Missing;
  };

  explicit IniFile(std::string fileName);

  // What a refused write says (the text of its std::invalid_argument).
  static constexpr char LineBreakMessage[] = "设置内容不能含有换行，请写在一行内";
  static constexpr char SectionBracketMessage[] = "设置的节名不能含有“]”";
  static constexpr char KeyNameMessage[] = "不是可用的设置项名称";

  const std::string& fileName() const { return fileName_; }

  Snapshot snapshot() const;

  // The value, or defaultValue when the file, the section or the key is
  // missing or the file cannot be read. Surrounding blanks are dropped.
  std::string readString(std::string_view section, std::string_view key,
                         std::string_view defaultValue = {}) const;
  // Section names in file order (duplicates as they stand).
  std::vector<std::string> sections() const;

  // Throws IniWriteError when the file cannot be written (also when the path
  // holds anything but a regular file, which is left as it is), cp936::Unrepresentable
  // for text that code page 936 cannot hold (never stored as "?"), and
  // std::invalid_argument for a name or value that would break the line
  // structure (line breaks, "]" in a section name, "=" in a key).
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  // Removes the key from the section, and from every later section of the
  // same name: reads never see those, but they would keep a copy of a value
  // meant to be gone. Nothing is written when it is absent.
  void deleteKey(std::string_view section, std::string_view key);
  // Removes every (section, key) listed, as deleteKey does, in one rewrite of
  // the file: many keys cost one pass, not one rewrite each. Nothing is
  // written when none is there.
  void deleteKeys(const std::vector<std::pair<std::string, std::string>>& keys);

 private:
  std::string fileName_;
};

}  // namespace velqa
