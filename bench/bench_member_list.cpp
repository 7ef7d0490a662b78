// Loading one group of a million contacts into the contact list's model (the
// path of a click on the group) against a bare read of the same statement:
// every row stepped, every column's text touched, nothing kept. Both read on a
// fresh connection with the same settings, as the program's row reads do.
// Prints the times, the ratios model / bare for a load into an empty list
// (new memory) and for a load that replaces a full one (a click on the group
// again, a sort), and the memory the list holds per byte of its value text:
// the resident memory the process gained since before the first load (what
// the operator's machine gives the list, whatever the allocator keeps), at
// the first load and after three returns to the group from a small one.
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "contacts/MemberFieldLabels.h"
#include "contacts/MemberListModel.h"
#include "data/DatabaseConnection.h"
#include "data/MyADO.h"
#include "support/BenchBook.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kGroup = 1;
// A small group beside it.
constexpr std::int64_t kSmallGroup = 2;
constexpr std::size_t kSmallGroupContacts = 100;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::size_t residentBytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The bare read: the group click's statement, stepped to the end.
double bareRead(const std::string& path, std::size_t& rows, std::size_t& bytes) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path);
  sqlite3_busy_timeout(db, static_cast<int>(velqa::DatabaseConnection::BusyTimeout.count()));
  const std::string sql = velqa::MemberListSelect + velqa::GroupMembersClause();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_bind_int64(stmt, 1, kGroup);
  const int columns = sqlite3_column_count(stmt);
  rows = bytes = 0;
  unsigned checksum = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) {
      const auto* text = sqlite3_column_text(stmt, c);
      const int n = sqlite3_column_bytes(stmt, c);
      bytes += static_cast<std::size_t>(n);
      if (text && n > 0) checksum += text[n - 1];
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  const double took = seconds(start);
  if (checksum == 1) std::printf(" ");
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  int rc = 0;
  try {
    const velqa::test::BenchBook book("list", kGroup, n);
    const std::string& path = book.path();
    velqa::TMyADO db(path);
    velqa::test::fillContacts(db, kSmallGroup, kSmallGroupContacts);

    velqa::MemberListModel model;
    model.setShowFields({"手机号码", "姓名"});
    std::size_t rows = 0, bytes = 0;
    bareRead(path, rows, bytes);  // the file into the page cache
    const std::size_t before = residentBytes();
    double bare = 1e9, first = 0, ours = 1e9, firstHeld = 0;
    for (int round = 0; round < 4; ++round) {
      bare = std::min(bare, bareRead(path, rows, bytes));
      // The first click fills an empty list; the others replace a full one,
      // as clicking the group again or sorting it does.
      const auto start = Clock::now();
      model.LoadData(db, velqa::GroupMembersClause(), {kGroup});
      const double took = seconds(start);
      if (round == 0) {
        first = took;
        firstHeld = static_cast<double>(residentBytes() - before);
      } else {
        ours = std::min(ours, took);
      }
    }
    if (static_cast<std::size_t>(model.rowCount()) != rows) throw std::runtime_error("row counts differ");
    // The operator looks at a small group and comes back, three times.
    for (int round = 0; round < 3; ++round) {
      model.LoadData(db, velqa::GroupMembersClause(), {kSmallGroup});
      if (static_cast<std::size_t>(model.rowCount()) != kSmallGroupContacts)
        throw std::runtime_error("the small group has " + std::to_string(model.rowCount()) + " rows");
      model.LoadData(db, velqa::GroupMembersClause(), {kGroup});
    }
    const double reloadedHeld = static_cast<double>(residentBytes() - before);
    const double held = static_cast<double>(model.rows().bytes());
    const double text = static_cast<double>(model.rows().textBytes());
    std::printf("rows: %zu (%zu distinct columns kept)\n", rows, model.rows().cells());
    std::printf("bare read: %.2f s (%.0f MB of text stepped over)\n", bare, static_cast<double>(bytes) / 1e6);
    std::printf("model load into an empty list: %.2f s\n", first);
    std::printf("model load replacing the list: %.2f s, buffers of %.0f MB for %.0f MB of text\n", ours,
                held / 1e6, text / 1e6);
    std::printf(
        "resident memory gained: %.0f MB at the first load, %.0f MB after three returns to the group\n",
        firstHeld / 1e6, reloadedHeld / 1e6);
    std::printf("ratio member_list_load: %.3f (target <= 1.5)\n", first / bare);
    std::printf("ratio member_list_reload: %.3f (target <= 1.5)\n", ours / bare);
    std::printf("ratio member_list_bytes_per_text_byte: %.3f (target <= 1.25)\n", firstHeld / text);
    std::printf("ratio member_list_bytes_per_text_byte_reloaded: %.3f (target <= 1.25)\n",
                reloadedHeld / text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
