// velqa-workbook: reads one workbook and writes its cells to standard output
// for the program (see WorkbookText). It runs as a process of its own with
// limits on its memory and time, so a damaged file that crashes or exhausts
// a reading library ends only this process.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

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

bool writeAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_CPU, 120);
#ifndef VELQA_ASAN
  limit(RLIMIT_AS, rlim_t{4} << 30);
#endif
  velqa::Workbook book;
  try {
    book = velqa::workbookreader::readFile(argv[1]);
  } catch (const std::bad_alloc&) {
    book.sheets.clear();
    book.error = "工作簿过大，内存不足";
  } catch (const std::exception& e) {
    book.sheets.clear();
    book.error = e.what();
  }
  return writeAll(velqa::workbookwire::encode(book)) ? 0 : 1;
}
