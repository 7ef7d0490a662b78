// A large contact book for the benchmarks: one group of contacts as an
// operator's book holds them, every standard column filled.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "data/MyADO.h"

namespace velqa::test {

// A mobile number of one of the carriers' common prefixes, for rows made up.
inline std::string randomMobile(std::mt19937_64& rng) {
  // An 11-digit number: one of eight prefixes chosen by rng() % 8, then eight digits zero-padded,
  // for example "138" followed by "00012345".
  const char* prefixes[] = {"138", "139", "186", "189", "150", "177", "147", "131"};
  char mobile[16];
  std::snprintf(mobile, sizeof mobile, "%s%08llu", prefixes[rng() % 8],
                static_cast<unsigned long long>(rng() % 100000000ULL));
  return mobile;
}

inline void fillContacts(TMyADO& db, std::int64_t group, std::size_t n) {
  // A fixed seed, so every run fills the same rows.
  std::mt19937_64 rng(20240315);
  const char* streets[] = {"中关村大街", "建国路", "人民南路", "解放北路", "长江中路"};
  const char* notes[] = {"", "老客户", "每月联系一次", "会员，周末勿扰", "2023年签约"};
  // All inserts run in one transaction, committed only after the last row; a throw on the way
  // leaves nothing committed.
  TMyADO::Transaction t(db);
  // The group row takes the caller's id, with parent 0.
  db.ExecSQL("insert into membertype(lbid,lbname,lborder,sjid,addtime,updatetime) values(?,'客户',1,0,?,?)",
             {group, "2024-01-01 00:00:00", "2024-01-01 00:00:00"})
      .throwIfFailed();
  const std::string sql =
      "insert into member(name,mobilephone,phone,address,demo,birthday,sex,email,addtime,updatetime,lb,xb) "
      "values(?,?,?,?,?,?,?,?,?,?,?,?)";
  char mobile[16], phone[16], birthday[16], email[40];
  for (std::size_t i = 0; i < n; ++i) {
    // "13" followed by nine zero-padded digits, again 11 characters.
    std::snprintf(mobile, sizeof mobile, "13%09llu", static_cast<unsigned long long>(rng() % 1000000000ULL));
    std::snprintf(phone, sizeof phone, "010-%08llu", static_cast<unsigned long long>(rng() % 100000000ULL));
    // Years 1900-1999 and days 1-28, so every date is valid in every month.
    std::snprintf(birthday, sizeof birthday, "19%02d-%02d-%02d", static_cast<int>(rng() % 100),
                  static_cast<int>(rng() % 12 + 1), static_cast<int>(rng() % 28 + 1));
    // The row index makes every email distinct.
    std::snprintf(email, sizeof email, "user%zu@example.com", i);
    const std::string address =
        std::string("北京市") + streets[rng() % 5] + std::to_string(rng() % 500) + "号";
    db.ExecSQL(sql,
               {"联系人" + std::to_string(i), mobile, phone, address, notes[rng() % 5], birthday,
                rng() % 2 ? "男" : "女", email, "2024-01-01 10:00:00", "2024-02-01 10:00:00", group, nullptr})
        .throwIfFailed();
  }
  t.Commit();
}

}  // namespace velqa::test
