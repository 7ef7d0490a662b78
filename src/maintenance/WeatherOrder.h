#pragma once

#include <optional>
#include <string>

#include "gateway/WeatherPage.h"
#include "platform/StringList.h"

namespace velqa {

// The rules of the weather-forecast subscription window: the typed number,
// the checks before sending and the sample message; the request and the
// words of the outcome are WeatherPage's.
class WeatherOrder {
 public:
  WeatherOrder() = delete;

  static constexpr const char* Forecast = "今天夜里到明天,晴转小雨，东南风3-4级";
  static constexpr const char* InvalidNumber = "不是有效号码";

  // What the window holds of an order.
  using Entries = WeatherPage::Order;

  // What a change of the number box means.
  enum class Typed { Nothing, Add, AlreadyListed, Invalid };
  // Only a trimmed text of 11 characters starting with "1" is judged.
  static Typed Judge(const std::string& text, const StringList& numbers);

  // The first failing check's message, in the window's order.
  static std::optional<std::string> Check(const Entries& entries);
  // The sample message shown under "短信示例".
  static std::string Sample(bool atHead, const std::string& content);
};

}  // namespace velqa
