#include "sending/SendListCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "data/GroupMembers.h"
#include "data/MyADO.h"
#include "data/Operate.h"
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

// A file descriptor closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("无法打开文件：" + path);
  }
  ~OpenFile() { ::close(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Where the next bytes of data stand at or after `at`: a hole of a sparse
// file reads as zero bytes, which hold no number, and is passed over without
// reading it. -1 when only a hole is left.
off_t nextData(int fd, off_t at) {
  const off_t data = ::lseek(fd, at, SEEK_DATA);
  if (data >= 0) return data;
  return errno == ENXIO ? -1 : at;  // a file system that cannot tell: read on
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

std::optional<SendListCommands::FileNumbers> SendListCommands::collectFile(const std::string& path,
                                                                           TaskProgress& progress) {
  FileNumbers found;
  try {
    if (WorkbookText::isWorkbook(path))
      found = collectWorkbook(path, progress);
    else
      found.keys = collectTextFile(path, progress);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("内存不足，无法读取文件：" + path);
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

std::vector<std::uint64_t> SendListCommands::collectTextFile(const std::string& path,
                                                             TaskProgress& progress) {
  // The numbers of a text file are found in its bytes as they stand, UTF-8 or
  // code page 936 alike: in both a digit is only ever the ASCII digit itself
  // (no byte of a longer character is one), so the runs of digits, and the
  // numbers in them, are those of the decoded text; the file's lines, joined
  // as comma text, put only non-digits between them. What is held grows with
  // the numbers found, never with the file's size.
  checkPlainFile(path);
  DatabaseFiles::refuseHeld(path);
  const OpenFile file(path);
  struct stat st {};
  const off_t size = ::fstat(file.fd(), &st) == 0 ? st.st_size : 0;
  std::vector<std::uint64_t> keys;
  std::vector<char> buffer(BlockSize);
  std::size_t kept = 0;  // bytes at the buffer's start that a number may still begin in
  off_t at = 0;
  for (;;) {
    if (progress.cancelled()) return keys;
    const off_t data = nextData(file.fd(), at);
    if (data < 0) break;
    if (data > at) {
      // Zero bytes end whatever was kept: fewer than a number's digits.
      kept = 0;
      at = data;
    }
    const ssize_t n = ::pread(file.fd(), buffer.data() + kept, BlockSize - kept, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("无法读取文件：" + path);
    if (n == 0) break;
    at += n;
    const std::size_t filled = kept + static_cast<std::size_t>(n);
    const std::size_t stopped = NumberScan::collectPart(std::string_view(buffer.data(), filled), keys);
    kept = filled - stopped;
    std::memmove(buffer.data(), buffer.data() + stopped, kept);
    if (size > 0) progress.percent(static_cast<int>(std::min<off_t>(at, size) * 100 / size));
  }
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
