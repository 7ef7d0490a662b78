#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace velqa {

// True for the engine's result codes that mean the file or a table was kept
// locked by another connection for the whole busy timeout.
inline bool isBusyCode(int code) {
  code &= 0xff;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Raised by the reads of TMyADO (values, rows, names) and by a transaction
// that cannot begin or commit. what() is the engine's own text.
class DatabaseError : public std::runtime_error {
 public:
  // code: the engine's result code, 0 when the error is the program's own.
  explicit DatabaseError(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}

  int code() const { return code_; }
  // The file stayed locked by another connection for the whole busy timeout:
  // nothing happened, and the same work may be tried again.
  bool busy() const { return isBusyCode(code_); }

 private:
  int code_ = 0;
};

}  // namespace velqa
