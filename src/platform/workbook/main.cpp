// velqa-workbook: reads one workbook and writes its cells to standard output
// for the program (see WorkbookText). It runs as a process of its own with
// limits on its memory and time, so a damaged file that crashes or exhausts
// a reading library ends only this process.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/workbook/WorkbookReader.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELQA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQA_ASAN 1
#endif
#endif

#ifdef VELQA_ASAN
// Under the address sanitizer the address space is reserved up front, so
// memory is bounded by its own limit; the libraries' leaks at exit are theirs.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:allocator_may_return_null=1:hard_rss_limit_mb=4096";
}
#endif

namespace {

void limit(int resource, rlim_t value) {
  rlimit r{value, value};
  setrlimit(resource, &r);
}

bool writeAll(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the records as the reader gives them, in pieces, so that the program
// works on the first rows while later ones are still read. Which sheets are
// written is chosen on the command line.
class StreamOutput final : public velqa::workbookreader::Output {
 public:
  explicit StreamOutput(std::optional<std::size_t> onlySheet) : onlySheet_(onlySheet) { out_ = "VWB1\n"; }

  bool sheet(const std::string& name) override {
    const bool wanted = !onlySheet_ || *onlySheet_ == sheets_;
    ++sheets_;
    if (!wanted) return false;
    velqa::workbookwire::putSheet(out_, name);
    return flushIfFull();
  }
  bool cell(velqa::WorkbookCell&& cell) override {
    velqa::workbookwire::putCell(out_, cell);
    return flushIfFull();
  }
  void span(std::uint32_t rows, std::uint32_t columns) override {
    velqa::workbookwire::putSpan(out_, rows, columns);
  }

  bool finish(std::string_view error) {
    velqa::workbookwire::putEnd(out_, error);
    return flush();
  }

 private:
  bool flush() {
    if (!failed_ && !writeAll(out_)) failed_ = true;
    out_.clear();
    return !failed_;
  }
  bool flushIfFull() { return out_.size() < (std::size_t{1} << 20) || flush(); }

  std::optional<std::size_t> onlySheet_;
  std::size_t sheets_ = 0;
  std::string out_;
  bool failed_ = false;
};

bool number(const char* text, unsigned long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoul(text, &end, 10);
  return *text && *end == 0 && errno == 0;
}

}  // namespace

// velqa-workbook [--parent PID] [--sheet N | --first-rows N] FILE: every
// sheet, only sheet N (from 0), or every sheet with only its first N rows
// (and its span). Started by the program, it is given the program's id.
int main(int argc, char* argv[]) {
  // It ends with the thread that started it, whatever this process is doing
  // then (a file that is a pipe no one writes to leaves it waiting in open).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::optional<std::size_t> onlySheet;
  std::uint32_t firstRows = velqa::workbookreader::AllRows;
  int at = 1;
  for (; at + 1 < argc; at += 2) {
    unsigned long value = 0;
    if (!number(argv[at + 1], value)) return 2;
    if (std::string_view(argv[at]) == "--sheet") {
      onlySheet = value;
    } else if (std::string_view(argv[at]) == "--first-rows" && value <= UINT32_MAX) {
      firstRows = static_cast<std::uint32_t>(value);
    } else if (std::string_view(argv[at]) == "--parent") {
      // A parent that ended before the request above was made is not
      // watched: this process is no longer its child then.
      if (static_cast<unsigned long>(getppid()) != value) return 3;
    } else {
      return 2;
    }
  }
  if (at + 1 != argc) return 2;
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_CPU, 120);
#ifndef VELQA_ASAN
  // What real workbooks need: the library's cells of one full .xls sheet
  // (256 MB), or an .xlsx part held as a tree, with room to spare.
  limit(RLIMIT_AS, rlim_t{1} << 30);
#endif
  StreamOutput out(onlySheet);
  std::string error;
  try {
    error = velqa::workbookreader::readFile(argv[at], out, firstRows);
  } catch (const std::bad_alloc&) {
    error = "工作簿过大，内存不足";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return out.finish(error) ? 0 : 1;
}
