#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "data/ExecResult.h"
#include "platform/StringList.h"

namespace velqa {

class TMyADO;

// What the service has billed of an MMS, number by number, so that no number
// is sent (and billed) the same MMS twice, whatever list it stands in. An MMS
// is its title and its package's bytes (not its file name: generating the
// same MMS again gives it a new one). Each number of a send that is under way
// or ended early has a row: claimed by the process that sends it, or billed
// once the service answered its call. The rows live in the account database
// beside the send's own, so they outlive the composer and the program and
// belong to the account that paid; a send that got every number answered
// drops its rows, and one that stopped drops the numbers it never sent.
class MmsResume {
 public:
  // The table, made by the first send on an account database older than it;
  // the template holds the same statement.
  static constexpr const char* CreateTable =
      "CREATE TABLE IF NOT EXISTS mmsnumbers (mmskey TEXT NOT NULL, phone TEXT NOT NULL, owner TEXT NOT "
      "NULL, "
      "billed INTEGER NOT NULL, PRIMARY KEY (mmskey, phone))";
  // Where a send went on in an earlier version of the program: per send (an
  // MMS to one whole list), how many of its numbers, in order, were answered.
  // Read so that such a point still counts, and dropped once it was asked about.
  static constexpr const char* CreateLegacyTable =
      "CREATE TABLE IF NOT EXISTS mmsresume (sendkey TEXT PRIMARY KEY, done INTEGER NOT NULL)";

  // The MMS's key: a digest of the title and the package.
  static std::string MmsKey(std::string_view title, std::string_view package);
  // A send's key: a digest of the title, the package and the numbers in order.
  static std::string SendKey(std::string_view title, std::string_view package, const StringList& numbers);

  struct Row {
    std::string owner;  // SendInFlight::Owner() of the process that wrote it
    bool billed = false;
  };
  // The rows of the MMS, by number. Makes the table when it is missing.
  // Raises DatabaseError.
  static std::map<std::string, Row> Rows(TMyADO& db, const std::string& mmsKey);
  // How many numbers an earlier version's point says were answered: 0 for
  // none. Raises DatabaseError.
  static std::size_t LegacyDone(TMyADO& db, const std::string& sendKey);

  // Each shows nothing and writes inside the caller's transaction.
  // The numbers of a send that starts, as this process's: those to send
  // claimed, those it skips billed.
  static ExecResult Claim(TMyADO& db, const std::string& mmsKey, const StringList& toSend,
                          const StringList& skipped);
  static ExecResult Billed(TMyADO& db, const std::string& mmsKey, const StringList& numbers);
  // This process's rows of a send's numbers: all of them once the send got
  // every number answered, the claimed ones (never sent) when it ended early.
  static ExecResult Release(TMyADO& db, const std::string& mmsKey, const StringList& numbers, bool whole);
  static ExecResult DropLegacy(TMyADO& db, const std::string& sendKey);

  // What this process keeps of answers that it could not write (a full
  // disk): those numbers count as billed here until a write takes them.
  static void Remember(const std::string& mmsKey, const StringList& numbers);
  static void Forget(const std::string& mmsKey, const StringList& numbers);
  static std::set<std::string> Remembered(const std::string& mmsKey);
};

}  // namespace velqa
