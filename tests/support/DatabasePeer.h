#pragma once

#include <string>

#include "support/ChildProcess.h"

namespace velqa::test {

// Another process that reaches an account database the way the program does
// (TMyADO, AccountDatabase::Check): a second copy of the program on the same
// account. See tests/peer/DatabasePeer.cpp for the commands.
class DatabasePeer {
 public:
  DatabasePeer();

  // Sends one command line and returns the answer line.
  std::string ask(const std::string& command);
  // Ends the process at once, its connection left open as a crash leaves it.
  void crash();

 private:
  ChildProcess peer_;
};

}  // namespace velqa::test
