#pragma once

#include <sys/types.h>
#include <string>

namespace velqa::test {

// Another process with a connection of its own on a database: the sqlite3
// shell, fed statements through a pipe. It stands for a second instance of
// the program (or any other tool) that has the account database open. The
// connection stays open until the object goes.
class SqliteShell {
 public:
  explicit SqliteShell(const std::string& database);
  ~SqliteShell();
  SqliteShell(const SqliteShell&) = delete;
  SqliteShell& operator=(const SqliteShell&) = delete;

  // Runs the statements (";"-terminated) and returns what the shell printed,
  // error messages included, without the trailing line break.
  std::string run(const std::string& sql);

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // the shell's standard input
  int out_ = -1;  // its standard output and error
};

}  // namespace velqa::test
