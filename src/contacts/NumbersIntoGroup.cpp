#include "contacts/NumbersIntoGroup.h"

#include <unordered_set>

#include "data/MyADO.h"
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

template <class Numbers>
void insertAll(TMyADO& db, const Numbers& numbers, std::size_t count, std::int64_t groupId,
               const std::string& now) {
  TMyADO::QuietScope quiet;
  SqlParams params{std::string(), now, now, groupId};
  for (std::size_t i = 0; i < count; ++i) {
    params[0] = SqlValue(std::string_view(numbers[i]));
    if (!db.ExecSQL(kInsert, params)) throw DatabaseError(TMyADO::LastError(), TMyADO::LastErrorCode());
  }
}

}  // namespace

void ExtractMobileNumbers(std::string_view text, StringList& target) {
  std::unordered_set<std::uint64_t> found;
  NumberScan::scan(text, [&](std::string_view number) {
    if (found.insert(SendList::packNumber(number)).second) target.add(std::string(number));
  });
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
  TMyADO::QuietScope quiet;
  if (!db.ExecSQL(kRemoveDuplicates, {groupId}))
    throw DatabaseError(TMyADO::LastError(), TMyADO::LastErrorCode());
}

void SaveNumbersIntoGroup(TMyADO& db, const SendList& numbers, std::int64_t groupId, const std::string& now) {
  TMyADO::Transaction transaction(db);
  InsertNumbersIntoGroup(db, numbers, groupId, now);
  RemoveDuplicateMembers(db, groupId);
  transaction.Commit();
}

}  // namespace velqa
