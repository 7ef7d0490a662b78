/*
 * Checks the weather-order rules through their static helpers, with no window. Judge sorts a typed
 * number against the listed ones. Check reports the first empty entry. The page helpers build the
 * request fields and turn the service's reply into the text shown.
 */
#include "maintenance/WeatherOrder.h"

#include <gtest/gtest.h>

#include "gateway/WeatherPage.h"

namespace velqa {
namespace {

using Typed = WeatherOrder::Typed;

TEST(WeatherOrder, TypedNumbers) {
  const StringList listed{"13800138000"};
  struct Case {
    const char* text;
    Typed typed;
  };
  // Ten or twelve digits, or eleven not starting with 1, give Nothing. Spaces around a new number
  // are trimmed before it counts as Add. Any non-digit, Chinese numeral characters included, gives
  // Invalid.
  const Case cases[] = {
      {"1380013800", Typed::Nothing},
      {"138001380001", Typed::Nothing},
      {"23800138000", Typed::Nothing},
      {" 13912345678 ", Typed::Add},
      {"13800138000", Typed::AlreadyListed},
      {"1380013800x", Typed::Invalid},
      {"1三八〇〇一三八〇〇〇", Typed::Invalid},
  };
  for (const Case& c : cases) EXPECT_EQ(WeatherOrder::Judge(c.text, listed), c.typed) << c.text;
}

// Each step empties one more entry and the message changes to that entry's. The checks therefore
// run content, days, city, numbers, and the first empty one wins.
TEST(WeatherOrder, ChecksInTheWindowsOrder) {
  WeatherOrder::Entries e{"郑州", "温馨提示", "30", StringList{"13800138000"}, true};
  EXPECT_EQ(WeatherOrder::Check(e), std::nullopt);
  e.numbers.clear();
  EXPECT_EQ(WeatherOrder::Check(e), "订阅号码不能为空!");
  e.city.clear();
  EXPECT_EQ(WeatherOrder::Check(e), "订阅城市不能为空!");
  e.days.clear();
  EXPECT_EQ(WeatherOrder::Check(e), "天数不能为空!");
  e.content.clear();
  EXPECT_EQ(WeatherOrder::Check(e), "定义内容没有设置");
}

TEST(WeatherOrder, RequestSampleAndOutcome) {
  const WeatherOrder::Entries e{"北京", "温馨提示", "7", StringList{"13800138000", "13912345678"}, false};
  // The order flag false gives showstyle=尾部, and the numbers travel as one comma-joined phone
  // field.
  EXPECT_EQ(WeatherPage::Fields(e, "alice", "pw"),
            (StringList{"account=alice", "password=pw", "city=北京", "showcontent=温馨提示",
                        "phone=13800138000,13912345678", "orderdays=7", "showstyle=尾部"}));
  // True puts the content in front with a colon; false appends it after a dash.
  EXPECT_EQ(WeatherOrder::Sample(true, "温馨提示"), "温馨提示:今天夜里到明天,晴转小雨，东南风3-4级");
  EXPECT_EQ(WeatherOrder::Sample(false, "温馨提示"), "今天夜里到明天,晴转小雨，东南风3-4级-温馨提示");
  // Errcode 0 gives the fixed success text whatever codetext says; any other code shows codetext
  // after a prefix.
  EXPECT_EQ(WeatherPage::Outcome(StringList{"errcode=0", "codetext=ok"}), "订阅成功!");
  EXPECT_EQ(WeatherPage::Outcome(StringList{"errcode=5", "codetext=余额不足"}), "错误代码：余额不足");
}

}  // namespace
}  // namespace velqa
