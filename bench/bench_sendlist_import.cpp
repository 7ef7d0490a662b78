// Importing a text file of 1,000,000 numbers into the send list through the
// real import path (read, check, scan, de-duplicate, sort, store), timed
// against `grep -c` scanning the same file in the same run; and the memory a
// list of 1,000,000 numbers holds.
#include <malloc.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ChildOutput.h"
#include "sending/NumberScan.h"
#include "sending/SendList.h"
#include "sending/SendListCommands.h"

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

// grep's count is read from its output, as ChildOutput takes it.
double timeGrep(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  const bench::ChildOutput grep = bench::runReading({"grep", "-c", "-E", "1[3-9][0-9]{9}", path});
  const auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(grep.status) || std::stol(grep.text.empty() ? "0" : grep.text) != Numbers) {
    std::fprintf(stderr, "grep -c counted \"%s\"\n", grep.text.c_str());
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
    const auto imported = commands.importFile(file);
    const auto t1 = std::chrono::steady_clock::now();
    if (!imported.error.empty() || !imported.added) {
      std::fprintf(stderr, "import failed: %s\n", imported.error.c_str());
      return 1;
    }
    added = *imported.added;
    bestImport = std::min(bestImport, seconds(t1 - t0));
  }
  // Where the time goes: the scan with its validity test and the store
  // (de-duplication, sorting, merging), each timed apart on a text in memory;
  // the rest is reading the file in small blocks.
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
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
