// The texts of a personalised send for 100,000 numbers out of a book of
// 1,000,000 contacts, built the way a send builds them (the send job's
// handler on the gateway client's lists: contacts read with bound numbers,
// 10,000 a query, the texts filled and checked for what the service cannot
// carry), beside the bare work through the C API: the same bound IN queries
// in blocks of 10,000, every row stepped and its values touched, nothing
// kept. Both open a connection of their own per query with the same settings,
// as the program's row reads do. Rounds alternate which side goes first; the
// median of the paired ratios is the figure.
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/PersonalTexts.h"
#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "platform/AppPath.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kContacts = 1000000;
constexpr std::size_t kNumbers = 100000;
constexpr int kRounds = 7;
const char* const kTemplate = "尊敬的{姓名}，您好！您尾号为{手机号码}的会员卡本月积分已到账，详询{固定电话}。";

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Distinct numbers in no order the table keeps: i -> i * 7919 mod 10^9.
std::string mobile(std::size_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "13%09llu", static_cast<unsigned long long>(i * 7919ULL % 1000000000ULL));
  return text;
}

void fill(velqa::TMyADO& db) {
  velqa::TMyADO::Transaction t(db);
  const std::string sql = "insert into member(name,mobilephone,phone,address,lb) values(?,?,?,?,1)";
  for (std::size_t i = 0; i < kContacts; ++i) {
    if (!db.ExecSQL(sql, {"联系人" + std::to_string(i), mobile(i), "010-" + std::to_string(60000000 + i),
                          "北京市海淀区中关村大街" + std::to_string(i % 500) + "号"}))
      throw std::runtime_error(velqa::TMyADO::LastError());
  }
  t.Commit();
}

// The bare work: each block's query on a fresh connection, every row stepped
// and its values' bytes touched.
double bare(const std::string& path, const velqa::StringList& numbers, std::size_t& rows) {
  const auto start = Clock::now();
  const std::size_t block = velqa::PersonalTexts::MaxNumbersPerQuery;
  std::string sql = "select id, mobilephone, name, mobilephone, phone from member where mobilephone in (";
  for (std::size_t i = 0; i < block; ++i) sql += i ? ",?" : "?";
  sql += ")";
  rows = 0;
  unsigned checksum = 0;
  for (std::size_t first = 0; first < numbers.count(); first += block) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    for (std::size_t i = 0; i < block; ++i) {
      const std::string& n = numbers[first + i];
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), n.data(), static_cast<int>(n.size()), SQLITE_STATIC);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < 5; ++c) {
        const auto* text = sqlite3_column_text(stmt, c);
        const int n = sqlite3_column_bytes(stmt, c);
        if (text && n > 0) checksum += text[n - 1];
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
  }
  const double took = seconds(start);
  if (checksum == 1) std::printf(" ");
  return took;
}

// The program's path: the send job's handler on the client's lists.
double ours(const std::string& path, const velqa::StringList& numbers, velqa::StringList& texts) {
  velqa::TSmsSend send;
  *send.GetList(velqa::ListNumbers) = numbers;
  send.GetList(velqa::ListSettings)->setValue("发送内容", kTemplate);
  const auto start = Clock::now();
  velqa::TMainFrom::GetDynymicContent(send, path);
  const double took = seconds(start);
  texts = send.snapshot(velqa::ListContents);
  return took;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("velqa-bench-personal-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "a.mdb").string();
  fs::copy_file(velqa::resourcePath() + "DataBase/smsdata.mdb", path);

  int rc = 0;
  try {
    {
      velqa::TMyADO db(path);
      if (!db.IsOpen()) throw std::runtime_error("cannot open " + path);
      fill(db);
    }
    std::vector<std::size_t> picked(kContacts);
    std::iota(picked.begin(), picked.end(), std::size_t{0});
    std::mt19937_64 rng(20240428);
    std::shuffle(picked.begin(), picked.end(), rng);
    velqa::StringList numbers;
    for (std::size_t i = 0; i < kNumbers; ++i) numbers.add(mobile(picked[i]));

    std::size_t rows = 0;
    velqa::StringList texts;
    bare(path, numbers, rows);  // the file into the page cache
    std::vector<double> bareTimes, ourTimes, ratios;
    for (int round = 0; round < kRounds; ++round) {
      double b = 0, o = 0;
      if (round % 2) {
        o = ours(path, numbers, texts);
        b = bare(path, numbers, rows);
      } else {
        b = bare(path, numbers, rows);
        o = ours(path, numbers, texts);
      }
      bareTimes.push_back(b);
      ourTimes.push_back(o);
      ratios.push_back(o / b);
    }
    if (rows != kNumbers || texts.count() != kNumbers) throw std::runtime_error("row counts differ");
    const std::string first = "尊敬的联系人" + std::to_string(picked[0]) + "，您好！";
    if (texts[0].rfind(first, 0) != 0) throw std::runtime_error("unexpected text: " + texts[0]);
    std::printf("texts for %zu numbers from %zu contacts: build %.3f s, bare IN queries %.3f s (medians of %d)\n",
                kNumbers, kContacts, median(ourTimes), median(bareTimes), kRounds);
    std::printf("ratio personal_texts: %.2f (target <= 1.2)\n", median(ratios));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
