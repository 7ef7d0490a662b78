#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  // The empty text when `path` is an account database; otherwise the Chinese
  // reason to show (missing file, a Jet file, not a database, tables missing).
  static std::string Check(const std::string& path);
  // Check, and also every page readable and a write possible (rolled back):
  // what a login asks of the account's database before it is used. Reads
  // the whole file, so it is kept for the login.
  static std::string CheckUsable(const std::string& path);
};

}  // namespace velqa
