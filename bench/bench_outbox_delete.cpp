// Every other row of a million-row outbox deleted through its "删除" command
// (N5Click: the checked ids, the question, blocks of 10000 bound ids in one
// transaction, the rows dropped from the list), timed against the bare block
// deletes of the same ids in one transaction, same settings, same run.
//
// Touching fresh memory is slow on the machines this runs on, and the page
// cache of a large delete is tens of megabytes: each side starts with the
// freed memory of the process given back (as a program does that has just
// opened the window), and the ratio compares the medians of ten rounds,
// each side first in turn.
#include <malloc.h>

#include <algorithm>

#include "Median.h"
#include "OutboxBench.h"
#include "data/PublicOperate.h"
#include "messages/TTSendForm.h"
#include "platform/Clipboard.h"
#include "platform/ScriptedPrompt.h"

namespace {

using bench::median;

// The bulk cache the program's transactions run with.
const char* const BulkCache = "PRAGMA cache_size=-262144";

std::string count(const std::string& path) {
  sqlite3* db = bench::open(path);
  sqlite3_stmt* stmt = nullptr;
  bench::check(sqlite3_prepare_v2(db, "select count(*) from send", -1, &stmt, nullptr), db);
  sqlite3_step(stmt);
  const std::string n = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

double bareDelete(const std::string& path, const std::vector<std::int64_t>& ids) {
  // The command's connection is open before it runs; so is this one.
  sqlite3* db = bench::open(path);
  malloc_trim(0);
  const auto t0 = std::chrono::steady_clock::now();
  bench::check(sqlite3_exec(db, BulkCache, nullptr, nullptr, nullptr), db);
  bench::check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  for (std::size_t at = 0; at < ids.size(); at += 10000) {
    const std::size_t n = std::min<std::size_t>(10000, ids.size() - at);
    std::string sql = "delete from send where sendid in (";
    for (std::size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* stmt = nullptr;
    bench::check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), db);
    for (std::size_t i = 0; i < n; ++i) sqlite3_bind_int64(stmt, static_cast<int>(i + 1), ids[at + i]);
    bench::check(sqlite3_step(stmt), db);
    sqlite3_finalize(stmt);
  }
  bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = bench::seconds(std::chrono::steady_clock::now() - t0);
  sqlite3_close(db);
  return s;
}

// The ids of every other row in the outbox's order, as the command checks them.
std::vector<std::int64_t> everyOtherId(const std::string& path) {
  velqa::PointGMyADOAt(path);
  std::vector<std::int64_t> ids;
  {
    velqa::TTSendForm outbox(velqa::Clipboard::memory());
    const auto& store = outbox.rows().store();
    for (std::size_t r = 0; r < store.count(); r += 2) ids.push_back(store.id(r));
  }
  velqa::PointGMyADOAt("");
  return ids;
}

// Opens the outbox (untimed), checks every other row and times "删除".
double throughN5Click(const std::string& path, velqa::ScriptedPrompt& prompt) {
  velqa::PointGMyADOAt(path);
  velqa::TTSendForm outbox(velqa::Clipboard::memory());
  auto& store = outbox.rows().store();
  for (std::size_t r = 0; r < store.count(); r += 2) store.setChecked(r, true);
  prompt.nextAnswer(velqa::PromptService::Answer::Yes);
  malloc_trim(0);
  const auto t0 = std::chrono::steady_clock::now();
  outbox.N5Click();
  const double s = bench::seconds(std::chrono::steady_clock::now() - t0);
  if (outbox.rows().rowCount() != bench::Rows / 2) {
    std::fprintf(stderr, "the outbox kept %d rows: %s\n", outbox.rows().rowCount(),
                 prompt.lastMessage().c_str());
    std::exit(1);
  }
  velqa::PointGMyADOAt("");
  return s;
}

}  // namespace

int main() {
  auto app = bench::offscreenApp();
  auto prompt = std::make_shared<velqa::ScriptedPrompt>();
  velqa::setPromptService(prompt);
  bench::Folder folder;
  const std::string source = bench::millionRows(folder);
  const std::vector<std::int64_t> ids = everyOtherId(source);
  std::vector<double> bare;
  std::vector<double> command;
  for (int r = 0; r < 10; ++r) {
    const std::string a = folder.file("command" + std::to_string(r) + ".mdb");
    const std::string b = folder.file("bare" + std::to_string(r) + ".mdb");
    std::filesystem::copy_file(source, a);
    std::filesystem::copy_file(source, b);
    // The copies reach the disk before either side is timed, so that neither
    // side's commit pays for writing them.
    sync();
    if (r % 2 == 0) {
      command.push_back(throughN5Click(a, *prompt));
      sync();
      bare.push_back(bareDelete(b, ids));
    } else {
      bare.push_back(bareDelete(b, ids));
      sync();
      command.push_back(throughN5Click(a, *prompt));
    }
    if (count(a) != count(b) || count(a) != std::to_string(bench::Rows / 2)) {
      std::fprintf(stderr, "the two sides left %s and %s rows\n", count(a).c_str(), count(b).c_str());
      return 1;
    }
    std::filesystem::remove(a);
    std::filesystem::remove(b);
  }
  std::printf(
      "every other row of %d deleted (medians): N5Click %.0f ms; bare block deletes in one transaction %.0f "
      "ms\n",
      bench::Rows, median(command) * 1000, median(bare) * 1000);
  std::printf("ratio outbox_delete: %.2f (target <= 1.1)\n", median(command) / median(bare));
  velqa::setPromptService(nullptr);
  velqa::ResetSharedState();
  return 0;
}
