#include "gateway/LoginPage.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/SettingKeys.h"

namespace velqa {

namespace {

// A strict decimal integer, as the count and the message length are sent.
std::optional<long> toInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

}  // namespace

StringList LoginPage::Fields(const std::string& account, const std::string& password) {
  return {"account=" + account, "password=" + password};
}

LoginPage::Reply LoginPage::Read(const StringList& reply) {
  Reply result;
  if (reply.value(ReplyKey::ErrCode) != "0") {
    result.failure = std::string(FailedPrefix) + reply.value(ReplyKey::CodeText);
    return result;
  }
  const std::string countText = reply.value("count");
  const auto count = toInteger(countText);
  if (!count) {
    // The service broke its own reply: treat it like a failed conversion and
    // keep the operator in the window, nothing saved.
    result.failure = "'" + countText + "' is not a valid integer value";
    return result;
  }
  // Each line is looked at once: the value of "Item" + N is the first line of
  // that name (ignoring letter case), N written without leading zeros.
  const long last = std::min<long>(*count, MaxReplyItems);
  std::vector<std::optional<std::string_view>> found(static_cast<std::size_t>(std::max<long>(last, 0)));
  for (const std::string& line : reply) {
    const auto eq = line.find('=');
    const std::string_view name = std::string_view(line).substr(0, eq);
    if (eq == std::string::npos || name.size() < 5 || !sameText(name.substr(0, 4), "item") || name[4] == '0')
      continue;
    const auto n = toInteger(name.substr(4));
    if (!n || name[4] == '+' || *n < 1 || *n > *count) continue;
    if (*n > last) {
      ++result.itemsLeft;
      continue;
    }
    auto& slot = found[static_cast<std::size_t>(*n - 1)];
    if (!slot) slot = std::string_view(line).substr(eq + 1);
  }
  // An ItemN beyond the reply's own lines cannot be there: the missing ones
  // read empty only as far as the reply could have held them.
  const std::size_t kept = std::min(found.size(), reply.count());
  result.items.lines().reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) result.items.add(found[i] ? std::string(*found[i]) : std::string());
  result.accepted = true;
  return result;
}

std::string LoginPage::ItemsLeftMessage(std::size_t left) {
  return "服务器的登录回复中账户属性超过" + std::to_string(MaxReplyItems) + "项，其余" +
         std::to_string(left) + "项未读取。";
}

std::optional<std::string> LoginPage::MessageLength(const StringList& items) {
  const std::string text = items.value("最大短信长度");
  const auto value = toInteger(text);
  if (!value || *value < 1 || *value > 1000) return std::nullopt;
  return std::to_string(*value);
}

bool LoginPage::CanReceiveReplies(const StringList& items) { return !items.value("主叫号码").empty(); }

}  // namespace velqa
