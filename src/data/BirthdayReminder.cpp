/*
 * Turns the reminder setting into a day count, finds the local month and day that lie that many
 * days after now in both stored forms, counts the contacts whose birthday matches either form, and
 * words the question. The result of Days feeds DayAhead, and DayAhead's result feeds Count.
 */
#include "data/BirthdayReminder.h"

#include <charconv>
#include <chrono>
#include <ctime>

#include "data/MyADO.h"

namespace velqa {

namespace {

// Far enough for any reminder, near enough that every day computed is a
// calendar day.
constexpr int kMaxDays = 3'650'000;

// The last two decimal digits, zero-padded: 5 gives "05", 12 gives "12".
std::string twoDigits(unsigned value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::optional<int> BirthdayReminder::Days(std::string_view setting) {
  const char* first = setting.data();
  const char* last = setting.data() + setting.size();
  // from_chars rejects a leading plus by itself, so it is skipped here: "+7" gives 7, while "7x"
  // and "" give nothing.
  if (first != last && *first == '+') ++first;
  int days = 0;
  const auto [end, ec] = std::from_chars(first, last, days);
  if (first == last || ec != std::errc() || end != last) return std::nullopt;
  if (days > kMaxDays || days < -kMaxDays) return std::nullopt;
  return days;
}

std::optional<BirthdayReminder::Day> BirthdayReminder::DayAhead(Clock::TimePoint now, int days) {
  using namespace std::chrono;
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  const year_month_day today{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                             day{static_cast<unsigned>(local.tm_mday)}};
  // Adding to sys_days crosses month and year ends: 30 December plus 3 days gives Day{"01-02",
  // "1-2"}.
  const year_month_day ahead{sys_days{today} + std::chrono::days{days}};
  if (!ahead.ok()) return std::nullopt;
  const unsigned m = static_cast<unsigned>(ahead.month());
  const unsigned d = static_cast<unsigned>(ahead.day());
  return Day{twoDigits(m) + "-" + twoDigits(d), std::to_string(m) + "-" + std::to_string(d)};
}

std::int64_t BirthdayReminder::Count(TMyADO& db, const Day& day) {
  StringList row;
  // A missing row counts as zero, and so does a value that does not parse.
  if (!db.QueryRow(CountSql, row, Params(day))) return 0;
  const std::string value = row.value("数量");
  std::int64_t count = 0;
  std::from_chars(value.data(), value.data() + value.size(), count);
  return count;
}

std::string BirthdayReminder::Question(std::int64_t count, std::string_view daysSetting) {
  // The setting is shown as typed, so "+7" stays "+7".
  return std::to_string(count) + "个会员" + std::string(daysSetting) + "天后过生日,是否显示这些号码?";
}

}  // namespace velqa
