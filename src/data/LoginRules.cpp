#include "data/LoginRules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Cp936.h"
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

bool LoginRules::IsValidAccountName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ']') return false;
  }
  return !cp936::firstUnrepresentable(name).has_value();
}

bool LoginRules::IsTooLongAccountName(std::string_view name) {
  // The longest name beside the database is the engine's rollback journal.
  return name.size() + std::string_view(".mdb-journal").size() > NAME_MAX;
}

bool LoginRules::IsTemplateAccount(std::string_view name) {
  const std::string_view file(TemplateName);
  return sameText(name, file.substr(0, file.rfind('.')));
}

std::string LoginRules::DatabasePath(const std::string& programDir, std::string_view account) {
  namespace fs = std::filesystem;
  const std::string folder = programDir + DatabaseFolder;
  const std::string wanted = std::string(account) + ".mdb";
  std::error_code ec;
  if (fs::exists(folder + wanted, ec)) return folder + wanted;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (sameText(name, wanted)) return folder + name;
  }
  return folder + wanted;
}

std::string LoginRules::TemplatePath(const std::string& programDir) {
  return programDir + DatabaseFolder + TemplateName;
}

LoginRules::Reply LoginRules::ReadReply(const StringList& reply) {
  Reply result;
  if (reply.value(ReplyKey::ErrCode) != "0") {
    result.failure = std::string(LoginFailedPrefix) + reply.value(ReplyKey::CodeText);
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

std::string LoginRules::ItemsLeftMessage(std::size_t left) {
  return "服务器的登录回复中账户属性超过" + std::to_string(MaxReplyItems) + "项，其余" +
         std::to_string(left) + "项未读取。";
}

std::optional<std::string> LoginRules::MessageLength(const StringList& items) {
  const std::string text = items.value("最大短信长度");
  const auto value = toInteger(text);
  if (!value || *value < 1 || *value > 1000) return std::nullopt;
  return std::to_string(*value);
}

bool LoginRules::CanReceiveReplies(const StringList& items) { return !items.value("主叫号码").empty(); }

}  // namespace velqa
