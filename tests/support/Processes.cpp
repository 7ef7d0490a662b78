/*
 * Helpers for tests that watch processes and memory on Linux. childProcesses and processRuns read
 * the name, state and parent from /proc/PID/stat. waitFor polls a condition every 5 ms up to a
 * limit. Under AddressSanitizer, malloc and free hooks keep a count of live heap bytes, and
 * peakHeapGrowth reports the highest rise above the starting count while work runs; other builds
 * return -1. peakReaderMemory swaps the workbook helper in the environment for the measuring
 * program VELQA_PEAK_MEMORY, which writes peak sizes to a temporary file, then restores it and
 * returns the largest size written.
 */
#include "support/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define VELQA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQA_TEST_ASAN 1
#endif
#endif

#ifdef VELQA_TEST_ASAN
// The sanitizer's own calls (its header does not come with every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*allocated)(const volatile void*, std::size_t),
                                              void (*freed)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace velqa::test {

namespace {

// The name and the state and parent fields of /proc/PID/stat; false when the
// process is gone.
bool statOf(pid_t pid, std::string& name, char& state, pid_t& parent) {
  // The name lies between the first '(' and the last ')', since a process name may itself contain
  // spaces or parentheses; state and parent are the first two fields after it.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto open = line.find('(');
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  rest >> state >> parent;
  return static_cast<bool>(rest);
}

}  // namespace

std::vector<pid_t> childProcesses(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips entries of /proc that are not wholly a positive number.
    if (*end != 0 || pid <= 0) continue;
    std::string n;
    char state = 0;
    pid_t p = 0;
    // The kernel keeps only 15 characters of a process name, so a longer name is compared by its
    // first 15.
    if (statOf(static_cast<pid_t>(pid), n, state, p) && p == parent && n == name.substr(0, 15))
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return found;
}

bool processRuns(pid_t pid) {
  std::string name;
  char state = 0;
  pid_t parent = 0;
  // A zombie ('Z') or dead ('X') process counts as no longer running.
  return statOf(pid, name, state, parent) && state != 'Z' && state != 'X';
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

#ifdef VELQA_TEST_ASAN

namespace {

std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void onAllocate(const volatile void*, std::size_t size) {
  // live is the count after this allocation. The loop raises gPeak only while live exceeds it, and
  // a failed compare_exchange_weak reloads peak before the retry.
  const long long live = gLive.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
  long long peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
}

void onFree(const volatile void* p) {
  // The free hook passes no size, so the sanitizer gives the block's size.
  gLive.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(p)));
}

// Counted from the start, so that a block freed while work runs was counted
// when it was made.
[[maybe_unused]] const int gHooks = __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);

}  // namespace

long long peakHeapGrowth(const std::function<void()>& work) {
  const long long before = gLive.load();
  // The peak starts at the current live count, so only growth above it counts; allocations on
  // other threads during work count too.
  gPeak = before;
  work();
  return gPeak.load() - before;
}

#else

long long peakHeapGrowth(const std::function<void()>& work) {
  work();
  // -1 means no measurement, since there are no hooks without the sanitizer.
  return -1;
}

#endif

long long peakReaderMemory(const std::function<void()>& work) {
  const char* helper = std::getenv("VELQA_WORKBOOK_HELPER");
  // Without a helper there is nothing to measure, and -1 is returned.
  if (!helper) return -1;
  const std::string reader = helper;
  char name[] = "/tmp/velqa-peak-XXXXXX";
  // mkstemp creates a file with a unique name; only its name is used, so the descriptor is closed
  // at once.
  const int fd = ::mkstemp(name);
  if (fd < 0) return -1;
  ::close(fd);
  ::setenv("VELQA_MEASURED_HELPER", reader.c_str(), 1);
  ::setenv("VELQA_PEAK_FILE", name, 1);
  ::setenv("VELQA_WORKBOOK_HELPER", VELQA_PEAK_MEMORY, 1);
  // While work runs, the helper variable names the measuring program, which finds the real reader
  // and the peak file through the other two variables; afterwards the real reader is restored.
  work();
  ::setenv("VELQA_WORKBOOK_HELPER", reader.c_str(), 1);
  long long peak = -1;
  std::ifstream in(name);
  // The file may hold several sizes; the largest is returned, or -1 when none was written.
  for (long long bytes = 0; in >> bytes;) peak = std::max(peak, bytes);
  ::unlink(name);
  return peak;
}

}  // namespace velqa::test
