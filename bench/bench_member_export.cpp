// "导出数据" of a million contacts (the program's path: every contact of the
// table into an .xlsx workbook, streamed) against the sqlite3 shell writing
// the same table as CSV. Each runs as a process of its own on the same file,
// page cache warm, so both times are whole runs and both peaks are their own.
// Prints the times, the ratio of the two and each child's own peak memory.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "contacts/MemberExport.h"
#include "data/MyADO.h"
#include "support/BenchBook.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
  double seconds = 0;
  double peakMb = 0;
};

// The child's own peak resident memory, read from /proc while it stands at
// its exit with its memory still mapped. (The rusage of a child that was
// forked and then ran exec counts the memory of the process it was forked
// from: the kernel carries the old image's peak over into the new one.)
long peakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  throw std::runtime_error("no VmHWM for the child");
}

// Runs argv as a child with stdout sent to `output`; its wall time and peak
// resident memory. The child is traced only to be stopped once at its exit.
Run runChild(const std::vector<std::string>& args, const std::string& output) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!output.empty() && !std::freopen(output.c_str(), "w", stdout)) _exit(126);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // Stopped at its exec.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
    throw std::runtime_error("child did not start: " + args[0]);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  long peak = -1;
  for (;;) {
    if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("lost the child: " + args[0]);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int signal = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = peakKiB(pid);
      signal = 0;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak < 0)
    throw std::runtime_error("child failed: " + args[0] + " " + args[1]);
  return {seconds, static_cast<double>(peak) / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  // The child: the export alone, as the command runs it.
  if (argc == 4 && std::string(argv[1]) == "--export") {
    velqa::TMyADO db(argv[2]);
    // The window's progress box reads these two counts.
    std::atomic<std::size_t> done{0}, total{0};
    const auto written = velqa::MemberExport::Write(db, argv[3], velqa::MemberExport::kSheetRows,
                                                    [&](std::size_t d, std::size_t t) {
                                                      done = d;
                                                      total = t;
                                                      return true;
                                                    });
    return written > 0 && done == total ? 0 : 1;
  }
  QCoreApplication app(argc, argv);
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  int rc = 0;
  try {
    const velqa::test::BenchBook contacts("export", 1, n);
    const std::string& path = contacts.path();
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string csv = contacts.file("out.csv");
    const std::string book = contacts.file("out.xlsx");
    const std::vector<std::string> bare{"sqlite3", "-csv", "-header", path, "select * from member"};
    runChild(bare, csv);  // the file into the page cache
    Run best{1e9, 0}, ours{1e9, 0};
    for (int round = 0; round < 3; ++round) {
      const Run b = runChild(bare, csv);
      best.seconds = std::min(best.seconds, b.seconds);
      best.peakMb = std::max(best.peakMb, b.peakMb);
      fs::remove(book);
      const Run o = runChild({self, "--export", path, book}, "");
      ours.seconds = std::min(ours.seconds, o.seconds);
      ours.peakMb = std::max(ours.peakMb, o.peakMb);
    }
    std::printf("contacts: %zu (csv %.0f MB, workbook %.0f MB)\n", n, fs::file_size(csv) / 1e6,
                fs::file_size(book) / 1e6);
    std::printf("sqlite3 -csv: %.2f s, %.1f MB peak\n", best.seconds, best.peakMb);
    std::printf("export: %.2f s, %.1f MB peak\n", ours.seconds, ours.peakMb);
    std::printf("ratio member_export: %.2f (target <= 6)\n", ours.seconds / best.seconds);
    std::printf("ratio member_export_peak_mb: %.1f (target <= 50)\n", ours.peakMb);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
