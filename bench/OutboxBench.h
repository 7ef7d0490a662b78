// What the outbox benchmarks share: a QApplication on the offscreen platform,
// an account file with a million `send` rows of today, and the statement the
// outbox's first load stands for.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/DatabaseConnection.h"
#include "platform/AppPath.h"
#include "platform/Clock.h"

namespace bench {

constexpr int Rows = 1000000;
constexpr int Rounds = 3;

inline double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

inline void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// A connection as the program opens one: read-write, busy timeout, the
// write-ahead log with synchronous=NORMAL.
inline sqlite3* open(const std::string& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  sqlite3_busy_timeout(db, static_cast<int>(velqa::DatabaseConnection::BusyTimeout.count()));
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
  check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db);
  return db;
}

inline std::string today() { return velqa::formatLocal(velqa::clock().now(), "yyyy-mm-dd"); }

// A fresh folder, removed at the end.
struct Folder {
  Folder() : path(std::filesystem::temp_directory_path() / ("velqa-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// The template with a million outbox rows of today: sends of 1000 numbers,
// each send at its own second.
inline std::string millionRows(const Folder& folder) {
  const std::string path = folder.file("million.mdb");
  std::filesystem::copy_file(velqa::resourcePath() + "DataBase/smsdata.mdb", path);
  sqlite3* db = open(path);
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db,
                           "insert into send(sendphone,sendtime,sendcontent,sendresult,sendcount) "
                           "values(?,?,?,?,1)",
                           -1, &stmt, nullptr),
        db);
  const std::string day = today();
  const char* text = "尊敬的客户，您好！本周六全场八折，欢迎光临。回复TD退订";
  for (int i = 0; i < Rows; ++i) {
    const int send = i / 1000;
    char time[32];
    std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", day.c_str(), send / 3600, send / 60 % 60,
                  send % 60);
    const std::string number = std::to_string(13800000000LL + i);
    sqlite3_bind_text(stmt, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, time, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, text, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 4, i % 7 ? "成功" : "失败:网关超时", -1, SQLITE_STATIC);
    check(sqlite3_step(stmt), db);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  return path;
}

inline std::unique_ptr<QApplication> offscreenApp() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "velqa-bench";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace bench
