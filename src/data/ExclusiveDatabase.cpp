/*
 * Takes the file in steps: wait out this process's own holders, confirm it is an account database,
 * open it, then take and keep the exclusive lock. The first step that fails sets state_ and error_
 * and stops there. Only Held keeps a connection.
 */
#include "data/ExclusiveDatabase.h"

#include <sqlite3.h>

#include "data/AccountDatabase.h"
#include "data/DatabaseError.h"
#include "platform/DatabaseFiles.h"

namespace velqa {

ExclusiveDatabase::ExclusiveDatabase(const std::string& path, std::chrono::milliseconds grace) {
  if (!DatabaseFiles::waitUntilReleased(path, grace)) {
    state_ = State::InUse;
    // Only here is the holder known to be this process.
    inUseHere_ = true;
    error_ = "账户数据库正被本程序的另一项工作使用：" + path;
    return;
  }
  const AccountDatabase::Verdict verdict = AccountDatabase::Examine(path, grace);
  if (!verdict.ok()) {
    state_ = verdict.busy ? State::InUse : State::Failed;
    error_ = verdict.problem;
    return;
  }
  try {
    connection_ = std::make_unique<DatabaseConnection>(path);
  } catch (const DatabaseError& e) {
    error_ = e.what();
    // A failed open leaves state_ at its initial Failed.
    return;
  }
  connection_->setBusyTimeout(grace);
  // The exclusive lock is taken once and kept until the connection closes:
  // while an open connection anywhere holds its shared lock this fails.
  if (connection_->exec("PRAGMA locking_mode=EXCLUSIVE") != SQLITE_OK) {
    error_ = connection_->error();
    connection_.reset();
    return;
  }
  // The empty exclusive transaction is what acquires the lock; under locking_mode=EXCLUSIVE the
  // lock is kept after COMMIT.
  const int rc = connection_->exec("BEGIN EXCLUSIVE");
  if (rc == SQLITE_OK && connection_->exec("COMMIT") == SQLITE_OK) {
    state_ = State::Held;
    return;
  }
  state_ = isBusyCode(rc) ? State::InUse : State::Failed;
  error_ =
      state_ == State::InUse ? AccountDatabase::BusyReason(connection_->error(), path) : connection_->error();
  connection_.reset();
}

ExclusiveDatabase::~ExclusiveDatabase() = default;

std::string ExclusiveDatabase::compact() {
  if (state_ != State::Held) return error_;
  return connection_->exec("VACUUM") == SQLITE_OK ? std::string() : connection_->error();
}

}  // namespace velqa
