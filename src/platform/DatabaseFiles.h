#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace velqa {

// The database files that a connection of this process has open, and the
// modes those files are kept in.
//
// A lock on a file belongs to the process, not to the handle that took it:
// closing any other handle on a database (or on its -wal, -shm or -journal)
// drops the locks of every connection of the process on it, and another
// process's client then takes the file for unused and deletes the log of
// committed writes under them. So nothing but the engine opens such a file:
// every reader of a file the operator names asks here first.
class DatabaseFiles {
 public:
  DatabaseFiles() = delete;

  // Raised for a file that a connection of the process has open.
  class InUse : public std::runtime_error {
   public:
    explicit InUse(const std::string& path);
  };

  // A connection on `path` opens and closes (counted: several may be open).
  static void hold(const std::string& path);
  static void release(const std::string& path);
  // True when `path` names a database held open, or its -wal, -shm or
  // -journal, under whatever name (compared by device and inode; only stat
  // is used, which opens nothing).
  static bool isHeld(const std::string& path);
  // Waits until no connection of the process has `path` open, at most
  // `timeout`: true when none has.
  static bool waitUntilReleased(const std::string& path, std::chrono::milliseconds timeout);
  // Raises InUse when isHeld(path).
  static void refuseHeld(const std::string& path);

  // A database and its logs are readable by their owner only: any group or
  // other bits are taken away from the files that exist (OwnerOnly::narrow).
  // The engine gives the logs it makes the mode of the database, so a
  // database kept this way stays so with its logs.
  static void keepPrivate(const std::string& path);
};

}  // namespace velqa
