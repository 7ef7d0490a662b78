// A second copy of the program's road to an account database, in a process
// of its own, for the tests that need two processes on one file. One command
// a line on standard input, one answer line on standard output:
//   open PATH    a TMyADO on PATH (as every window and send makes one)
//   exec SQL     ExecSQL on it                 -> "ok"
//   value SQL    QueryValue on it              -> the value, "" for NULL
//   check PATH   AccountDatabase::Check        -> "ok" or the reason
//   close        the TMyADO goes               -> "ok"
//   crash        ends the process at once: no connection is closed
// A failure answers "error CODE TEXT" (CODE the engine's, 0 for none).
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "data/AccountDatabase.h"
#include "data/MyADO.h"

namespace {

std::string failure(const std::string& text, int code) {
  return "error " + std::to_string(code) + " " + text;
}

std::string answer(std::unique_ptr<velqa::TMyADO>& db, const std::string& verb, const std::string& rest) {
  using velqa::TMyADO;
  if (verb == "open") {
    db = std::make_unique<TMyADO>(rest);
    const velqa::ExecResult opened = db->OpenResult();
    return db->IsOpen() ? "ok" : failure(opened.error(), opened.code());
  }
  if (verb == "check") {
    const std::string problem = velqa::AccountDatabase::Check(rest);
    return problem.empty() ? "ok" : problem;
  }
  if (verb == "close") {
    db.reset();
    return "ok";
  }
  if (verb == "crash") _exit(0);
  if (!db) return failure("nothing open", 0);
  if (verb == "exec") {
    const velqa::ExecResult done = db->ExecSQL(rest);
    return done ? "ok" : failure(done.error(), done.code());
  }
  if (verb == "value") {
    try {
      return db->QueryValue(rest).value_or("");
    } catch (const velqa::DatabaseError& e) {
      return failure(e.what(), e.code());
    }
  }
  return failure("unknown command " + verb, 0);
}

}  // namespace

int main() {
  std::unique_ptr<velqa::TMyADO> db;
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::cout << answer(db, verb, rest) << std::endl;
  }
  return 0;
}
