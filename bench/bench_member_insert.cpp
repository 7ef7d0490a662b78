// Bulk insert of contacts through TMyADO (bound parameters, one transaction)
// against the least the same work can cost: a bare loop of one prepared
// insert on the SQLite API, into the same table of a copy of the template
// (its indexes in place), on a connection of the same settings (WAL,
// synchronous=NORMAL, the bulk cache of a transaction, BEGIN IMMEDIATE).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/MyADO.h"
#include "platform/AppPath.h"
#include "support/MemberFill.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every field is text, because both sides bind only text, so the rows are built once and handed to
// each side unchanged.
struct Row {
  std::string id, name, mobile, lb, addtime;
};

// The fixed seed gives the same rows on every run, and both sides insert the same vector.
std::vector<Row> makeRows(std::size_t n) {
  std::mt19937_64 rng(20261214);
  std::vector<Row> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string mobile = velqa::test::randomMobile(rng);
    // Ids run from 1 to n, and lb is one of 0 to 19, kept as text.
    rows.push_back({std::to_string(i + 1), "联系人" + std::to_string(i), mobile, std::to_string(rng() % 20),
                    "2026-12-14 10:00:00"});
  }
  return rows;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The clock starts after the connection is open, so only the inserts and the commit are timed, as
// in runBare.
double runOurs(const std::vector<Row>& rows, const std::string& db) {
  velqa::TMyADO ado(db);
  if (!ado.IsOpen()) throw std::runtime_error("cannot open " + db);
  const std::string sql =
      "insert into "
      "member(id,name,mobilephone,phone,address,demo,birthday,sex,email,addtime,updatetime,lb,xb) "
      "values(?,?,?,?,?,?,?,?,?,?,?,?,?)";
  const auto start = Clock::now();
  {
    // Commit is reached only if every insert succeeds; a failed insert throws out of this scope
    // before it.
    velqa::TMyADO::Transaction t(ado);
    for (const auto& r : rows) {
      // The thirteen values follow the column list: the six empty strings fill phone to email, and
      // xb is empty too.
      ado.ExecSQL(sql, {r.id, r.name, r.mobile, "", "", "", "", "", "", r.addtime, r.addtime, r.lb, ""})
          .throwIfFailed();
    }
    t.Commit();
  }
  return seconds(start);
}

// Most calls expect SQLITE_OK; sqlite3_step passes SQLITE_DONE, since a finished insert answers
// with that.
void check(int rc, sqlite3* db, int expected = SQLITE_OK) {
  if (rc != expected) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

double runBare(const std::vector<Row>& rows, const std::string& path) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr), db);
  for (const char* pragma :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA cache_size=-262144"})
    check(sqlite3_exec(db, pragma, nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(
            db,
            "insert into "
            "member(id,name,mobilephone,phone,address,demo,birthday,sex,email,addtime,updatetime,lb,xb) "
            "values(?,?,?,?,?,?,?,?,?,?,?,?,?)",
            -1, &insert, nullptr),
        db);
  const auto start = Clock::now();
  check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  for (const auto& r : rows) {
    const auto text = [&](int at, const std::string& value) {
      // SQLITE_STATIC binds without a copy, which relies on the row's strings living past the step
      // and reset below.
      sqlite3_bind_text(insert, at, value.c_str(), static_cast<int>(value.size()), SQLITE_STATIC);
    };
    text(1, r.id);
    text(2, r.name);
    text(3, r.mobile);
    for (int at = 4; at <= 9; ++at) sqlite3_bind_text(insert, at, "", 0, SQLITE_STATIC);
    text(10, r.addtime);
    text(11, r.addtime);
    text(12, r.lb);
    sqlite3_bind_text(insert, 13, "", 0, SQLITE_STATIC);
    check(sqlite3_step(insert), db, SQLITE_DONE);
    // The reset readies the statement for the next row; all thirteen parameters are bound again
    // each time.
    sqlite3_reset(insert);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double took = seconds(start);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return took;
}

// The answer reads "rows/distinct numbers", for example "3/3" for three rows with three different
// mobiles, or "?" when no value comes back.
std::string count(const std::string& db) {
  velqa::TMyADO ado(db);
  return ado.QueryValue("select count(*) || '/' || count(distinct mobilephone) from member").value_or("?");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const fs::path dir = fs::temp_directory_path() / ("velqa-bench-insert-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string templ = velqa::resourcePath() + "DataBase/smsdata.mdb";
  const std::string ours = (dir / "ours.mdb").string(), bare = (dir / "bare.mdb").string();
  fs::copy_file(templ, ours);
  fs::copy_file(templ, bare);

  const auto rows = makeRows(n);

  int rc = 0;
  try {
    // The bare side always runs first, and each side writes its own copy of the template.
    const double bareSeconds = runBare(rows, bare);
    const double oursSeconds = runOurs(rows, ours);
    std::printf("rows: %zu\n", n);
    std::printf("bare prepared insert: %.2f s (%s rows/distinct)\n", bareSeconds, count(bare).c_str());
    std::printf("TMyADO bound inserts: %.2f s (%s rows/distinct)\n", oursSeconds, count(ours).c_str());
    // For example, 2.4 s against 2.0 s gives 1.200, right at the target.
    std::printf("ratio member_insert: %.3f (target <= 1.2)\n", oursSeconds / bareSeconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing, so rc is still returned.
  fs::remove_all(dir, ec);
  return rc;
}
