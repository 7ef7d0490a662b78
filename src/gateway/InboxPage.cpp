/*
 * Builds the inbox page's request fields and reads its key=value reply. Read checks errcode and
 * count, then in one pass over the lines records, for each index below count, the first line named
 * phoneK, messageK or receivetimeK. It then builds one Message per index, refusing those lacking a
 * phone or a time. MessagesWaiting applies the same errcode and count tests through
 * StringList::value.
 */
#include "gateway/InboxPage.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/SettingKeys.h"

namespace velqa {

namespace {

// Marks an index for which no line was found.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The number after `prefix` in a name (prefix matched ignoring letter case),
// written as the service numbers its keys: decimal, no sign, no leading zero.
std::optional<std::size_t> numberAfter(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !sameText(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string_view nameOf(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string_view() : std::string_view(line).substr(0, eq);
}

// Everything after the first '=', so a value may itself hold '='; a line with no '=' reads as
// empty.
std::string valueOf(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

}  // namespace

// One leading '+' is skipped; empty text, a bare "+", trailing characters or a value past long
// long give nothing.
std::optional<long long> InboxPage::WholeNumber(std::string_view text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  long long value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

StringList InboxPage::Fields(const StringList& settings, const std::string& initDate) {
  // This page alone takes its password as "Password".
  return {"account=" + settings.value(SettingKey::LoginName),
          "Password=" + settings.value(SettingKey::LoginPass), "initdate=" + initDate};
}

std::string InboxPage::RefusedMessage(std::size_t refused) {
  return "服务器回复的短信中有" + std::to_string(refused) + "条没有号码或接收时间，未保存。";
}

InboxPage::Reply InboxPage::Read(const StringList& reply) {
  // The lines are looked at in place: each key read is found by its line,
  // the first line of a name (ignoring letter case) winning.
  const auto first = [&reply](std::string_view name) {
    const long at = reply.indexOfName(name);
    return at < 0 ? std::string() : valueOf(reply[static_cast<std::size_t>(at)]);
  };
  Reply out;
  // A missing errcode reads as empty and so fails too, with kind staying Failed.
  if (first(ReplyKey::ErrCode) != "0") {
    out.text = first(ReplyKey::CodeText);
    return out;
  }
  const std::string countText = first("count");
  const auto count = WholeNumber(countText);
  if (!count) {
    out.text = BadCountMessage + countText;
    return out;
  }
  // Zero and negative counts both mean there is nothing to fetch.
  if (*count < 1) {
    out.kind = Reply::Kind::Nothing;
    out.text = first(ReplyKey::CodeText);
    return out;
  }
  // Bounds the three vectors by the reply's size: a count of 5 in a 3-line reply fails.
  if (static_cast<unsigned long long>(*count) > reply.count()) {
    out.text = CountBeyondReplyMessage + countText;
    return out;
  }
  const auto n = static_cast<std::size_t>(*count);
  std::vector<std::size_t> phone(n, kNone), text(n, kNone), time(n, kNone);
  for (std::size_t i = 0; i < reply.count(); ++i) {
    const std::string_view name = nameOf(reply[i]);
    std::vector<std::size_t>* slots = nullptr;
    std::optional<std::size_t> k;
    if ((k = numberAfter(name, "phone")))
      slots = &phone;
    else if ((k = numberAfter(name, "message")))
      slots = &text;
    else if ((k = numberAfter(name, "receivetime")))
      slots = &time;
    // Indices run from 0 to count-1: with count 2, phone0 and phone1 fill slots and phone2 is
    // ignored; a repeated name keeps its first line.
    if (slots && *k < n && (*slots)[*k] == kNone) (*slots)[*k] = i;
  }
  const auto value = [&reply](std::size_t line) {
    return line == kNone ? std::string() : valueOf(reply[line]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    // A missing message text reads as empty.
    Message m{value(phone[i]), value(text[i]), value(time[i])};
    if (m.phone.empty() || m.receivetime.empty())
      ++out.refused;
    else
      out.messages.push_back(std::move(m));
  }
  // count is at least 1 here, so Refused means at least one message was refused.
  out.kind = out.messages.empty() ? Reply::Kind::Refused : Reply::Kind::Messages;
  if (out.kind == Reply::Kind::Refused) out.text = RefusedMessage(out.refused);
  return out;
}

bool InboxPage::MessagesWaiting(const StringList& reply) {
  if (reply.value(ReplyKey::ErrCode) != "0") return false;
  const auto count = WholeNumber(reply.value("count"));
  return count && *count > 0;
}

}  // namespace velqa
