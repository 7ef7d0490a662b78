#include "data/AccountDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "data/DatabaseError.h"
#include "platform/StringList.h"

namespace velqa {

const std::vector<std::string>& AccountDatabase::RequiredTables() {
  static const std::vector<std::string> tables = {"member",    "membertype", "message",
                                                  "messagelb", "send",       "receive"};
  return tables;
}

const std::vector<std::string>& AccountDatabase::StandardMemberColumns() {
  static const std::vector<std::string> columns = {"mobilephone", "address",    "id",   "phone", "birthday",
                                                   "addtime",     "updatetime", "lb",   "demo",  "xb",
                                                   "sex",         "name",       "email"};
  return columns;
}

bool AccountDatabase::IsStandardMemberColumn(const std::string& name) {
  const auto& columns = StandardMemberColumns();
  return std::any_of(columns.begin(), columns.end(), [&](const std::string& c) { return sameText(c, name); });
}

bool AccountDatabase::IsTemplate(const std::string& path) {
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  return sameText(p.filename().string(), "smsdata.mdb") &&
         sameText(p.parent_path().filename().string(), "DataBase");
}

namespace {

namespace fs = std::filesystem;

// The engine's text and code of a failure; no text: none.
struct Failure {
  std::string text;
  int code = 0;
};

Failure failureOf(sqlite3* db) { return {sqlite3_errmsg(db), sqlite3_extended_errcode(db)}; }

// Every page is looked at: damage past the first page would otherwise only
// show when a write reaches it ("database disk image is malformed").
Failure damage(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  Failure found;
  int rc = sqlite3_prepare_v2(db, "pragma quick_check", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (line && std::strcmp(line, "ok") != 0 && found.text.empty()) found.text = line;
    }
  }
  if (rc != SQLITE_DONE && found.text.empty()) found = failureOf(db);
  sqlite3_finalize(stmt);
  return found;
}

// A database every write of which would fail (a read-only file system, a
// folder where the journal cannot be made) is refused now, not after the
// operator's first change is lost. The write is rolled back.
Failure unwritable(sqlite3* db) {
  if (sqlite3_db_readonly(db, "main") == 1) return {"文件或所在的文件系统是只读的"};
  Failure error;
  if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) return failureOf(db);
  sqlite3_stmt* stmt = nullptr;
  int version = 0;
  if (sqlite3_prepare_v2(db, "pragma user_version", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  const std::string write = "pragma user_version=" + std::to_string(version);
  if (sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) error = failureOf(db);
  sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
  return error;
}

bool writableFolder(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// Looks at the file's header before the engine reads it as a database: it
// would take an empty or foreign file for a new, empty database and the
// operator would see an empty contact book instead of an error. The header
// comes through the connection's own handle on the file.
AccountDatabase::Verdict examineOn(DatabaseConnection& conn, const std::string& path) {
  std::string header;
  try {
    header = conn.header();
  } catch (const DatabaseError& e) {
    return {"无法读取账户数据库文件（" + std::string(e.what()) + "）：" + path};
  }
  if (std::string problem = AccountDatabase::HeaderProblem(header, path); !problem.empty()) return {problem};

  StringList present;
  sqlite3_stmt* stmt = nullptr;
  int rc =
      sqlite3_prepare_v2(conn.get(), "select name from sqlite_schema where type='table'", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      present.add(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  const Failure error = rc == SQLITE_DONE ? Failure() : failureOf(conn.get());
  sqlite3_finalize(stmt);
  if (!error.text.empty() && isBusyCode(error.code))
    return {AccountDatabase::BusyReason(error.text, path), true};
  // A file in WAL mode (header bytes 18 and 19 are 2) cannot even be read
  // where its log cannot be made: say so rather than call it damaged.
  const bool wal = header.size() >= 20 && header[18] == 2 && header[19] == 2;
  if (!error.text.empty() && wal && !writableFolder(path))
    return {"账户数据库文件无法写入（文件或所在的文件系统是只读的）：" + path};
  if (!error.text.empty()) return {"账户数据库文件已损坏或无法读取（" + error.text + "）：" + path};
  for (const auto& table : AccountDatabase::RequiredTables())
    if (present.indexOf(table) < 0) return {"文件不是本程序的账户数据库（缺少表 " + table + "）：" + path};
  return {};
}

// Opens the file and hands the connection to `examine`. Read-write, so that a
// journal left by a crash is rolled back rather than making a sound file
// look unreadable.
template <class Examine>
AccountDatabase::Verdict withConnection(const std::string& path, std::chrono::milliseconds busyTimeout,
                                        Examine examine) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {"找不到账户数据库文件：" + path};
  try {
    DatabaseConnection conn(path);
    conn.setBusyTimeout(busyTimeout);
    return examine(conn);
  } catch (const DatabaseError& e) {
    if (isBusyCode(e.code())) return {AccountDatabase::BusyReason(e.what(), path), true};
    return {"无法打开账户数据库文件（" + std::string(e.what()) + "）：" + path};
  }
}

}  // namespace

std::string AccountDatabase::HeaderProblem(std::string_view header, const std::string& path) {
  const auto has = [&](std::size_t at, std::string_view text) {
    return header.size() >= at + text.size() && header.compare(at, text.size(), text) == 0;
  };
  if (has(4, "Standard Jet DB") || has(4, "Standard ACE DB"))
    return "文件是旧版 Access (Jet) 数据库，本程序不能使用，请用本程序的数据库模板重新建立：" + path;
  if (!has(0, std::string_view("SQLite format 3\0", 16))) return "文件不是本程序的账户数据库：" + path;
  return {};
}

std::string AccountDatabase::BusyReason(const std::string& error, const std::string& path) {
  return "账户数据库文件正被其他程序或窗口占用，请稍后再试（" + error + "）：" + path;
}

AccountDatabase::Verdict AccountDatabase::Examine(const std::string& path,
                                                  std::chrono::milliseconds busyTimeout) {
  return withConnection(path, busyTimeout, [&](DatabaseConnection& conn) { return examineOn(conn, path); });
}

AccountDatabase::Verdict AccountDatabase::ExamineUsable(const std::string& path) {
  return withConnection(path, DatabaseConnection::BusyTimeout, [&](DatabaseConnection& conn) -> Verdict {
    if (Verdict verdict = examineOn(conn, path); !verdict.ok()) return verdict;
    if (const Failure error = damage(conn.get()); !error.text.empty()) {
      if (isBusyCode(error.code)) return {BusyReason(error.text, path), true};
      return {"账户数据库文件已损坏（" + error.text + "）：" + path};
    }
    if (const Failure refused = unwritable(conn.get()); !refused.text.empty()) {
      if (isBusyCode(refused.code)) return {BusyReason(refused.text, path), true};
      return {"账户数据库文件无法写入（" + refused.text + "）：" + path};
    }
    return {};
  });
}

}  // namespace velqa
