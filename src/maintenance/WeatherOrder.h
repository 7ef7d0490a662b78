#pragma once

#include <optional>
#include <string>

#include "platform/StringList.h"

namespace velqa {

// The rules of the weather-forecast subscription window: the typed number,
// the checks before sending, the request and the words of the outcome.
class WeatherOrder {
 public:
  WeatherOrder() = delete;

  static constexpr const char* Forecast = "今天夜里到明天,晴转小雨，东南风3-4级";
  static constexpr const char* InvalidNumber = "不是有效号码";
  static constexpr const char* Subscribed = "订阅成功!";
  static constexpr const char* ErrorPrefix = "错误代码：";

  struct Entries {
    std::string city;
    std::string content;
    std::string days;
    StringList numbers;
    bool atHead = true;  // 信息头部
  };

  // What a change of the number box means.
  enum class Typed { Nothing, Add, AlreadyListed, Invalid };
  // Only a trimmed text of 11 characters starting with "1" is judged.
  static Typed Judge(const std::string& text, const StringList& numbers);

  // The first failing check's message, in the window's order.
  static std::optional<std::string> Check(const Entries& entries);
  // The request fields, in the order the service reads them.
  static StringList Request(const Entries& entries, const std::string& account, const std::string& password);
  // The sample message shown under "短信示例".
  static std::string Sample(bool atHead, const std::string& content);
  // "订阅成功!" or "错误代码：" and the reply's codetext.
  static std::string Outcome(const StringList& reply);
};

}  // namespace velqa
