// Importing a text file of 1,000,000 numbers into the send list through the
// real import path (read, check, scan, de-duplicate, sort, store), timed
// against `grep -c` scanning the same file in the same run; and the memory a
// list of 1,000,000 numbers holds.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sending/NumberScan.h"
#include "sending/SendList.h"
#include "sending/SendListCommands.h"

extern char** environ;

namespace {

constexpr int Numbers = 1000000;
constexpr int Rounds = 3;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

long rssKiB() {
  std::ifstream in("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string writeNumbers(const std::string& path) {
  std::vector<long> numbers(Numbers);
  const char* prefixes[] = {"138", "139", "150", "186", "189", "133", "130", "187"};
  for (int i = 0; i < Numbers; ++i) {
    numbers[i] = std::stol(prefixes[i % 8]) * 100000000L + (i * 7919L) % 100000000L;
  }
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42));
  std::ofstream out(path, std::ios::binary);
  for (long n : numbers) out << n << "\r\n";
  return path;
}

// grep's count goes to a pipe that this process reads: with its output on
// /dev/null, GNU grep stops at the first match.
double timeGrep(const std::string& path) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {"grep", "-c", "-E", "1[3-9][0-9]{9}", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("grep");
    std::exit(1);
  }
  close(out[1]);
  std::string count;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    count.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = std::chrono::steady_clock::now();
  close(out[0]);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || std::stol(count.empty() ? "0" : count) != Numbers) {
    std::fprintf(stderr, "grep -c counted \"%s\"\n", count.c_str());
    std::exit(1);
  }
  return seconds(t1 - t0);
}

}  // namespace

int main() {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("velqa-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = writeNumbers(dir + "/numbers.txt");

  double bestGrep = 1e9;
  double bestImport = 1e9;
  std::size_t added = 0;
  for (int r = 0; r < Rounds; ++r) {
    bestGrep = std::min(bestGrep, timeGrep(file));
    velqa::SendList list;
    velqa::SendListCommands commands(list, {});
    const auto t0 = std::chrono::steady_clock::now();
    added = commands.importFile(file);
    const auto t1 = std::chrono::steady_clock::now();
    bestImport = std::min(bestImport, seconds(t1 - t0));
  }
  // Where the time goes: the scan with its validity test and the store
  // (de-duplication, sorting, merging), each timed apart on a text in memory;
  // the rest is reading the file (two passes of small blocks: the UTF-8 check
  // and the scan's reads).
  const std::string text = velqa::SendListCommands::readNumberFile(file);
  double bestScan = 1e9;
  double bestStore = 1e9;
  for (int r = 0; r < Rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto keys = velqa::NumberScan::collect(text);
    const auto t1 = std::chrono::steady_clock::now();
    velqa::SendList list;
    list.beginUpdate();
    list.setSorted(true);
    list.addPackedNumbers(std::move(keys));
    list.endUpdate();
    const auto t2 = std::chrono::steady_clock::now();
    bestScan = std::min(bestScan, seconds(t1 - t0));
    bestStore = std::min(bestStore, seconds(t2 - t1));
  }
  std::printf("numbers imported: %zu\n", added);
  std::printf("of the import: read %.1f ms, scan+validity test %.1f ms, store+dedupe+sort %.1f ms\n",
              (bestImport - bestScan - bestStore) * 1000, bestScan * 1000, bestStore * 1000);
  std::printf("grep -c: %.1f ms, import: %.1f ms\n", bestGrep * 1000, bestImport * 1000);
  std::printf("ratio sendlist_import: %.2f (target <= 2)\n", bestImport / bestGrep);

  // Memory: RSS growth while a list of 1,000,000 numbers is built and held.
  malloc_trim(0);
  const long before = rssKiB();
  velqa::SendList list;
  velqa::SendListCommands(list, {}).importFile(file);
  malloc_trim(0);
  const long after = rssKiB();
  std::printf("1,000,000-number list: %.1f MB held by its buffers, RSS growth %.1f MB (target < 100 MB)\n",
              list.memoryBytes() / 1048576.0, (after - before) / 1024.0);

  std::filesystem::remove_all(dir);
  return 0;
}
