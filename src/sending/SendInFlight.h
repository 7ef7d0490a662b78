#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/ExecResult.h"

namespace velqa {

class TMyADO;

// A request that is out: written (and committed) before the request goes to
// the service and dropped in the commit of its answer, so that a send cut
// short while it waited (a crash, a killed process, a quit that gave up)
// leaves in the account database which numbers may have been billed without
// a record. One per send; another copy of the program on the account keeps
// its own. A mark whose process has ended is told at the next login; an MMS
// mark then stays, without an owner, for the composer to ask about.
class SendInFlight {
 public:
  // The table, made by the first send on an account database older than it;
  // the template holds the same statement.
  static constexpr const char* CreateTable =
      "CREATE TABLE IF NOT EXISTS sendinflight (kind TEXT NOT NULL, sendkey TEXT NOT NULL, "
      "owner TEXT NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL, total INTEGER NOT NULL, "
      "sendtime TEXT NOT NULL, numbers TEXT NOT NULL, title TEXT NOT NULL DEFAULT '', "
      "PRIMARY KEY (kind, sendkey))";
  static constexpr const char* Sms = "sms";
  static constexpr const char* Mms = "mms";

  struct Mark {
    std::string kind;
    std::string key;        // the send's own
    std::string owner;      // the process that wrote it (Owner()); empty once told
    std::size_t first = 0;  // the numbers [first, last) of the send's `total`
    std::size_t last = 0;
    std::size_t total = 0;
    std::string sendTime;
    std::string numbers;  // the request's numbers, comma-joined as sent
    std::string title;    // an MMS's title as typed; empty for an SMS
  };

  // This process, as marks name it: its id and its start time, so that a
  // later process with the same id is not taken for it.
  static std::string Owner();
  // Whether the process a mark names still runs.
  static bool Alive(const std::string& owner);

  // Each shows nothing; Set replaces the send's mark. Ensure makes the table,
  // or gives an older one the title.
  static ExecResult Ensure(TMyADO& db);
  static ExecResult Set(TMyADO& db, const Mark& mark);
  static ExecResult Clear(TMyADO& db, const std::string& kind, const std::string& key);
  // The send's mark, if any. Raises DatabaseError.
  static std::optional<Mark> Find(TMyADO& db, const std::string& kind, const std::string& key);
  // The marks of that kind, oldest first, told ones among them (a told mark
  // stays for the composer's question). Raises DatabaseError.
  static std::vector<Mark> Marks(TMyADO& db, const std::string& kind);
  // The marks of that kind whose process has ended and that have not been
  // told, oldest first. Raises DatabaseError.
  static std::vector<Mark> Abandoned(TMyADO& db, const std::string& kind);
  // The mark has been told: it stays, owned by no process.
  static ExecResult Told(TMyADO& db, const std::string& kind, const std::string& key);
};

}  // namespace velqa
