#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/ExecResult.h"
#include "platform/StringList.h"

namespace velqa {

class TMyADO;

// Where an MMS send that ended early goes on, so that no number is sent (and
// billed) the same MMS twice. A point belongs to what was sent: the title, the
// package's bytes (not its file name: generating the same MMS again gives it a
// new one) and the numbers in order. It is kept in the account database beside
// the send's rows, so it outlives the composer and the program and belongs to
// the account that paid; a send whose every number was answered drops it.
class MmsResume {
 public:
  // The table, made by the first send on an account database older than it;
  // the template holds the same statement.
  static constexpr const char* CreateTable =
      "CREATE TABLE IF NOT EXISTS mmsresume (sendkey TEXT PRIMARY KEY, done INTEGER NOT NULL)";

  // The point's key: a digest of the title, the package and the numbers.
  static std::string Key(std::string_view title, std::string_view package, const StringList& numbers);

  // How many numbers of the send the service has answered: 0 for a send
  // without a point. Makes the table when it is missing. Raises DatabaseError.
  static std::size_t Done(TMyADO& db, const std::string& key);

  // Writes that the first `done` of `total` numbers were answered; all of
  // them, or none, drops the point. Shows nothing.
  static ExecResult Save(TMyADO& db, const std::string& key, std::size_t done, std::size_t total);
  // What the process itself keeps: a point that could not be written (its
  // transaction failed, say) counts in Done() until the send is whole.
  static void Remember(const std::string& key, std::size_t done, std::size_t total, bool written);
};

}  // namespace velqa
