/*
 * Builds the weather order's request fields and turns its reply into the text the operator reads.
 */
#include "gateway/WeatherPage.h"

#include "platform/SettingKeys.h"

namespace velqa {

StringList WeatherPage::Fields(const Order& order, const std::string& account, const std::string& password) {
  StringList request;
  request.add("account=" + account);
  request.add("password=" + password);
  request.add("city=" + order.city);
  request.add("showcontent=" + order.content);
  request.add("phone=" + order.numbers.commaText());
  request.add("orderdays=" + order.days);
  // atHead chooses between the head and tail wording for showstyle.
  request.add(std::string("showstyle=") + (order.atHead ? "头部" : "尾部"));
  return request;
}

std::string WeatherPage::Outcome(const StringList& reply) {
  // Only errcode "0" means subscribed; otherwise the codetext, possibly empty, follows the prefix.
  if (reply.value(ReplyKey::ErrCode) == "0") return Subscribed;
  return ErrorPrefix + reply.value(ReplyKey::CodeText);
}

}  // namespace velqa
