// The outbox opened on a million `send` rows of today, from its creation
// until its first screen is painted offscreen, timed against the bare form of
// the same lazy work in the same run: the ids of the first load's rows in its
// order, kept, then the shown columns of the first page of rows read by id,
// every value touched. Both read with the program's connection settings.
#include <QAbstractItemView>
#include <QTableView>
#include <vector>

#include "OutboxBench.h"
#include "PaintWatch.h"
#include "data/PublicOperate.h"
#include "messages/RecordStore.h"
#include "messages/TTSendForm.h"
#include "platform/Clipboard.h"

namespace {

const char* const Ids = "select sendid from send where sendtime>=? order by sendtime desc";
// The columns the outbox shows, read for one page of ids.
const char* const PageHead =
    "select sendid,sendphone,sendcount,sendcontent,sendresult,sendtime from send where sendid in (";

double bareRead(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = bench::open(path);
  sqlite3_stmt* stmt = nullptr;
  bench::check(sqlite3_prepare_v2(db, Ids, -1, &stmt, nullptr), db);
  const std::string start = bench::today() + " ";
  sqlite3_bind_text(stmt, 1, start.c_str(), -1, SQLITE_STATIC);
  std::vector<std::int64_t> ids;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(stmt, 0));
  bench::check(rc, db);
  sqlite3_finalize(stmt);

  const std::size_t page = std::min(ids.size(), velqa::RecordStore::PageRows);
  std::string sql = PageHead;
  for (std::size_t i = 0; i < page; ++i) sql += i ? ",?" : "?";
  sql += ")";
  bench::check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
  for (std::size_t i = 0; i < page; ++i) sqlite3_bind_int64(stmt, static_cast<int>(i + 1), ids[i]);
  std::size_t touched = 0;
  int rows = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < 6; ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      touched += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)) + (text ? text[0] : 0);
    }
  }
  bench::check(rc, db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const double s = bench::seconds(std::chrono::steady_clock::now() - t0);
  if (ids.size() != static_cast<std::size_t>(bench::Rows) || rows != static_cast<int>(page) || touched == 0) {
    std::fprintf(stderr, "bare read saw %zu ids and %d rows of the page\n", ids.size(), rows);
    std::exit(1);
  }
  return s;
}

double openOutbox() {
  const auto t0 = std::chrono::steady_clock::now();
  velqa::TTSendForm outbox(velqa::Clipboard::memory());
  bench::PaintWatch watch;
  outbox.list()->viewport()->installEventFilter(&watch);
  outbox.show();
  while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double s = bench::seconds(std::chrono::steady_clock::now() - t0);
  const QString first = outbox.list()->model()->index(0, 0).data().toString();
  if (outbox.rows().rowCount() != bench::Rows || first.isEmpty()) {
    std::fprintf(stderr, "the outbox listed %d rows\n", outbox.rows().rowCount());
    std::exit(1);
  }
  return s;
}

}  // namespace

int main() {
  auto app = bench::offscreenApp();
  bench::Folder folder;
  const std::string path = bench::millionRows(folder);
  velqa::PointGMyADOAt(path);
  // The window's first showing in a process loads fonts and styles; neither
  // side pays for that.
  openOutbox();
  double bestBare = 1e9;
  double bestOutbox = 1e9;
  for (int r = 0; r < bench::Rounds; ++r) {
    bestBare = std::min(bestBare, bareRead(path));
    bestOutbox = std::min(bestOutbox, openOutbox());
  }
  std::printf(
      "outbox on %d rows, first screen painted: %.0f ms; bare ids in order and the first page: %.0f ms\n",
      bench::Rows, bestOutbox * 1000, bestBare * 1000);
  std::printf("ratio outbox_open: %.2f (target <= 1.3)\n", bestOutbox / bestBare);
  velqa::ResetSharedState();
  return 0;
}
