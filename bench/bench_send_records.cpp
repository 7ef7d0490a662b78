// The outbox rows of a 100,000-number send written through SendRecords (one
// transaction per request of 100 numbers, holding that request's rows and the
// mark of the next request), timed against a bare loop of prepared statements
// doing the same in the same transactions, with the same journal and
// synchronous setting (every commit flushed to disk), in the same run.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/DatabaseConnection.h"
#include "platform/AppPath.h"
#include "sending/SendRecords.h"

namespace {

// Numbers is a multiple of Batch, so both sides write 1000 whole batches of 100; the bare loop
// indexes full batches and has no case for a short last one.
constexpr int Numbers = 100000;
constexpr int Batch = 100;
constexpr int Rounds = 3;
const char* const Text = "尊敬的客户，您好！本周六全场八折，欢迎光临。回复TD退订";
const char* const SendTime = "2026-12-14 15:00:00";

// Each round copies this file twice, so both sides start from the same empty database.
std::string templatePath() { return velqa::resourcePath() + "DataBase/smsdata.mdb"; }

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

velqa::StringList numbers() {
  velqa::StringList list;
  for (int i = 0; i < Numbers; ++i) list.add(std::to_string(13800000000L + i));
  return list;
}

// SendRecords is built before t0, so its setup is not timed. writeBatch gets the running total
// after each batch (100, 200, … 100000), 1000 calls in all; any failure ends the run.
double throughSendRecords(const std::string& db, const velqa::StringList& list) {
  velqa::SendRecords records(db, SendTime, list, Text, "60");
  const auto t0 = std::chrono::steady_clock::now();
  for (int sent = Batch; sent <= Numbers; sent += Batch) {
    if (!records.writeBatch(Batch, sent, Text, "成功")) {
      std::fprintf(stderr, "SendRecords failed: %s\n", records.lastError().c_str());
      std::exit(1);
    }
  }
  return seconds(std::chrono::steady_clock::now() - t0);
}

// SQLITE_DONE counts as success because a step of an insert or delete returns it.
void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

double bareLoop(const std::string& path, const velqa::StringList& list) {
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  sqlite3_busy_timeout(db, static_cast<int>(velqa::DatabaseConnection::BusyTimeout.count()));
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db);
  // The best bare form: one statement carries a whole request's rows.
  std::string sql = velqa::SendRecords::InsertSql;
  // The binds below take five parameters per row, so InsertSql must carry the first group of five;
  // Batch - 1 more groups make 500 in one statement.
  for (int i = 1; i < Batch; ++i) sql += ", (?, ?, ?, ?, ?)";
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
  sqlite3_stmt* mark = nullptr;
  check(sqlite3_prepare_v2(db,
                           "insert or replace into sendinflight (kind, sendkey, owner, first, last, total, "
                           "sendtime, numbers) values ('sms', 'bare', 'owner', ?, ?, ?, ?, ?)",
                           -1, &mark, nullptr),
        db);
  sqlite3_stmt* clear = nullptr;
  check(sqlite3_prepare_v2(db, "delete from sendinflight where kind = 'sms' and sendkey = 'bare'", -1, &clear,
                           nullptr),
        db);
  for (int first = 0; first < Numbers; first += Batch) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int i = first; i < first + Batch; ++i) {
      // The row's first parameter slot: for i = first + 3, at is 15 and the binds fill 16 to 20.
      const int at = (i - first) * 5;
      // SQLITE_STATIC holds because the list and the constants outlive the step that reads them.
      sqlite3_bind_text(stmt, at + 1, list[i].c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, at + 2, SendTime, -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, at + 3, Text, -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, at + 4, "成功", -1, SQLITE_STATIC);
      sqlite3_bind_int(stmt, at + 5, 1);
    }
    check(sqlite3_step(stmt), db);
    // Reset keeps the statement for the next batch, whose binds overwrite all 500 values.
    sqlite3_reset(stmt);
    // The mark for the next request goes into the same transaction as this request's rows: after
    // the first batch, next is 100 and the mark covers 100 to 200 with those hundred numbers
    // joined by commas.
    const int next = first + Batch;
    if (next < Numbers) {
      std::string numbers = list[next];
      for (int i = next + 1; i < next + Batch; ++i) numbers.append(",").append(list[i]);
      sqlite3_bind_int(mark, 1, next);
      sqlite3_bind_int(mark, 2, next + Batch);
      sqlite3_bind_int(mark, 3, Numbers);
      sqlite3_bind_text(mark, 4, SendTime, -1, SQLITE_STATIC);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on the local
      // string that ends with this block.
      sqlite3_bind_text(mark, 5, numbers.c_str(), -1, SQLITE_TRANSIENT);
      check(sqlite3_step(mark), db);
      sqlite3_reset(mark);
    } else {
      // After the last batch there is no next request, so the mark is deleted instead.
      check(sqlite3_step(clear), db);
      sqlite3_reset(clear);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(clear);
  sqlite3_finalize(mark);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return seconds(std::chrono::steady_clock::now() - t0);
}

}  // namespace

int main() {
  // A directory per process id keeps concurrent runs from sharing files.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("velqa-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto list = numbers();
  double bestRecords = 1e9;
  double bestBare = 1e9;
  for (int r = 0; r < Rounds; ++r) {
    const std::string a = dir + "/records" + std::to_string(r) + ".mdb";
    const std::string b = dir + "/bare" + std::to_string(r) + ".mdb";
    std::filesystem::copy_file(templatePath(), a);
    std::filesystem::copy_file(templatePath(), b);
    // The bare loop always runs first in a round; each side keeps its best of three, and the ratio
    // compares the bests.
    bestBare = std::min(bestBare, bareLoop(b, list));
    bestRecords = std::min(bestRecords, throughSendRecords(a, list));
  }
  std::printf(
      "send rows for %d numbers, one commit per %d: SendRecords %.1f ms, bare prepared loop %.1f ms\n",
      Numbers, Batch, bestRecords * 1000, bestBare * 1000);
  std::printf("ratio send_records: %.2f (target <= 1.2)\n", bestRecords / bestBare);
  std::filesystem::remove_all(dir);
  return 0;
}
