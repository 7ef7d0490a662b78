// The birthday reminder's rules on a real account file: the setting, the day
// ahead, and the contacts counted and listed for it.
#include "data/BirthdayReminder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "data/MyADO.h"
#include "platform/ScriptedPrompt.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

TEST(BirthdayReminder, TheSettingIsAWholeNumberOfDays) {
  const struct {
    std::string setting;
    std::optional<int> days;
  } cases[] = {
      {"3", 3},
      {"+3", 3},
      {"0", 0},
      {"-1", -1},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 3", std::nullopt},
      {"3天", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BirthdayReminder::Days(c.setting), c.days) << c.setting;
}

// Local noon of a calendar day.
Clock::TimePoint noon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

TEST(BirthdayReminder, TheDayAheadInBothStoredForms) {
  const struct {
    int days;
    const char* padded;
    const char* plain;
  } cases[] = {
      {0, "02-27", "2-27"}, {2, "02-29", "2-29"},  // a leap year
      {3, "03-01", "3-1"},  {308, "12-31", "12-31"}, {309, "01-01", "1-1"},
  };
  for (const auto& c : cases) {
    const auto day = BirthdayReminder::DayAhead(noon(2024, 2, 27), c.days);
    ASSERT_TRUE(day) << c.days;
    EXPECT_EQ(day->padded, c.padded);
    EXPECT_EQ(day->plain, c.plain);
  }
}

// The count and the contact list match the same contacts: both stored forms
// of the day, and nothing of a day that merely ends or starts alike.
TEST(BirthdayReminder, TheListShowsExactlyTheContactsCounted) {
  test::TempHome home;
  const auto prompt = std::make_shared<ScriptedPrompt>();
  setPromptService(prompt);
  {
    TMyADO db(home.newAccount("alice"));
    for (const char* birthday :
         {"1990-03-01", "1985-3-1", "2000-03-11", "2000-13-01", "1990-03-012", "3-1", "", "1999-01-03"})
      ASSERT_TRUE(db.ExecSQL("insert into member(name,mobilephone,birthday) values('某',?,?)",
                             {std::string("139") + birthday, std::string(birthday)}));
    const BirthdayReminder::Day day{"03-01", "3-1"};
    StringList listed;
    db.QueryColumn(std::string("select birthday from member ") + BirthdayReminder::ListClause, listed,
                   BirthdayReminder::Params(day));
    EXPECT_EQ(BirthdayReminder::Count(db, day), static_cast<std::int64_t>(listed.count()));
    EXPECT_EQ(listed, (StringList{"1985-3-1", "1990-03-01"}));
  }
  EXPECT_TRUE(prompt->messages().empty());
  setPromptService(nullptr);
}

}  // namespace
}  // namespace velqa
