#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ExecResult.h"
#include "platform/StringList.h"

namespace velqa {

class SendList;
class TMyADO;

// Many phone numbers into one contact group at once: the text import, the
// group's paste and the send list's "保存全部" share these.

// Appends to target the distinct numbers found (packed, SendList::packNumber),
// in order of first occurrence. Only repeats among keys are dropped: a number
// target held before is appended again. No blacklist is consulted.
void AppendDistinctNumbers(const std::vector<std::uint64_t>& keys, StringList& target);

// Adds one contact per number to the group (0: the root), each with only its
// number, the group and `now` as addtime and updatetime; numbers are stored as
// text exactly as given. Run it, and RemoveDuplicateMembers after it, inside
// the caller's TMyADO::Transaction: raises DatabaseError at the first failing
// row, and the rollback then leaves the group as it was.
void InsertNumbersIntoGroup(TMyADO& db, const StringList& numbers, std::int64_t groupId,
                            const std::string& now);
void InsertNumbersIntoGroup(TMyADO& db, const SendList& numbers, std::int64_t groupId,
                            const std::string& now);

// Leaves one contact per mobile number in the group, the one with the lowest
// id (so a contact held before an import keeps all its columns); contacts
// whose number is NULL or empty are all kept, and other groups are not
// touched. Raises DatabaseError.
void RemoveDuplicateMembers(TMyADO& db, std::int64_t groupId);

// Both steps in one transaction: all the numbers go in and the group is
// de-duplicated, or nothing changes and the database's failure comes back.
ExecResult SaveNumbersIntoGroup(TMyADO& db, const SendList& numbers, std::int64_t groupId,
                                const std::string& now);

}  // namespace velqa
