// The settings file: a key written into any file reads back as written, and
// every other line of the file stays byte for byte; deleting it again takes
// only its own lines, from every section of the name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Cp936.h"
#include "platform/IniFile.h"

using namespace velqa;

namespace {

std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    out.push_back(bytes.substr(start, end - start));
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    if (end < bytes.size() && bytes[end] == '\n') ++end;
    start = end;
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const std::string& scratch() {
  static const std::string path = "/dev/shm/velqa-fuzz-ini-" + std::to_string(getpid()) + ".ini";
  static const struct Cleanup {
    ~Cleanup() { std::remove(path.c_str()); }
  } cleanup;
  return path;
}

}  // namespace

// Input: the file, then after a zero byte the section, key and value, each
// ended by a zero byte (missing parts are fixed names).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= input.size() && parts.size() < 4) {
    const auto end = std::min(input.find('\0', start), input.size());
    parts.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::string file = parts[0];
  const std::string section = cp936::toUtf8(parts.size() > 1 ? parts[1] : "账号列表");
  const std::string key = cp936::toUtf8(parts.size() > 2 ? parts[2] : "users");
  const std::string value = cp936::toUtf8(parts.size() > 3 ? parts[3] : "a,b");

  // A new file each time, as an editor saving it would leave: rewritten in
  // place within one tick of the file clock at the same size, it would look
  // unchanged.
  const std::string fresh = scratch() + ".new";
  std::ofstream(fresh, std::ios::binary | std::ios::trunc) << file;
  std::rename(fresh.c_str(), scratch().c_str());
  IniFile ini(scratch());
  // Present unless both defaults come back: a stored value can equal one of
  // them, never both.
  const bool present =
      ini.readString(section, key, "\x01") != "\x01" || ini.readString(section, key, "\x02") != "\x02";
  try {
    ini.writeString(section, key, value);
  } catch (const std::invalid_argument&) {
    fuzz::check(readFile(scratch()) == file);
    return 0;
  } catch (const cp936::Unrepresentable&) {
    fuzz::check(readFile(scratch()) == file);
    return 0;
  }
  // Surrounding blanks are not kept by the format.
  std::string_view expected(value);
  while (!expected.empty() && (expected.front() == ' ' || expected.front() == '\t'))
    expected.remove_prefix(1);
  while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\t')) expected.remove_suffix(1);
  fuzz::check(IniFile(scratch()).readString(section, key) == expected);
  const std::string written = readFile(scratch());

  // The old lines all still there: the key's own line replaced, or the new
  // lines (the key, and its section when that was missing) put in one place.
  const auto old = lines(file);
  const auto now = lines(readFile(scratch()));
  if (present) {
    fuzz::check(now.size() == old.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < old.size(); ++i) changed += old[i] != now[i];
    fuzz::check(changed <= 1);
  } else {
    fuzz::check(now.size() == old.size() + 1 || now.size() == old.size() + 2);
    std::size_t prefix = 0;
    while (prefix < old.size() && old[prefix] == now[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
      ++suffix;
    fuzz::check(prefix + suffix == old.size());
  }

  // Taking the key out again, with keys that are not there, in one rewrite:
  // it reads as absent, and no line but its own goes.
  ini.deleteKeys({{section, key}, {section, key + "-absent"}, {section + "-absent", key}});
  fuzz::check(IniFile(scratch()).readString(section, key, "\x01") == "\x01");
  // Nor does any later section of that name keep a copy.
  fuzz::check(!IniFile(scratch()).snapshot().holds(section, key));
  const auto before = lines(written);
  const auto after = lines(readFile(scratch()));
  fuzz::check(after.size() < before.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < before.size() && kept < after.size(); ++i)
    if (before[i] == after[kept]) ++kept;
  fuzz::check(kept == after.size());
  return 0;
}
