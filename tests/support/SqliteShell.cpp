#include "support/SqliteShell.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace velqa::test {

namespace {

constexpr const char* kDone = "<<velqa-done>>";

}  // namespace

SqliteShell::SqliteShell(const std::string& database) {
  int toShell[2];
  int fromShell[2];
  if (pipe(toShell) != 0 || pipe(fromShell) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toShell[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromShell[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fromShell[1], 2);
  posix_spawn_file_actions_addclose(&actions, toShell[1]);
  posix_spawn_file_actions_addclose(&actions, fromShell[0]);
  std::string shell = VELQA_SQLITE3_SHELL;
  std::string batch = "-batch";
  std::string path = database;
  char* argv[] = {shell.data(), batch.data(), path.data(), nullptr};
  const int rc = posix_spawn(&pid_, shell.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(toShell[0]);
  close(fromShell[1]);
  in_ = toShell[1];
  out_ = fromShell[0];
  if (rc != 0) throw std::runtime_error("cannot start " + shell);
  run(".timeout 2000");
}

SqliteShell::~SqliteShell() {
  if (in_ >= 0) close(in_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
  if (out_ >= 0) close(out_);
}

std::string SqliteShell::run(const std::string& sql) {
  const std::string text = sql + "\nselect '" + kDone + "';\n";
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = write(in_, text.data() + sent, text.size() - sent);
    if (n <= 0) throw std::runtime_error("the sqlite3 shell has gone");
    sent += static_cast<std::size_t>(n);
  }
  std::string output;
  const std::string marker = std::string(kDone) + "\n";
  while (output.size() < marker.size() ||
         output.compare(output.size() - marker.size(), marker.size(), marker)) {
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, 20000) <= 0) throw std::runtime_error("the sqlite3 shell does not answer: " + output);
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("the sqlite3 shell has gone: " + output);
    output.append(buffer, static_cast<std::size_t>(n));
  }
  output.resize(output.size() - marker.size());
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

}  // namespace velqa::test
