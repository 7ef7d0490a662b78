// The texts of a personalised send for 100,000 numbers out of a book of
// 1,000,000 contacts, built the way a send builds them (the send job's
// handler on the gateway client's lists: contacts read with bound numbers,
// 10,000 a query, the texts filled and checked for what the service cannot
// carry), beside the bare form of the same work through the C API: the same
// bound IN queries in blocks of 10,000, each row's values filled into the
// template cut once by hand, the text kept at its number's place, and each
// value that is not ASCII checked with the same check of characters. Both
// open a connection of their own per query with the same settings, as the
// program's row reads do. Rounds alternate which side goes first; the median
// of the paired ratios is the figure.
#include <sqlite3.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Median.h"
#include "contacts/PersonalTexts.h"
#include "data/DatabaseConnection.h"
#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Cp936.h"
#include "sending/MessageCount.h"
#include "support/BenchBook.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::median;

constexpr std::size_t kContacts = 1000000;
constexpr std::size_t kNumbers = 100000;
constexpr int kRounds = 7;
const char* const kTemplate =
    "尊敬的{姓名}，您好！您尾号为{手机号码}的会员卡本月积分已到账，详询{固定电话}。";

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The bare work: each block's query on a fresh connection, every row's text
// filled from the template's pieces and kept at its number's place.
double bare(const std::string& path, const velqa::StringList& numbers, std::size_t& rows,
            std::vector<std::string>& texts) {
  // kTemplate cut by hand: text, name, text, number, text, phone, text.
  static const std::string kPieces[] = {"尊敬的", "，您好！您尾号为", "的会员卡本月积分已到账，详询", "。"};
  const auto start = Clock::now();
  const std::size_t block = velqa::PersonalTexts::MaxNumbersPerQuery;
  std::string sql = "select id, mobilephone, name, mobilephone, phone from member where mobilephone in (";
  for (std::size_t i = 0; i < block; ++i) sql += i ? ",?" : "?";
  sql += ")";
  rows = 0;
  texts.assign(numbers.count(), std::string());
  std::unordered_map<std::string_view, std::size_t> place;
  bool unsendable = false;
  const auto check = [&unsendable](std::string_view value) {
    if (!velqa::cp936::isAscii(value))
      unsendable |= velqa::MessageCount::unsendableCharacter(value).has_value();
  };
  for (std::size_t first = 0; first < numbers.count(); first += block) {
    place.clear();
    for (std::size_t i = first; i < first + block; ++i) place.emplace(numbers[i], i);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(db, static_cast<int>(velqa::DatabaseConnection::BusyTimeout.count()));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    for (std::size_t i = 0; i < block; ++i) {
      const std::string& n = numbers[first + i];
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), n.data(), static_cast<int>(n.size()), SQLITE_STATIC);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      const auto column = [stmt](int c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      };
      const auto at = place.find(column(1));
      if (at == place.end()) continue;
      std::string& text = texts[at->second];
      if (!text.empty()) continue;  // the first contact of a number gives its text
      const std::string_view name = column(2), mobile = column(3), phone = column(4);
      check(name);
      check(mobile);
      check(phone);
      text.reserve(kPieces[0].size() + name.size() + kPieces[1].size() + mobile.size() + kPieces[2].size() +
                   phone.size() + kPieces[3].size());
      text.append(kPieces[0]).append(name).append(kPieces[1]).append(mobile);
      text.append(kPieces[2]).append(phone).append(kPieces[3]);
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
  }
  const double took = seconds(start);
  if (unsendable) std::printf(" ");
  return took;
}

// The program's path: the send job's handler (TMainFrom::GetDynymicContent
// hands the client's lists to FillSend).
double ours(const std::string& path, const velqa::StringList& numbers, velqa::StringList& texts) {
  velqa::TSmsSend send;
  *send.GetList(velqa::ListNumbers) = numbers;
  send.GetList(velqa::ListSettings)->setValue("发送内容", kTemplate);
  const auto start = Clock::now();
  velqa::PersonalTexts::FillSend(send, path);
  const double took = seconds(start);
  texts = send.snapshot(velqa::ListContents);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rc = 0;
  try {
    const velqa::test::BenchBook book("personal", 1, kContacts);
    const std::string& path = book.path();
    // kNumbers distinct numbers of the book, in no order the table keeps.
    velqa::StringList numbers;
    {
      velqa::TMyADO db(path);
      velqa::StringList all;
      db.QueryColumn("select distinct mobilephone from member", all);
      std::vector<std::string>& lines = all.lines();
      std::shuffle(lines.begin(), lines.end(), std::mt19937_64(20240428));
      if (lines.size() < kNumbers) throw std::runtime_error("too few distinct numbers");
      lines.resize(kNumbers);
      numbers = std::move(all);
    }

    std::size_t rows = 0;
    velqa::StringList texts;
    std::vector<std::string> bareTexts;
    bare(path, numbers, rows, bareTexts);  // the file into the page cache
    std::vector<double> bareTimes, ourTimes, ratios;
    for (int round = 0; round < kRounds; ++round) {
      double b = 0, o = 0;
      if (round % 2) {
        o = ours(path, numbers, texts);
        b = bare(path, numbers, rows, bareTexts);
      } else {
        b = bare(path, numbers, rows, bareTexts);
        o = ours(path, numbers, texts);
      }
      bareTimes.push_back(b);
      ourTimes.push_back(o);
      ratios.push_back(o / b);
    }
    // A number that several contacts share gives the bare side a row each.
    if (rows < kNumbers || texts.count() != kNumbers) throw std::runtime_error("row counts differ");
    if (texts[0].rfind("尊敬的联系人", 0) != 0 || texts[0].find(numbers[0]) == std::string::npos)
      throw std::runtime_error("unexpected text: " + texts[0]);
    if (bareTexts != texts.lines()) throw std::runtime_error("the bare texts differ from the program's");
    std::printf("texts for %zu numbers from %zu contacts: build %.3f s, bare build %.3f s (medians of %d)\n",
                kNumbers, kContacts, median(ourTimes), median(bareTimes), kRounds);
    std::printf("ratio personal_texts: %.2f (target <= 1.1)\n", median(ratios));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  return rc;
}
