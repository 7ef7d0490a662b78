#pragma once

#include <string>

#include "platform/StringList.h"

namespace velqa {

// The weather-forecast subscription page of the service: what an order
// carries and what the operator reads of its reply.
class WeatherPage {
 public:
  WeatherPage() = delete;

  static constexpr const char* Name = "orderweather.aspx";
  static constexpr const char* Subscribed = "订阅成功!";
  static constexpr const char* ErrorPrefix = "错误代码：";

  struct Order {
    std::string city;
    std::string content;
    std::string days;
    StringList numbers;
    bool atHead = true;  // 信息头部
  };

  // The request fields, in the order the service reads them.
  static StringList Fields(const Order& order, const std::string& account, const std::string& password);
  // "订阅成功!" or "错误代码：" and the reply's codetext.
  static std::string Outcome(const StringList& reply);
};

}  // namespace velqa
