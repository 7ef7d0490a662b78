// velqa_peak_memory: stands in for the workbook reader in tests that measure
// it. It runs the reader named by $VELQA_MEASURED_HELPER with the arguments
// it was given (as the reader's parent, so "--parent" names this process),
// appends the most memory the reader held (resident, in bytes) as a line to
// $VELQA_PEAK_FILE, then passes its output on: held back until the reader
// has ended, since the program ends the reader's process once it has read
// the end of the output. Started with fork, not vfork, so the count begins
// with this small process, not the test's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  const char* helper = std::getenv("VELQA_MEASURED_HELPER");
  const char* peakFile = std::getenv("VELQA_PEAK_FILE");
  if (!helper || !peakFile) return 2;
  std::vector<std::string> args{helper};
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
    if (args.back() == "--parent" && i + 1 < argc) {
      args.push_back(std::to_string(::getpid()));
      ++i;
    }
  }
  std::vector<char*> argvOut;
  for (auto& a : args) argvOut.push_back(a.data());
  argvOut.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return 2;
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(helper, argvOut.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string output;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  std::ofstream(peakFile, std::ios::app) << static_cast<long long>(usage.ru_maxrss) * 1024 << '\n';
  for (std::size_t done = 0; done < output.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, output.data() + done, output.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
