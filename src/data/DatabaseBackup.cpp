#include "data/DatabaseBackup.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "data/DatabaseConnection.h"
#include "data/DatabaseError.h"

namespace velqa {

namespace {

// Rows of a failed integrity check that are shown; the rest only repeat.
constexpr int kIntegrityRows = 5;

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Handle {
 public:
  // A file from outside gets the engine's guards against crafted files
  // (every page of such a file is checked by the integrity check before
  // anything else reads it).
  Handle(const std::string& path, const char* what,
         DatabaseConnection::Source source = DatabaseConnection::Source::Own) {
    try {
      connection_ = std::make_unique<DatabaseConnection>(path, source);
    } catch (const DatabaseError& e) {
      throw Failure(std::string(what) + "无法打开（" + e.what() + "）：" + path);
    }
    db_ = connection_->get();
  }
  // A connection that the caller keeps.
  explicit Handle(DatabaseConnection& connection) : db_(connection.get()) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  sqlite3* get() const { return db_; }
  std::string error() const { return sqlite3_errmsg(db_); }

  void exec(const std::string& sql, const char* what) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw Failure(std::string(what) + "（" + error() + "）");
  }
  // The first column of every row.
  std::vector<std::string> column(const std::string& sql, const char* what) {
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string> values;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        values.emplace_back(text ? text : "");
      }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw Failure(std::string(what) + "（" + error() + "）");
    return values;
  }
  std::string value(const std::string& sql, const char* what) {
    auto values = column(sql, what);
    return values.empty() ? std::string() : values.front();
  }

 private:
  std::unique_ptr<DatabaseConnection> connection_;
  sqlite3* db_ = nullptr;
};

// One online-backup step over the whole file: the source is read under one
// read transaction and the destination written in one write transaction.
void copyPages(Handle& from, Handle& to, const char* what) {
  sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!backup) throw Failure(std::string(what) + "（" + to.error() + "）");
  const int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) {
    const std::string error = sqlite3_errcode(to.get()) != SQLITE_OK ? to.error() : from.error();
    throw Failure(std::string(what) + "（" + (error == "not an error" ? sqlite3_errstr(rc) : error) + "）");
  }
}

std::string systemReason(const std::system_error& e, const std::string& path) {
  if (e.code() == std::errc::file_exists) return "文件已存在：" + path;
  return "无法写入文件（" + e.code().message() + "）：" + path;
}

std::string snapshot(Handle& from, const std::string& dest, DatabaseBackup::Existing existing) {
  std::error_code ec;
  if (existing == DatabaseBackup::Existing::Keep &&
      std::filesystem::exists(std::filesystem::symlink_status(dest, ec)))
    return "文件已存在：" + dest;
  try {
    AtomicFileWriter file(dest);
    {
      Handle to(file.tempPath(), "备份文件");
      copyPages(from, to, "读取账户数据库失败");
      // A copy of a file in WAL mode carries that mode in its header; the
      // copy is one file, so it leaves that mode.
      if (to.value("PRAGMA journal_mode", "写入备份文件失败") == "wal")
        to.exec("PRAGMA journal_mode=DELETE", "写入备份文件失败");
    }
    file.commit(existing);
  } catch (const Failure& e) {
    return e.what();
  } catch (const std::system_error& e) {
    return systemReason(e, dest);
  }
  return {};
}

// Writes the checked working copy at `source` into the database `to`.
void restoreInto(const std::string& source, Handle& to) {
  Handle from(source, "还原文件", DatabaseConnection::Source::Outside);
  from.exec("PRAGMA journal_mode=DELETE", "还原文件无法读取");
  to.value("select count(*) from sqlite_schema", "账户数据库无法读取");
  // A database in WAL mode takes pages of its own size only.
  if (to.value("PRAGMA journal_mode", "账户数据库无法读取") == "wal") {
    const std::string size = to.value("PRAGMA page_size", "账户数据库无法读取");
    if (from.value("PRAGMA page_size", "还原文件无法读取") != size) {
      from.exec("PRAGMA page_size=" + std::to_string(std::stoi(size)), "还原文件无法转换");
      from.exec("VACUUM", "还原文件无法转换");
    }
  }
  copyPages(from, to, "写入账户数据库失败");
}

}  // namespace

std::string DatabaseBackup::Snapshot(const std::string& source, const std::string& dest, Existing existing) {
  try {
    Handle from(source, "账户数据库");
    return snapshot(from, dest, existing);
  } catch (const Failure& e) {
    return e.what();
  }
}

std::string DatabaseBackup::Snapshot(DatabaseConnection& source, const std::string& dest, Existing existing) {
  Handle from(source);
  return snapshot(from, dest, existing);
}

std::string DatabaseBackup::CheckIntegrity(const std::string& path) {
  try {
    Handle db(path, "数据库文件", DatabaseConnection::Source::Outside);
    const auto rows =
        db.column("PRAGMA integrity_check(" + std::to_string(kIntegrityRows) + ")", "数据库文件无法检查");
    if (rows.size() == 1 && rows.front() == "ok") return {};
    std::string reason = "数据库文件已损坏（";
    for (std::size_t i = 0; i < rows.size(); ++i) reason += (i ? "；" : "") + rows[i];
    return reason + "）";
  } catch (const Failure& e) {
    return e.what();
  }
}

std::string DatabaseBackup::RestoreInto(const std::string& source, const std::string& target) {
  try {
    Handle to(target, "账户数据库");
    restoreInto(source, to);
  } catch (const Failure& e) {
    return e.what();
  }
  return {};
}

std::string DatabaseBackup::RestoreInto(const std::string& source, DatabaseConnection& target) {
  try {
    Handle to(target);
    restoreInto(source, to);
  } catch (const Failure& e) {
    return e.what();
  }
  return {};
}

}  // namespace velqa
