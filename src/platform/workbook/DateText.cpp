#include <cmath>

#include "platform/workbook/WorkbookReader.h"

namespace velqa::workbookreader {

namespace {

// The civil date (proleptic Gregorian) of a count of days from 1970-01-01.
void civilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The first serial past 9999-12-31 in the 1900 date system.
constexpr double kPastLastDate = 2958466;

}  // namespace

std::string dateText(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial >= kPastLastDate)
    return workbookwire::formatNumber(serial);
  long long days = static_cast<long long>(std::floor(serial));
  long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  // Serials count from 1899-12-31 as day 1 and take 1900 for a leap year;
  // from day 61 on they agree with 1899-12-30 as day 0.
  long long fromEpoch;
  if (date1904)
    fromEpoch = days - 24107;  // 1904-01-01
  else
    fromEpoch = (days < 61 ? days + 1 : days) - 25569;
  int y = 0, m = 0, d = 0;
  civilFromDays(fromEpoch, y, m, d);
  // A date has four digits of year: past 9999-12-31 (also when the time
  // rounds up to the next day) the cell shows its number.
  if (y > 9999) return workbookwire::formatNumber(serial);
  return workbookwire::formatDate(y, m, d, static_cast<int>(seconds / 3600),
                                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

}  // namespace velqa::workbookreader
