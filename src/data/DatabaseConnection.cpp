/*
 * Opens SQLite connections with the program's common settings and marks each file held in
 * DatabaseFiles until the connection is destroyed. A failing constructor closes any half-made
 * handle and throws, so every constructed object has a handle. header and compactInto reuse that
 * handle rather than open the file a second time.
 */
#include "data/DatabaseConnection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "data/DatabaseError.h"
#include "platform/DatabaseFiles.h"
#include "platform/OwnerOnly.h"

namespace velqa {

DatabaseConnection::DatabaseConnection(const std::string& path, Source source) {
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still leave a handle, whose text and extended code say more than the bare
    // code does; that handle must be closed too.
    const std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseError(text, code);
  }
  if (source == Source::Outside) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  }
  setBusyTimeout(BusyTimeout);
  sqlite3_extended_result_codes(db_, 1);
  const char* name = sqlite3_db_filename(db_, "main");
  // The engine's own name for the main file is held, or the path when that name is empty (an
  // in-memory database); the destructor releases this same text.
  held_ = name && *name ? name : path;
  DatabaseFiles::hold(held_);
}

DatabaseConnection::~DatabaseConnection() {
  sqlite3_close_v2(db_);
  DatabaseFiles::release(held_);
}

std::string DatabaseConnection::error() const { return sqlite3_errmsg(db_); }

int DatabaseConnection::errorCode() const { return sqlite3_extended_errcode(db_); }

void DatabaseConnection::setBusyTimeout(std::chrono::milliseconds timeout) {
  sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

int DatabaseConnection::exec(const std::string& sql) {
  // The mask keeps only the primary code, so callers can compare with SQLITE_OK or SQLITE_BUSY
  // even though extended codes are on.
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) & 0xff;
}

std::string DatabaseConnection::header() {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    throw DatabaseError("无法读取文件头");
  sqlite3_int64 size = 0;
  if (const int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK)
    throw DatabaseError(sqlite3_errstr(rc), rc);
  char bytes[100];
  // Example: a 40-byte file gives 40 bytes, while a new empty file gives size 0, no read at all
  // and the empty string.
  const int n = static_cast<int>(std::min<sqlite3_int64>(size, sizeof bytes));
  if (n > 0) {
    if (const int rc = file->pMethods->xRead(file, bytes, n, 0); rc != SQLITE_OK)
      throw DatabaseError(sqlite3_errstr(rc), rc);
  }
  return std::string(bytes, static_cast<std::size_t>(std::max(n, 0)));
}

std::string DatabaseConnection::compactInto(const std::string& destination) {
  const int fd = OwnerOnly::createFile(destination);
  if (fd < 0) return std::generic_category().message(errno) + "：" + destination;
  ::close(fd);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "VACUUM INTO ?", -1, &stmt, nullptr);
  // SQLITE_STATIC is enough here: destination outlives the statement, which is finalized below.
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 1, destination.c_str(), -1, SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  // Taken before finalize, while the failed step's text is still the connection's last error.
  const std::string reason = rc == SQLITE_DONE ? std::string() : error();
  sqlite3_finalize(stmt);
  if (rc == SQLITE_DONE) return {};
  // A half-written copy is of no use to anyone; the file did not exist before.
  std::error_code ec;
  std::filesystem::remove(destination, ec);
  return reason;
}

}  // namespace velqa
