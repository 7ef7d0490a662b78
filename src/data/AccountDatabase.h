#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "data/DatabaseConnection.h"

namespace velqa {

// What makes a file an account database, checked before any connection is
// used on it.
class AccountDatabase {
 public:
  AccountDatabase() = delete;

  // The tables every account database holds.
  static const std::vector<std::string>& RequiredTables();
  // The standard columns of member, in their listed order.
  static const std::vector<std::string>& StandardMemberColumns();
  // True when name is one of StandardMemberColumns, ASCII letter case ignored.
  static bool IsStandardMemberColumn(const std::string& name);
  // True for the template that new accounts are copied from ("smsdata.mdb"
  // in a folder "DataBase"): it is only ever copied, never opened.
  static bool IsTemplate(const std::string& path);
  // The empty text when the first bytes of a file (up to 100) start an
  // SQLite database; otherwise the reason to show, naming `path` (a Jet
  // file, any other file).
  static std::string HeaderProblem(std::string_view header, const std::string& path);

  // What a check found. A file that another connection kept locked for the
  // whole busy timeout is busy: nothing is known to be wrong with it, and
  // the same work may be tried again; it is never called damaged.
  struct Verdict {
    // Empty when the file may be used; otherwise the Chinese reason to show.
    std::string problem;
    bool busy = false;
    bool ok() const { return problem.empty(); }
  };

  // Whether `path` is an account database: missing file, a Jet file, not a
  // database, unreadable, tables missing, or busy. The file is read only
  // through the engine, so a check never disturbs a connection of this
  // process on the same file.
  static Verdict Examine(const std::string& path,
                         std::chrono::milliseconds busyTimeout = DatabaseConnection::BusyTimeout);
  // Examine, and also every page readable and a write possible (rolled back):
  // what a login asks of the account's database before it is used. Reads
  // the whole file, so it is kept for the login.
  static Verdict ExamineUsable(const std::string& path);

  // Examine's and ExamineUsable's reason alone (the empty text when usable).
  static std::string Check(const std::string& path) { return Examine(path).problem; }
  static std::string CheckUsable(const std::string& path) { return ExamineUsable(path).problem; }

  // The reason shown for a file that stayed locked: `error` is the engine's text.
  static std::string BusyReason(const std::string& error, const std::string& path);
};

}  // namespace velqa
