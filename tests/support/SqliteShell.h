#pragma once

#include <string>

#include "support/ChildProcess.h"

namespace velqa::test {

// Another process with a connection of its own on a database: the sqlite3
// shell, fed statements through a pipe. It stands for a second instance of
// the program (or any other tool) that has the account database open. The
// connection stays open until the object goes.
class SqliteShell {
 public:
  explicit SqliteShell(const std::string& database);

  // Runs the statements (";"-terminated) and returns what the shell printed,
  // error messages included, without the trailing line break.
  std::string run(const std::string& sql);

 private:
  ChildProcess shell_;
};

}  // namespace velqa::test
