#include "sending/SendListCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "data/GroupMembers.h"
#include "data/MyADO.h"
#include "data/Operate.h"
#include "platform/Cp936.h"
#include "platform/DatabaseFiles.h"
#include "platform/TrimBlanks.h"
#include "platform/WorkbookText.h"
#include "sending/DistinctNumbers.h"
#include "sending/MessageCount.h"
#include "sending/NumberScan.h"

namespace velqa {

SendListCommands::SendListCommands(SendList& list, BlacklistSource blacklist)
    : list_(list), blacklist_(std::move(blacklist)) {}

SendListCommands::Typed SendListCommands::typedOnChange(std::string_view editText, bool blacklistedToo) {
  const auto t = trimBlanks(editText);
  // Lengths count characters: a Chinese character typed among the digits is one.
  if (MessageCount::countCharacters(t) != 11 || t[0] != '1') return Typed::Ignored;
  return takeTyped(t, blacklistedToo);
}

SendListCommands::Typed SendListCommands::typedOnEnter(std::string_view editText, bool blacklistedToo) {
  const auto t = trimBlanks(editText);
  const std::size_t length = MessageCount::countCharacters(t);
  if ((length != 11 && length != 12) || t[0] != '0') return Typed::Ignored;
  return takeTyped(t, blacklistedToo);
}

SendListCommands::Typed SendListCommands::takeTyped(std::string_view number, bool blacklistedToo) {
  if (!Operate::IsValidNumber(number)) return Typed::Invalid;
  if (!blacklistedToo && blacklist_ && blacklist_().contains(number)) return Typed::Blacklisted;
  return list_.addNumber(number) >= 0 ? Typed::Added : Typed::Present;
}

PromptService::FileRequest SendListCommands::importFileRequest() {
  PromptService::FileRequest r;
  r.caption = "从文本文件中载入手机号码";
  // "*.*" would hide files without a dot here; the filter lists every file.
  r.filter = "文本文件(*)";
  return r;
}

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 16;

// Opening a pipe that no one writes to would wait for ever, where 取消
// cannot reach: what is not a plain file is refused before it is opened.
void checkPlainFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw std::runtime_error("无法读取文件：" + path);
}

// Hands the file to part block by block through one small buffer, so a large
// file is never held whole. part gets the block, whether it is the last, and
// sets how many bytes at the block's end it needs again in front of the next
// one; it returns false to stop early. Raises when the file cannot be read.
void readBlocks(const std::string& path,
                const std::function<bool(std::string_view block, bool last, std::size_t& rest)>& part) {
  checkPlainFile(path);
  DatabaseFiles::refuseHeld(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("无法打开文件：" + path);
  std::vector<char> buffer(BlockSize);
  std::size_t kept = 0;
  for (;;) {
    in.read(buffer.data() + kept, static_cast<std::streamsize>(BlockSize - kept));
    if (in.bad()) throw std::runtime_error("无法读取文件：" + path);
    const std::size_t size = kept + static_cast<std::size_t>(in.gcount());
    const bool last = in.eof();
    std::size_t rest = 0;
    if (!part(std::string_view(buffer.data(), size), last, rest) || last) return;
    std::memmove(buffer.data(), buffer.data() + size - rest, rest);
    kept = rest;
  }
}

// How many bytes at the end of s are a character that the next block may
// complete: its lead byte stands among the last three bytes and announces
// more bytes than are there.
std::size_t cutCharacter(std::string_view s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto c = static_cast<unsigned char>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

SendListCommands::Imported SendListCommands::importChosen(const std::string& path, const Runner& run) {
  std::optional<FileNumbers> found;
  try {
    const auto step = [&](TaskProgress& progress) {
      progress.stage("正在读取号码文件...");
      found = collectFile(path, progress);
    };
    if (run)
      run(step);
    else
      step(TaskProgress::none());
  } catch (const std::exception& e) {
    return {0, e.what()};
  }
  if (!found) return {};
  return addFileNumbers(std::move(*found));
}

std::string SendListCommands::readNumberFile(const std::string& path) {
  checkPlainFile(path);
  DatabaseFiles::refuseHeld(path);
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("无法打开文件：" + path);
  const std::streamoff size = in.tellg();
  std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  in.seekg(0);
  if (size < 0 || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("无法读取文件：" + path);
  }
  return cp936::decodeText(bytes);
}

std::optional<SendListCommands::FileNumbers> SendListCommands::collectFile(const std::string& path,
                                                                           TaskProgress& progress) {
  FileNumbers found;
  if (WorkbookText::isWorkbook(path)) {
    found = collectWorkbook(path, progress);
  } else if (auto keys = collectUtf8File(path, progress)) {
    found.keys = std::move(*keys);
  } else if (!progress.cancelled()) {
    // The file's lines would be joined as comma text before the scan; line
    // breaks and that quoting only ever put non-digits between the lines, so
    // scanning the text as read finds exactly the same numbers.
    found.keys = NumberScan::collect(readNumberFile(path));
  }
  if (progress.cancelled()) return std::nullopt;
  return found;
}

SendListCommands::FileNumbers SendListCommands::collectWorkbook(const std::string& path,
                                                                TaskProgress& progress) {
  // Each cell is scanned as it arrives: the cells' text joined would put
  // only non-digits between them, so no number spans two cells. Repeats are
  // dropped at once, so that what is held follows the distinct numbers.
  DistinctNumbers numbers;
  bool any = false;
  FileNumbers found;
  found.error = WorkbookText::streamBook(
      path, {},
      [&](WorkbookCell&& cell) {
        any = true;
        NumberScan::scan(cell.text,
                         [&](std::string_view number) { numbers.add(SendList::packNumber(number)); });
        return true;
      },
      progress);
  if (!found.error.empty() && !any) throw std::runtime_error(found.error);
  found.keys = numbers.take();
  return found;
}

SendListCommands::Imported SendListCommands::addFileNumbers(FileNumbers&& found) {
  return {addBulk(std::move(found.keys)), std::move(found.error)};
}

SendListCommands::Imported SendListCommands::importFile(const std::string& path) {
  return addFileNumbers(std::move(*collectFile(path)));
}

std::optional<std::vector<std::uint64_t>> SendListCommands::collectUtf8File(const std::string& path,
                                                                            TaskProgress& progress) {
  // One pass over small blocks checks the bytes as the text would be decoded
  // and scans them: a file that is not UTF-8 throughout is code page 936 and
  // goes the way of a whole text, its numbers collected so far dropped. A byte
  // order mark is no digit, so the scan may pass over it.
  std::vector<std::uint64_t> keys;
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!error)
    SendList::reserveKeys(keys, static_cast<std::size_t>(size / 12));  // a number and a separator at least
  bool utf8 = true;
  std::uint64_t read = 0;
  readBlocks(path, [&](std::string_view block, bool last, std::size_t& rest) {
    if (progress.cancelled()) return false;
    const std::size_t whole = block.size() - (last ? 0 : cutCharacter(block));
    utf8 = cp936::isValidUtf8(block.substr(0, whole));
    if (!utf8) return false;
    // Both go on from the earlier point. The scan stops only at a character's
    // start, so checking again from there is sound; when the cut character
    // comes first, the scan has stopped at the block's end for want of a "1",
    // and scanning those bytes again finds nothing.
    rest = block.size() - std::min(NumberScan::collectPart(block, keys), whole);
    read += block.size() - rest;
    if (!error && size > 0)
      progress.percent(static_cast<int>(std::min<std::uint64_t>(read, size) * 100 / size));
    return true;
  });
  if (!utf8) return std::nullopt;
  return keys;
}

std::size_t SendListCommands::paste(std::string_view clipboardText) {
  StringList items;
  items.setCommaText(clipboardText);
  return scanBulk(items.commaText());
}

std::size_t SendListCommands::scanBulk(std::string_view text) { return addBulk(NumberScan::collect(text)); }

std::size_t SendListCommands::addBulk(std::vector<std::uint64_t> keys) {
  const SendList blacklist = blacklist_ ? blacklist_() : SendList();
  return addSorted([&] { NumberScan::addFound(std::move(keys), list_, blacklist); });
}

std::size_t SendListCommands::addSorted(const std::function<void()>& add) {
  const std::size_t before = list_.count();
  list_.beginUpdate();
  list_.setSorted(true);
  try {
    add();
  } catch (...) {
    list_.endUpdate();
    throw;
  }
  list_.endUpdate();  // drops the numbers that were already present
  return list_.count() - before;
}

std::size_t SendListCommands::addPicked(const StringList& picked) {
  list_.setSorted(false);
  std::size_t added = 0;
  for (const auto& number : picked) {
    if (list_.add(number) >= 0) ++added;
  }
  return added;
}

std::size_t SendListCommands::addContactNumbers(const NumberSource& numbers, Order order) {
  const SendList blacklist = blacklist_ ? blacklist_() : SendList();
  std::string number;
  const auto addAll = [&] {
    numbers([&](std::string_view n) {
      number.assign(n);
      std::erase(number, '-');
      if (Operate::IsValidNumber(number) && !blacklist.contains(number)) list_.add(number);
    });
  };
  if (order == Order::Sorted) return addSorted(addAll);
  const std::size_t before = list_.count();
  list_.setSorted(false);
  addAll();
  return list_.count() - before;
}

SendListCommands::NumberSource SendListCommands::groupNumbers(TMyADO& db, std::vector<std::int64_t> groups) {
  return [&db, groups = std::move(groups)](const std::function<void(std::string_view)>& take) {
    for (const std::int64_t group : groups) {
      db.ForEachRecordView("select mobilephone from member where " + GroupMembers::Condition(db, group),
                           [&](const std::vector<std::string>&, const RecordView& row) {
                             if (!row.isNull(0)) take(row.text(0));
                             return false;
                           },
                           {group});
    }
  };
}

std::size_t SendListCommands::deleteKind(Kind kind) {
  // In the order of Kind.
  static constexpr bool (*const tests[])(std::string_view) = {
      &Operate::IsChinaMobileNumber, &Operate::IsChinaUnicomNumber, &Operate::IsChinaTelecomNumber,
      &Operate::IsPhsNumber};
  const auto test = tests[static_cast<int>(kind)];
  return list_.removeIf([test](std::string_view n) { return test(n); });
}

std::optional<std::size_t> SendListCommands::find(std::string_view typed, bool& missing) {
  const auto found = list_.findExact(typed);
  missing = !found;
  if (!found) return std::nullopt;
  if (*found < 0) return std::nullopt;
  return static_cast<std::size_t>(*found);
}

}  // namespace velqa
