// A program run as a child of a benchmark with its standard output read
// through a pipe (never sent to /dev/null: GNU grep, for one, stops at the
// first match when its output goes nowhere).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildOutput {
  int status = 0;  // as waitpid gives it
  std::string text;
};

// The benchmark's environment with the entries of `set` ("NAME=value") in
// place of those of the same names.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& set) {
  std::vector<std::string> env = set;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& s : set) replaced = replaced || entry.rfind(s.substr(0, s.find('=') + 1), 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  return env;
}

// Runs args (args[0] looked up in PATH) with the given environment, reads
// all it writes to its standard output and waits for its end.
inline ChildOutput runReading(std::vector<std::string> args,
                              std::vector<std::string> env = environmentWith({})) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  ChildOutput result;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  waitpid(pid, &result.status, 0);
  return result;
}

}  // namespace bench
