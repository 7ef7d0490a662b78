#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/MyADO.h"
#include "platform/Clock.h"

namespace velqa {

// The birthday reminder's rules: which month and day lie the set number of
// days ahead, how many contacts were born on it, and the clause that lists
// them. A birthday is stored "yyyy-mm-dd", or the same without leading zeros
// in month and day; both forms are matched, and the count and the list use
// the same exact test, so the list shows exactly the contacts counted.
class BirthdayReminder {
 public:
  // The month and day looked for, in both stored forms: "05-01" and "5-1".
  struct Day {
    std::string padded;
    std::string plain;
  };

  static constexpr const char* CountSql =
      "select count(*) as 数量 from member where substr(birthday,-5)=? or substr(birthday,6)=?";
  // Completes the contact list's select (LoadData).
  static constexpr const char* ListClause =
      "where substr(birthday,-5)=? or substr(birthday,6)=? order by mobilephone asc";

  // "生日提醒天数" as a whole number of days; nothing when it is not one (or
  // lies so far off that no calendar day is reached).
  static std::optional<int> Days(std::string_view setting);
  // The local day that lies days after now.
  static std::optional<Day> DayAhead(Clock::TimePoint now, int days);
  static SqlParams Params(const Day& day) { return {day.padded, day.plain}; }
  // The contacts born on day. Raises DatabaseError.
  static std::int64_t Count(TMyADO& db, const Day& day);
  // The question put to the operator.
  static std::string Question(std::int64_t count, std::string_view daysSetting);
};

}  // namespace velqa
