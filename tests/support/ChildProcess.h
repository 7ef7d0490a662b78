#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velqa::test {

// Another process fed through a pipe on its standard input, whose standard
// output and error come back through one pipe: the second process of the
// tests that need two on one file.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> argv);
  // Closes the child's input (a well-behaved child then ends) and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void write(const std::string& text);
  // What the child printed up to and without `marker`; raises when the child
  // ends or stays silent for 30 seconds first.
  std::string readUntil(const std::string& marker);
  // Waits for the child to end; its exit status as waitpid gives it. What it
  // printed meanwhile stays for readUntil.
  int wait();
  // Sends the child a signal (SIGKILL ends it at once, as a crash would).
  void kill(int signal);

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // the child's standard input
  int out_ = -1;  // its standard output and error
  std::string pending_;
};

}  // namespace velqa::test
