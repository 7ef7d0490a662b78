// An .xls file read two ways: by the program (its layout of the file, the
// copy whose sheets state what their cells span, the library over the copy)
// and by the reading library alone on the same bytes. The program may refuse
// a file with a message, but it never gives fewer cells than the library
// alone gives without one.
//
// The library crashes, hangs or exhausts memory on some damaged files: each
// read runs in a child process, as the program's reads run in the reading
// process, with a deadline and a memory budget; a child that dies answers
// nothing (for the program that is a message to the operator), and its death
// is not a finding of this process.
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/XlsLayout.h"

using velqa::workbookreader::XlsLayout;
namespace fuzz = velqa::fuzz;

namespace {

struct Answer {
  unsigned long long cells = 0;
  bool failed = false;
};

// What a child holds on the heap, and the most it may: four million places
// of a sheet, far more than a mutant of a small workbook spans, while a
// mutant that states the whole format is set aside quickly.
bool gChild = false;
std::size_t gHeld = 0;
constexpr std::size_t kBudget = std::size_t{64} << 20;

void onMalloc(const volatile void*, std::size_t size) {
  if (!gChild) return;
  gHeld += size;
  if (gHeld > kBudget) ::_exit(72);
}
void onFree(const volatile void* p) {
  if (gChild && p) gHeld -= std::min(gHeld, __sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

// Runs each read in turn in one child, the first on its own and the second
// only when the first gave cells without a message; an answer is missing
// when the child died, hung past the deadline or went over its budget first.
std::pair<std::optional<Answer>, std::optional<Answer>> inChild(const std::function<Answer()>& first,
                                                                const std::function<Answer()>& second) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  if (pid == 0) {
    ::close(out[0]);
    // A crash of the library here is its own, not a finding: it ends the
    // child quietly instead of reporting through the fuzzer.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    __sanitizer_set_death_callback(+[] { ::_exit(71); });
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) ::signal(sig, SIG_DFL);
    gChild = true;
    ::alarm(5);
    const Answer a = first();
    if (::write(out[1], &a, sizeof a) != static_cast<ssize_t>(sizeof a)) ::_exit(1);
    if (a.failed || a.cells == 0) ::_exit(0);
    gHeld = 0;
    const Answer b = second();
    ::_exit(::write(out[1], &b, sizeof b) == static_cast<ssize_t>(sizeof b) ? 0 : 1);
  }
  ::close(out[1]);
  Answer answers[2];
  std::size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(out[0], reinterpret_cast<char*>(answers) + got, sizeof answers - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::pair<std::optional<Answer>, std::optional<Answer>> result;
  if (got >= sizeof(Answer)) result.first = answers[0];
  if (got == sizeof answers && WIFEXITED(status) && WEXITSTATUS(status) == 0) result.second = answers[1];
  return result;
}

// The library alone: every place of every sheet.
Answer alone(const std::string& path) {
  Answer answer;
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK || !handle) return {0, true};
  unsigned int sheets = 0;
  bool read = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK;
  for (unsigned int s = 0; read && s < sheets; ++s) {
    unsigned int rows = 0;
    unsigned short columns = 0;
    read = freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) == FREEXL_OK &&
           freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
    for (unsigned int r = 0; read && r < rows; ++r)
      for (unsigned short c = 0; read && c < columns; ++c) {
        FreeXL_CellValue value;
        read = freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK;
        if (read && value.type != FREEXL_CELL_NULL) ++answer.cells;
      }
  }
  freexl_close(handle);
  answer.failed = !read;
  return answer;
}

class Count final : public velqa::workbookreader::Output {
 public:
  bool sheet(const std::string&) override { return true; }
  bool cell(velqa::WorkbookCell&&) override {
    ++cells;
    return true;
  }
  void span(std::uint32_t, std::uint32_t) override {}
  unsigned long long cells = 0;
};

// The program's read of an .xls file.
Answer program(const std::string& path) {
  Count count;
  const bool failed = !velqa::workbookreader::readXls(path, count).empty();
  return {count.cells, failed};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The layout in this process too, where its coverage guides the mutations.
  const XlsLayout layout = XlsLayout::scan(size, [&](std::uint64_t at, char* buffer, std::size_t bytes) {
    if (at >= size) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(bytes, size - at);
    std::memcpy(buffer, data + at, n);
    return n;
  });
  fuzz::check(layout.error.empty() || (layout.cells() == 0 && !layout.needsFitting()));

  const int fd = ::memfd_create("xlsdiff", MFD_CLOEXEC);
  fuzz::check(fd >= 0);
  fuzz::check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const auto [byLibrary, byProgram] = inChild([&] { return alone(path); }, [&] { return program(path); });
  ::close(fd);
  if (byLibrary && !byLibrary->failed && byProgram && !byProgram->failed) {
    if (byProgram->cells < byLibrary->cells)
      std::fprintf(stderr, "the library alone reads %llu cells, the program %llu without a message\n",
                   byLibrary->cells, byProgram->cells);
    fuzz::check(byProgram->cells >= byLibrary->cells);
  }
  return 0;
}
