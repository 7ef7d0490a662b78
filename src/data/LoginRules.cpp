#include "data/LoginRules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/Cp936.h"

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
  if (reply.value("errcode") != "0") {
    result.failure = std::string(LoginFailedPrefix) + reply.value("codetext");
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
  // An ItemN beyond the reply's own lines cannot be there; stopping there keeps
  // an absurd count from running away.
  const long last = std::min<long>(*count, static_cast<long>(reply.count()));
  for (long i = 1; i <= last; ++i) result.items.add(reply.value("Item" + std::to_string(i)));
  result.accepted = true;
  return result;
}

std::optional<std::string> LoginRules::MessageLength(const StringList& items) {
  const std::string text = items.value("最大短信长度");
  const auto value = toInteger(text);
  if (!value || *value < 1 || *value > 1000) return std::nullopt;
  return std::to_string(*value);
}

bool LoginRules::CanReceiveReplies(const StringList& items) { return !items.value("主叫号码").empty(); }

}  // namespace velqa
