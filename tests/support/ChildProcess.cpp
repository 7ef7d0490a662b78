/*
 * Starts a program with posix_spawn, writing to its standard input through one pipe and reading
 * its standard output and error through another. write sends whole strings. readUntil gathers
 * output in pending_ until a marker arrives and keeps whatever follows for the next call. wait
 * drains the remaining output before reaping the child. The destructor closes the input first, so
 * the child sees end of input, then waits, then closes the output.
 */
#include "support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Passed to posix_spawn so that the child inherits this process's environment.
extern char** environ;

namespace velqa::test {

ChildProcess::ChildProcess(std::vector<std::string> argv) {
  int toChild[2];
  int fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);
  // The child closes the parent's ends of both pipes. Otherwise it would hold the write end of its
  // own input and never see end of input when the parent closes in_.
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const int rc = posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; while it still held fromChild[1], reading out_ would never
  // reach end of file after the child exits.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv.front());
  }
}

ChildProcess::~ChildProcess() {
  if (in_ >= 0) close(in_);
  wait();
  if (out_ >= 0) close(out_);
}

void ChildProcess::write(const std::string& text) {
  // Loops because a pipe write may take only part of the text; a return of 0 or -1 counts as the
  // child having gone.
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = ::write(in_, text.data() + sent, text.size() - sent);
    if (n <= 0) throw std::runtime_error("the child process has gone");
    sent += static_cast<std::size_t>(n);
  }
}

std::string ChildProcess::readUntil(const std::string& marker) {
  std::size_t at;
  while ((at = pending_.find(marker)) == std::string::npos) {
    pollfd fd{out_, POLLIN, 0};
    // Waits at most 30 seconds for each read; poll returns 0 on timeout and -1 on error, and both
    // end the wait with what has arrived so far.
    if (poll(&fd, 1, 30000) <= 0) throw std::runtime_error("the child process does not answer: " + pending_);
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) throw std::runtime_error("the child process has gone: " + pending_);
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string text = pending_.substr(0, at);
  // Drops the text and the marker but keeps any later output in pending_ for the next call.
  pending_.erase(0, at + marker.size());
  return text;
}

void ChildProcess::kill(int signal) {
  // Does nothing once wait has reaped the child, because pid_ is then -1.
  if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::wait() {
  int status = 0;
  // What the child still prints is read (and kept), so that a child with
  // much to say, an error report say, never blocks on a full pipe.
  char buffer[4096];
  // Reads until end of file, when the child's output is closed, usually because it has ended; an
  // interrupted read is retried and any other error stops the draining.
  for (ssize_t n; pid_ > 0 && (n = read(out_, buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      pending_.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      break;
  }
  if (pid_ > 0) waitpid(pid_, &status, 0);
  // Marks the child as reaped, so a second wait, the destructor's included, returns 0 without
  // calling waitpid.
  pid_ = -1;
  return status;
}

}  // namespace velqa::test
