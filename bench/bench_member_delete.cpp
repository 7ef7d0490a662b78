// Deleting a million ticked contacts as the command does (the ticked rows'
// ids from the list, deleted in blocks of bound ids in one transaction, the
// rows taken out of the list) against the one statement that empties the group
// ("delete from member where lb=?"), run bare with the same connection
// settings and the same transaction cache. Each side runs in a process of its
// own (so neither finds memory the other has already touched), and each round
// starts both from copies of one file. Prints the times and their ratio.
#include <sqlite3.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "contacts/MemberCommands.h"
#include "contacts/MemberFieldLabels.h"
#include "contacts/MemberListModel.h"
#include "data/DatabaseConnection.h"
#include "data/MyADO.h"
#include "support/BenchBook.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kGroup = 1;

double since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string what = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(what);
  }
}

double bareDelete(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  sqlite3_busy_timeout(db, static_cast<int>(velqa::DatabaseConnection::BusyTimeout.count()));
  exec(db, "PRAGMA journal_mode=WAL");
  exec(db, "PRAGMA synchronous=NORMAL");
  const auto start = Clock::now();
  exec(db, "PRAGMA cache_size=-262144");
  exec(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "delete from member where lb=?", -1, &stmt, nullptr);
  sqlite3_bind_int64(stmt, 1, kGroup);
  if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  exec(db, "COMMIT");
  const double took = since(start);
  if (sqlite3_changes(db) == 0) throw std::runtime_error("nothing deleted");
  sqlite3_close_v2(db);
  return took;
}

double commandDelete(const std::string& path, std::size_t expected) {
  velqa::TMyADO db(path);
  velqa::MemberListModel rows;
  rows.setShowFields({"手机号码", "姓名"});
  rows.LoadData(db, velqa::GroupMembersClause(), {kGroup});
  rows.setAllChecked(true);
  const auto start = Clock::now();
  const auto ids = velqa::MemberCommands::CheckedIds(rows);
  velqa::MemberCommands::DeleteMembers(db, ids).throwIfFailed();
  rows.removeChecked();
  const double took = since(start);
  if (ids.size() != expected || rows.rowCount() != 0) throw std::runtime_error("not every contact went");
  if (db.QueryValue("select count(*) from member") != "0") throw std::runtime_error("contacts left");
  return took;
}

}  // namespace

// Runs this program again with args; the seconds it printed.
double runChild(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  FILE* out = popen(command.c_str(), "r");
  if (!out) throw std::runtime_error("cannot start " + command);
  double seconds = -1;
  const int read = std::fscanf(out, "%lf", &seconds);
  if (pclose(out) != 0 || read != 1) throw std::runtime_error("child failed: " + command);
  return seconds;
}

int main(int argc, char** argv) {
  // The children: one side of one round each.
  if (argc == 3 && std::string(argv[1]) == "--bare") {
    std::printf("%.6f\n", bareDelete(argv[2]));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--command") {
    std::printf("%.6f\n", commandDelete(argv[2], std::strtoul(argv[3], nullptr, 10)));
    return 0;
  }
  QCoreApplication app(argc, argv);
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  int rc = 0;
  try {
    const velqa::test::BenchBook book("delete", kGroup, n);
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string copy = book.file("a.mdb");
    const auto fresh = [&] {
      fs::remove(copy);
      fs::remove(copy + "-wal");
      fs::remove(copy + "-shm");
      fs::copy_file(book.path(), copy);
    };
    double bare = 1e9, ours = 1e9;
    for (int round = 0; round < 3; ++round) {
      fresh();
      bare = std::min(bare, runChild({self, "--bare", copy}));
      fresh();
      ours = std::min(ours, runChild({self, "--command", copy, std::to_string(n)}));
    }
    std::printf("contacts: %zu ticked\n", n);
    std::printf("delete from member where lb=?: %.2f s\n", bare);
    std::printf("delete of the ticked contacts: %.2f s\n", ours);
    std::printf("ratio member_delete: %.3f (target <= 1.3)\n", ours / bare);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
