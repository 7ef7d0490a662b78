#include "contacts/NumbersIntoGroup.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "data/MyADO.h"
#include "sending/DistinctNumbers.h"
#include "sending/NumberScan.h"
#include "sending/SendList.h"

namespace velqa {

namespace {

constexpr char kInsert[] = "insert into member(mobilephone,addtime,updatetime,lb) values(?,?,?,?)";

// A number held twice goes, whichever of its copies is newer; the set of
// numbers held twice is found first, so a group without repeats costs one
// pass over its numbers.
constexpr char kRemoveDuplicates[] =
    "with twice(number) as (select mobilephone from member where lb=?1 and mobilephone<>'' "
    "group by mobilephone having count(*)>1) "
    "delete from member where lb=?1 and mobilephone in twice and id not in "
    "(select min(id) from member where lb=?1 and mobilephone in twice group by mobilephone)";

// A whole piece of the list in one statement: the engine walks the numbers
// itself, so the work per number is the rows' and indexes' alone (a statement
// per number also reads and writes back the table's id counter each time).
constexpr char kInsertMany[] =
    "insert into member(mobilephone,addtime,updatetime,lb) select value,?,?,? from json_each(?)";
constexpr std::size_t kNumbersPerStatement = 65536;

// numbers[first, last) as one JSON array of texts, which the engine reads back
// byte for byte; false when one holds a control character or a byte beyond
// ASCII (such a list goes in a statement per number).
template <class Numbers>
bool jsonArray(const Numbers& numbers, std::size_t first, std::size_t last, std::string& out) {
  out.assign(1, '[');
  for (std::size_t i = first; i < last; ++i) {
    out += i == first ? "\"" : ",\"";
    for (const char c : std::string_view(numbers[i])) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80) return false;
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  out += ']';
  return true;
}

template <class Numbers>
void insertAll(TMyADO& db, const Numbers& numbers, std::size_t count, std::int64_t groupId,
               const std::string& now) {
  TMyADO::Statement many(db, kInsertMany);
  std::optional<TMyADO::Statement> one;
  std::string array;
  for (std::size_t first = 0; first < count; first += kNumbersPerStatement) {
    const std::size_t last = std::min(count, first + kNumbersPerStatement);
    if (jsonArray(numbers, first, last, array)) {
      many.Run({now, now, groupId, array});
      continue;
    }
    if (!one) one.emplace(db, kInsert);
    for (std::size_t i = first; i < last; ++i) one->Run({std::string_view(numbers[i]), now, now, groupId});
  }
}

}  // namespace

void AppendDistinctNumbers(const std::vector<std::uint64_t>& keys, StringList& target) {
  DistinctNumbers seen;
  seen.reserve(keys.size());
  char number[11];
  for (const auto key : keys) {
    if (!seen.add(key)) continue;
    SendList::unpackNumber(key, number);
    target.add(std::string(number, sizeof number));
  }
}

void InsertNumbersIntoGroup(TMyADO& db, const StringList& numbers, std::int64_t groupId,
                            const std::string& now) {
  insertAll(db, numbers, numbers.count(), groupId, now);
}

void InsertNumbersIntoGroup(TMyADO& db, const SendList& numbers, std::int64_t groupId,
                            const std::string& now) {
  insertAll(db, numbers, numbers.count(), groupId, now);
}

void RemoveDuplicateMembers(TMyADO& db, std::int64_t groupId) {
  db.ExecSQL(kRemoveDuplicates, {groupId}).throwIfFailed();
}

ExecResult SaveNumbersIntoGroup(TMyADO& db, const SendList& numbers, std::int64_t groupId,
                                const std::string& now) {
  return ExecResult::Of([&] {
    TMyADO::Transaction transaction(db);
    InsertNumbersIntoGroup(db, numbers, groupId, now);
    RemoveDuplicateMembers(db, groupId);
    transaction.Commit();
  });
}

}  // namespace velqa
