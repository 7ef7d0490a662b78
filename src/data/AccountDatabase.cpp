#include "data/AccountDatabase.h"

#include <sqlite3.h>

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

// Looks at the file's header before SQLite does: SQLite would take an empty
// or foreign file for a new, empty database and the operator would see an
// empty contact book instead of an error.
std::string AccountDatabase::Check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "找不到账户数据库文件：" + path;
  char header[100] = {};
  in.read(header, sizeof header);
  const auto got = static_cast<std::size_t>(in.gcount());
  const auto has = [&](std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return got >= at + n && std::memcmp(header + at, text, n) == 0;
  };
  if (has(4, "Standard Jet DB") || has(4, "Standard ACE DB"))
    return "文件是旧版 Access (Jet) 数据库，本程序不能使用，请用本程序的数据库模板重新建立：" + path;
  if (!has(0, "SQLite format 3")) return "文件不是本程序的账户数据库：" + path;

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
  if (!error.empty()) return "账户数据库文件已损坏或无法读取（" + error + "）：" + path;
  for (const auto& table : RequiredTables())
    if (present.indexOf(table) < 0) return "文件不是本程序的账户数据库（缺少表 " + table + "）：" + path;
  return {};
}

}  // namespace velqa
