#include "data/AccountDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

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

// Every page is looked at: damage past the first page would otherwise only
// show when a write reaches it ("database disk image is malformed").
std::string damage(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  std::string found;
  int rc = sqlite3_prepare_v2(db, "pragma quick_check", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (line && std::strcmp(line, "ok") != 0 && found.empty()) found = line;
    }
  }
  if (rc != SQLITE_DONE && found.empty()) found = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return found;
}

// A database every write of which would fail (a read-only file system, a
// folder where the journal cannot be made) is refused now, not after the
// operator's first change is lost. The write is rolled back.
std::string unwritable(sqlite3* db) {
  if (sqlite3_db_readonly(db, "main") == 1) return "文件或所在的文件系统是只读的";
  std::string error;
  if (sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  sqlite3_stmt* stmt = nullptr;
  int version = 0;
  if (sqlite3_prepare_v2(db, "pragma user_version", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  const std::string write = "pragma user_version=" + std::to_string(version);
  if (sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) error = sqlite3_errmsg(db);
  sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
  return error;
}

bool writableFolder(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

}  // namespace

std::string AccountDatabase::HeaderProblem(std::string_view header, const std::string& path) {
  const auto has = [&](std::size_t at, std::string_view text) { return header.substr(at).starts_with(text); };
  if (header.size() >= 4 && (has(4, "Standard Jet DB") || has(4, "Standard ACE DB")))
    return "文件是旧版 Access (Jet) 数据库，本程序不能使用，请用本程序的数据库模板重新建立：" + path;
  if (!has(0, "SQLite format 3")) return "文件不是本程序的账户数据库：" + path;
  return {};
}

// Looks at the file's header before SQLite does: SQLite would take an empty
// or foreign file for a new, empty database and the operator would see an
// empty contact book instead of an error.
std::string AccountDatabase::Check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "找不到账户数据库文件：" + path;
  char header[100] = {};
  in.read(header, sizeof header);
  const auto got = static_cast<std::size_t>(in.gcount());
  if (std::string problem = HeaderProblem(std::string_view(header, got), path); !problem.empty())
    return problem;

  // Read-write, so that a journal left by a crash is rolled back rather than
  // making a sound file look unreadable.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    const std::string error = db ? sqlite3_errmsg(db) : "无法打开";
    sqlite3_close_v2(db);
    return "无法打开账户数据库文件（" + error + "）：" + path;
  }
  sqlite3_busy_timeout(db, 10000);
  StringList present;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "select name from sqlite_schema where type='table'", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      present.add(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  // A file in WAL mode (header bytes 18 and 19 are 2) cannot even be read
  // where its log cannot be made: say so rather than call it damaged.
  const bool wal = got >= 20 && header[18] == 2 && header[19] == 2;
  if (!error.empty() && wal && !writableFolder(path))
    return "账户数据库文件无法写入（文件或所在的文件系统是只读的）：" + path;
  if (!error.empty()) return "账户数据库文件已损坏或无法读取（" + error + "）：" + path;
  for (const auto& table : RequiredTables())
    if (present.indexOf(table) < 0) return "文件不是本程序的账户数据库（缺少表 " + table + "）：" + path;
  return {};
}

std::string AccountDatabase::CheckUsable(const std::string& path) {
  if (std::string problem = Check(path); !problem.empty()) return problem;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    const std::string error = db ? sqlite3_errmsg(db) : "无法打开";
    sqlite3_close_v2(db);
    return "无法打开账户数据库文件（" + error + "）：" + path;
  }
  sqlite3_busy_timeout(db, 10000);
  std::string problem;
  if (const std::string error = damage(db); !error.empty()) {
    problem = "账户数据库文件已损坏（" + error + "）：" + path;
  } else if (const std::string refused = unwritable(db); !refused.empty()) {
    problem = "账户数据库文件无法写入（" + refused + "）：" + path;
  }
  sqlite3_close_v2(db);
  return problem;
}

}  // namespace velqa
