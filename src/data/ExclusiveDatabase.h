#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "data/DatabaseConnection.h"

namespace velqa {

// An account database held by one connection alone, for whole-file work that
// must lose nobody's write (compaction). Every connection of the program
// keeps a shared lock on the file for as long as it is open (the file runs in
// WAL mode), so the file can be had only while no other connection of any
// process has it open; and while it is held, nobody else can open it: their
// statements wait and then fail as busy.
class ExclusiveDatabase {
 public:
  enum class State { Held, InUse, Failed };

  // How long the taking waits for a connection that is only passing (a read
  // on a connection of its own); one that stays open does not go away.
  static constexpr std::chrono::milliseconds Grace{500};

  // Takes the account database at `path`, or finds it in use, or fails (not
  // an account database, cannot be opened). A connection of this process
  // that is ending (a worker's, as its work ends) is waited for as well,
  // within the same grace.
  explicit ExclusiveDatabase(const std::string& path, std::chrono::milliseconds grace = Grace);
  ~ExclusiveDatabase();
  ExclusiveDatabase(const ExclusiveDatabase&) = delete;
  ExclusiveDatabase& operator=(const ExclusiveDatabase&) = delete;

  State state() const { return state_; }
  // InUse because a connection of this process has the file open: no other
  // program is involved, and the operator is to wait for the program's own
  // work rather than close anything.
  bool inUseHere() const { return inUseHere_; }
  // Why it failed (the empty text otherwise).
  const std::string& error() const { return error_; }
  // The holding connection, while Held.
  DatabaseConnection& connection() { return *connection_; }

  // Compacts the file in place: the empty text on success, else the reason.
  std::string compact();

 private:
  State state_ = State::Failed;
  bool inUseHere_ = false;
  std::string error_;
  std::unique_ptr<DatabaseConnection> connection_;
};

}  // namespace velqa
