#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace velqa {

// The time source of the program. Stored times, generated file names and
// schedules all read it, so tests can fix "now".
class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(TimePoint t) : t_(t) {}
  TimePoint now() const override { return t_; }
  void set(TimePoint t) { t_ = t; }
  void advance(std::chrono::seconds s) { t_ += s; }

 private:
  TimePoint t_;
};

// The process-wide clock; the system clock until another is installed.
const Clock& clock();
void setClock(std::shared_ptr<const Clock> clock);

// Local time formatted with the date-time letters the stored texts use:
// yyyy, mm (month), dd, hh, nn (minutes), ss; e.g. "yyyy-mm-dd hh:nn:ss".
std::string formatLocal(Clock::TimePoint t, const std::string& pattern);
// Builds a time point from local calendar fields.
Clock::TimePoint localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace velqa
