#include "platform/WorkbookText.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

extern char** environ;

#include "platform/Utf8Cut.h"

namespace velqa {

namespace {

std::mutex gLimitsMutex;
WorkbookText::Limits gLimits;

WorkbookText::Limits currentLimits() {
  std::lock_guard lock(gLimitsMutex);
  return gLimits;
}

std::string lowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

long long nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What ended the reading process: all its output taken, or why not.
enum class Ending { Whole, Stopped, TimedOut, TooMuch, Failed };

// How often a reading process that gives nothing (a file that is a pipe, a
// slow disk) is looked past to see whether the operator cancelled.
constexpr int kCancelPollMs = 50;

// Runs the reading process with its arguments and hands its output on in
// pieces as it comes; `take` returns false, or progress is cancelled, to end
// the process early (Stopped). Time spent in `take` does not count against
// the time limit. The process is told this one's id: it ends when this
// thread does, and this thread waits for it.
Ending runHelper(const std::string& helper, std::vector<std::string> args,
                 const std::function<bool(std::string_view)>& take, const TaskProgress& progress) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Ending::Failed;
  Fd readEnd(fds[0]);
  Fd writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> strings{helper, "--parent", std::to_string(::getpid())};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return Ending::Failed;
  writeEnd.reset();

  // A larger pipe lets the reading process run ahead of a slow taker.
  ::fcntl(readEnd.get(), F_SETPIPE_SZ, 1 << 20);
  Ending ending = Ending::Whole;
  bool stopped = false;
  const WorkbookText::Limits limits = currentLimits();
  long long deadline = nowMs() + limits.time.count();
  std::size_t taken = 0;
  std::vector<char> storage(std::size_t{1} << 18);
  char* buffer = storage.data();
  const std::size_t bufferSize = storage.size();
  for (;;) {
    if (progress.cancelled()) {
      stopped = true;
      break;
    }
    const long long left = deadline - nowMs();
    if (left <= 0) {
      ending = Ending::TimedOut;
      break;
    }
    pollfd p{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kCancelPollMs)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      ending = Ending::Failed;
      break;
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(readEnd.get(), buffer, bufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the process closed its output
    taken += static_cast<std::size_t>(n);
    if (taken > limits.outputBytes) {
      ending = Ending::TooMuch;
      break;
    }
    const long long before = nowMs();
    const bool more = take(std::string_view(buffer, static_cast<std::size_t>(n)));
    deadline += nowMs() - before;
    if (!more) {
      stopped = true;
      break;
    }
  }
  if (ending != Ending::Whole || stopped) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return Ending::Stopped;
  if (ending == Ending::Whole && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ending = Ending::Failed;
  return ending;
}

}  // namespace

bool WorkbookText::isWorkbook(const std::string& path) {
  const auto ext = lowerExtension(path);
  return ext == ".xls" || ext == ".xlsx";
}

std::string WorkbookText::helperPath() {
  if (const char* set = std::getenv("VELQA_WORKBOOK_HELPER"); set && *set) return set;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::string beside = (self.parent_path() / "velqa-workbook").string();
    if (executable(beside)) return beside;
  }
  // No other place is looked at: a folder that the build or anyone else may
  // write to would let another user's program read the operator's files.
  return {};
}

void WorkbookText::setLimits(Limits limits) {
  std::lock_guard lock(gLimitsMutex);
  gLimits = limits;
}

namespace {

// The message of a read that did not end well, naming the file.
std::string endingError(Ending ending, const std::string& path) {
  switch (ending) {
    case Ending::TimedOut:
      return "读取工作簿超时，已停止读取：" + path;
    case Ending::TooMuch:
      return "工作簿的内容过多，已停止读取：" + path;
    default:
      return "读取工作簿时出错（文件可能已损坏），已停止读取：" + path;
  }
}

// The reading process and the file, or why they cannot be used.
std::string cannotRead(const std::string& helper, const std::string& path) {
  if (helper.empty()) return "找不到读取工作簿的程序 velqa-workbook，无法读取：" + path;
  if (::access(path.c_str(), R_OK) != 0) return "无法打开工作簿：" + path;
  return {};
}

// Runs the reading process on path and decodes its output as it arrives.
// Returns why the read ended early, naming the file; empty when it was whole
// or stopped by the decoder's taker or by progress.
std::string stream(const std::string& path, std::vector<std::string> args,
                   workbookwire::StreamDecoder& decoder, const bool& stopped, const TaskProgress& progress) {
  const std::string helper = WorkbookText::helperPath();
  if (std::string error = cannotRead(helper, path); !error.empty()) return error;
  std::string error;
  decoder.onError = [&](std::string&& e) { error = std::move(e); };
  args.push_back(path);
  const Ending ending = runHelper(
      helper, std::move(args),
      [&](std::string_view piece) { return decoder.feed(piece) == workbookwire::StreamDecoder::State::More; },
      progress);
  if (stopped || progress.cancelled()) return {};
  // The end record ends the taking too, before the process has ended.
  if ((ending == Ending::Whole || ending == Ending::Stopped) &&
      decoder.state() == workbookwire::StreamDecoder::State::End)
    return error.empty() ? error : error + "：" + path;
  return endingError(ending, path);
}

}  // namespace

std::string WorkbookText::streamBook(const std::string& path, const std::function<void(std::string&&)>& sheet,
                                     const CellSink& cell, const TaskProgress& progress) {
  workbookwire::StreamDecoder decoder;
  bool stopped = false;
  if (sheet) decoder.onSheet = sheet;
  decoder.onCell = [&](WorkbookCell&& c) {
    stopped = !cell(std::move(c));
    return !stopped;
  };
  return stream(path, {}, decoder, stopped, progress);
}

std::string WorkbookText::streamSheet(const std::string& path, std::size_t sheet, const CellSink& cell,
                                      const TaskProgress& progress) {
  workbookwire::StreamDecoder decoder;
  bool stopped = false;
  decoder.onCell = [&](WorkbookCell&& c) {
    stopped = !cell(std::move(c));
    return !stopped;
  };
  return stream(path, {"--sheet", std::to_string(sheet)}, decoder, stopped, progress);
}

Workbook WorkbookText::readFirstRows(const std::string& path, std::uint32_t rows,
                                     const TaskProgress& progress) {
  Workbook book;
  workbookwire::StreamDecoder decoder;
  const bool stopped = false;
  // Rows of the current sheet taken so far: a reading process that gives
  // more than it was asked for does not make the program keep them.
  std::uint32_t taken = 0;
  std::uint32_t lastRow = 0;
  std::size_t kept = 0;
  decoder.onSheet = [&](std::string&& name) {
    name.resize(utf8Cut(name, workbookwire::MaxSheetNameBytes));
    book.sheets.push_back({std::move(name), {}, 0, 0});
    taken = 0;
  };
  decoder.onCell = [&](WorkbookCell&& cell) {
    if (taken == 0 || cell.row != lastRow) {
      if (taken == rows) return true;
      ++taken;
      lastRow = cell.row;
    }
    if (cell.col >= PreviewColumns) return true;
    cell.text.resize(utf8Cut(cell.text, PreviewCellBytes));
    auto& cells = book.sheets.back().cells;
    // A place given again replaces what it held; one before the last place
    // of its row is out of the file's order and not kept.
    if (!cells.empty() && cells.back().row == cell.row && cells.back().col >= cell.col) {
      if (cells.back().col == cell.col) cells.back().text = std::move(cell.text);
      return true;
    }
    if (kept == PreviewBookCells) return true;
    ++kept;
    cells.push_back(std::move(cell));
    return true;
  };
  decoder.onSpan = [&](std::uint32_t r, std::uint32_t columns) {
    book.sheets.back().rows = r;
    book.sheets.back().columns = columns;
  };
  book.error = stream(path, {"--first-rows", std::to_string(rows)}, decoder, stopped, progress);
  if (progress.cancelled()) return {};
  for (auto& sheet : book.sheets) {
    workbookwire::normalise(sheet);
    sheet.cells.shrink_to_fit();
  }
  return book;
}

}  // namespace velqa
