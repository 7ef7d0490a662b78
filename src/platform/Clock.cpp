/*
 * Keeps the process-wide clock behind a mutex, created on first use as a SystemClock. It also
 * turns time points into local-time text and builds them from calendar fields.
 */
#include "platform/Clock.h"

#include <ctime>
#include <mutex>

namespace velqa {

namespace {
std::mutex gMutex;
std::shared_ptr<const Clock> gClock;
}  // namespace

const Clock& clock() {
  std::lock_guard lock(gMutex);
  // After setClock(nullptr) the next call installs a fresh system clock.
  if (!gClock) gClock = std::make_shared<SystemClock>();
  return *gClock;
}

void setClock(std::shared_ptr<const Clock> c) {
  std::lock_guard lock(gMutex);
  gClock = std::move(c);
}

std::string formatLocal(Clock::TimePoint t, const std::string& pattern) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  std::string out;
  // Writes the last two digits of v, zero-padded: 7 gives 07 and 2024 gives 24.
  const auto two = [&](int v) {
    out.push_back(static_cast<char>('0' + v / 10 % 10));
    out.push_back(static_cast<char>('0' + v % 10));
  };
  // Literal characters continue past the reset, so in "hh:mm" the colon keeps the link and mm
  // gives minutes, while in "dd mm" it gives the month.
  bool lastWasHour = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::string_view rest(pattern.data() + i, pattern.size() - i);
    const auto starts = [&](std::string_view p) {
      if (rest.size() < p.size()) return false;
      for (std::size_t k = 0; k < p.size(); ++k)
        if ((rest[k] | 0x20) != p[k]) return false;
      return true;
    };
    if (starts("yyyy")) {
      out += std::to_string(tm.tm_year + 1900);
      i += 4;
    } else if (starts("mm")) {
      // "mm" right after an hour field means minutes, as in the classic patterns
      two(lastWasHour ? tm.tm_min : tm.tm_mon + 1);
      lastWasHour = false;
      i += 2;
      continue;
    } else if (starts("dd")) {
      two(tm.tm_mday);
      i += 2;
    } else if (starts("hh")) {
      two(tm.tm_hour);
      lastWasHour = true;
      i += 2;
      continue;
    } else if (starts("nn")) {
      two(tm.tm_min);
      i += 2;
    } else if (starts("ss")) {
      two(tm.tm_sec);
      i += 2;
    } else {
      out.push_back(pattern[i++]);
      continue;
    }
    lastWasHour = false;
  }
  return out;
}

Clock::TimePoint localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies; mktime also normalises fields, so month
  // 13 of 2023 becomes January 2024.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace velqa
