#pragma once

#include <chrono>
#include <string>

struct sqlite3;

namespace velqa {

// One connection to an SQLite file with what every connection of the program
// gets: the busy timeout, the engine's extended result codes, and the file
// noted as held open (DatabaseFiles) for as long as the connection lives, so
// that no other road of the process opens it meanwhile.
class DatabaseConnection {
 public:
  // How long a statement waits for a lock that another connection holds
  // before it fails with a busy error.
  static constexpr std::chrono::milliseconds BusyTimeout{10000};

  // Whose file a connection opens. A file from outside (a backup being
  // restored) gets the engine's guards against crafted files on top: no
  // writes to the schema tables, and no function of its schema run with
  // trust.
  enum class Source { Own, Outside };

  // Opens an existing file (or ":memory:") read-write. Raises DatabaseError
  // (with the engine's code) when the engine cannot open it.
  explicit DatabaseConnection(const std::string& path, Source source = Source::Own);
  ~DatabaseConnection();
  DatabaseConnection(const DatabaseConnection&) = delete;
  DatabaseConnection& operator=(const DatabaseConnection&) = delete;

  sqlite3* get() const { return db_; }
  // The engine's text and extended code of the last failure.
  std::string error() const;
  int errorCode() const;
  void setBusyTimeout(std::chrono::milliseconds timeout);
  // Runs statements that return no rows; the engine's primary result code.
  int exec(const std::string& sql);
  // The first 100 bytes of the file (fewer when it is shorter), read through
  // the engine's own handle on it: a second handle of the process, once
  // closed, would drop the locks of every connection on the file.
  std::string header();

  // Writes a compacted copy to `destination`, which must not exist: it is
  // made first, readable by its owner only, and removed again on failure.
  // The empty text on success, otherwise the reason.
  std::string compactInto(const std::string& destination);

 private:
  sqlite3* db_ = nullptr;
  std::string held_;
};

}  // namespace velqa
