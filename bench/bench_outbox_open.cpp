// The outbox opened on a million `send` rows of today, from its creation
// until its first screen is painted offscreen, timed against the bare read
// of its first-load statement (every row stepped through the C API, every
// column touched, nothing kept), in the same run.
#include <QAbstractItemView>
#include <QEvent>
#include <QTableView>

#include "OutboxBench.h"
#include "data/PublicOperate.h"
#include "messages/TTSendForm.h"
#include "platform/Clipboard.h"

namespace {

const char* const FirstLoad =
    "select sendphone as 手机号码,sendcount as 计费条数, sendid as 编号,sendresult as 发送结果, "
    "sendtime as 发送时间,sendcontent as 发送内容 from send where sendtime>=? order by sendtime desc";

double bareRead(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  sqlite3* db = bench::open(path);
  sqlite3_stmt* stmt = nullptr;
  bench::check(sqlite3_prepare_v2(db, FirstLoad, -1, &stmt, nullptr), db);
  const std::string start = bench::today() + " ";
  sqlite3_bind_text(stmt, 1, start.c_str(), -1, SQLITE_STATIC);
  std::size_t touched = 0;
  int rows = 0;
  int rc;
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
  if (rows != bench::Rows || touched == 0) {
    std::fprintf(stderr, "bare read saw %d rows\n", rows);
    std::exit(1);
  }
  return s;
}

class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

double openOutbox() {
  const auto t0 = std::chrono::steady_clock::now();
  velqa::TTSendForm outbox(velqa::Clipboard::memory());
  PaintWatch watch;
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
  double bestBare = 1e9;
  double bestOutbox = 1e9;
  for (int r = 0; r < bench::Rounds; ++r) {
    bestBare = std::min(bestBare, bareRead(path));
    bestOutbox = std::min(bestOutbox, openOutbox());
  }
  std::printf(
      "outbox on %d rows, first screen painted: %.0f ms; bare read of the first-load statement: %.0f ms\n",
      bench::Rows, bestOutbox * 1000, bestBare * 1000);
  std::printf("ratio outbox_open: %.2f (target <= 1.0)\n", bestOutbox / bestBare);
  velqa::ResetSharedState();
  return 0;
}
