// A second fetch of 30,000 incoming messages that all carry one receive time
// (the service sends them again from the same fetch time), stored through
// InboxFetch::Store on the step's own connection, timed against the bare
// form of the same work: one transaction, a prepared duplicate check on the
// same index and a prepared insert for what is new, same settings, same run.
// Medians of five rounds, each side first in turn, each on its own copy of
// the database the first fetch left.
//
// `bench_inbox_store --former` also times the duplicate check the store used
// to make (every stored row of that receive time walked, no index on the
// whole key), once: minutes, so not by default.
#include <malloc.h>

#include <map>
#include <tuple>

#include "Median.h"
#include "OutboxBench.h"
#include "data/MyADO.h"
#include "messages/InboxFetch.h"

namespace {

using bench::median;
using velqa::InboxFetch;
using velqa::InboxPage;

constexpr int Messages = 30000;
const char* const BulkCache = "PRAGMA cache_size=-262144";

std::vector<InboxPage::Message> reply() {
  std::vector<InboxPage::Message> out;
  out.reserve(Messages);
  for (int i = 0; i < Messages; ++i)
    out.push_back({std::to_string(13800000000LL + i), "您好，这是第" + std::to_string(i) + "条回复",
                   "2026-12-14 09:00:00"});
  return out;
}

std::string count(const std::string& path) {
  sqlite3* db = bench::open(path);
  sqlite3_stmt* stmt = nullptr;
  bench::check(sqlite3_prepare_v2(db, "select count(*) from receive", -1, &stmt, nullptr), db);
  sqlite3_step(stmt);
  const std::string n = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

double throughStore(const std::string& path, const std::vector<InboxPage::Message>& messages) {
  velqa::TMyADO db(path);
  malloc_trim(0);
  const auto t0 = std::chrono::steady_clock::now();
  const InboxFetch::Stored stored = InboxFetch::Store(db, messages);
  const double s = bench::seconds(std::chrono::steady_clock::now() - t0);
  if (stored.done != messages.size() || stored.added != 0) {
    std::fprintf(stderr, "the store kept %zu and added %zu\n", stored.done, stored.added);
    std::exit(1);
  }
  return s;
}

// The same work by hand: check each message against the rows before this
// fetch, as often as it comes, and insert what is new.
double bare(const std::string& path, const std::vector<InboxPage::Message>& messages, const char* check) {
  sqlite3* db = bench::open(path);
  malloc_trim(0);
  const auto t0 = std::chrono::steady_clock::now();
  bench::check(sqlite3_exec(db, BulkCache, nullptr, nullptr, nullptr), db);
  bench::check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* last = nullptr;
  bench::check(sqlite3_prepare_v2(db, "select coalesce(max(id), 0) from receive", -1, &last, nullptr), db);
  bench::check(sqlite3_step(last), db);
  const sqlite3_int64 before = sqlite3_column_int64(last, 0);
  sqlite3_finalize(last);
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* insert = nullptr;
  bench::check(sqlite3_prepare_v2(db, check, -1, &find, nullptr), db);
  bench::check(sqlite3_prepare_v2(db, "insert into receive (phone,messagecontent,receivetime) values(?,?,?)",
                                  -1, &insert, nullptr),
               db);
  std::map<std::tuple<std::string, std::string, std::string>, long long> seen;
  std::size_t added = 0;
  for (const auto& m : messages) {
    const long long occurrence = ++seen[{m.phone, m.text, m.receivetime}];
    sqlite3_bind_text(find, 1, m.receivetime.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(find, 2, m.phone.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(find, 3, m.text.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(find, 4, before);
    bench::check(sqlite3_step(find), db);
    const long long stored = sqlite3_column_int64(find, 0);
    sqlite3_reset(find);
    if (occurrence <= stored) continue;
    sqlite3_bind_text(insert, 1, m.phone.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, m.text.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, m.receivetime.c_str(), -1, SQLITE_STATIC);
    bench::check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
    ++added;
  }
  sqlite3_finalize(find);
  sqlite3_finalize(insert);
  bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = bench::seconds(std::chrono::steady_clock::now() - t0);
  sqlite3_close(db);
  if (added != 0) {
    std::fprintf(stderr, "the bare form added %zu\n", added);
    std::exit(1);
  }
  return s;
}

const char* const SeekCheck =
    "select count(*) from receive indexed by receive_key "
    "where receivetime=? and phone=? and messagecontent=? and id<=?";
const char* const FormerCheck =
    "select count(*) from receive where receivetime=? and phone=? and messagecontent=? and id<=?";

}  // namespace

int main(int argc, char** argv) {
  const bool former = argc > 1 && std::string(argv[1]) == "--former";
  bench::Folder folder;
  const std::vector<InboxPage::Message> messages = reply();
  // The first fetch, untimed.
  const std::string first = folder.file("first.mdb");
  std::filesystem::copy_file(velqa::resourcePath() + "DataBase/smsdata.mdb", first);
  {
    velqa::TMyADO db(first);
    InboxFetch::Store(db, messages);
  }
  std::vector<double> store;
  std::vector<double> plain;
  for (int r = 0; r < 5; ++r) {
    const std::string a = folder.file("store" + std::to_string(r) + ".mdb");
    const std::string b = folder.file("bare" + std::to_string(r) + ".mdb");
    std::filesystem::copy_file(first, a);
    std::filesystem::copy_file(first, b);
    sync();
    if (r % 2 == 0) {
      store.push_back(throughStore(a, messages));
      plain.push_back(bare(b, messages, SeekCheck));
    } else {
      plain.push_back(bare(b, messages, SeekCheck));
      store.push_back(throughStore(a, messages));
    }
    if (count(a) != count(b) || count(a) != std::to_string(Messages)) {
      std::fprintf(stderr, "the two sides hold %s and %s rows\n", count(a).c_str(), count(b).c_str());
      return 1;
    }
    std::filesystem::remove(a);
    std::filesystem::remove(b);
  }
  std::printf("second fetch of %d messages of one receive time (medians): Store %.0f ms; bare %.0f ms\n",
              Messages, median(store) * 1000, median(plain) * 1000);
  if (former) {
    // The database as it was before the index on the whole key.
    const std::string old = folder.file("former.mdb");
    std::filesystem::copy_file(first, old);
    sqlite3* db = bench::open(old);
    bench::check(sqlite3_exec(db, "drop index receive_key", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    std::printf("the former check, bare: %.0f ms\n", bare(old, messages, FormerCheck) * 1000);
  }
  std::printf("ratio inbox_store: %.2f (target <= 1.5)\n", median(store) / median(plain));
  return 0;
}
