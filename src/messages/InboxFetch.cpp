#include "messages/InboxFetch.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/MyADO.h"
#include "platform/SettingKeys.h"

namespace velqa {

namespace {

std::optional<long long> wholeNumber(std::string_view text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  long long value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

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

std::string valueOf(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

}  // namespace

std::string InboxFetch::RefusedMessage(std::size_t refused) {
  return "服务器回复的短信中有" + std::to_string(refused) + "条没有号码或接收时间，未保存。";
}

std::string InboxFetch::CancelledMessage(std::size_t stored, std::size_t total) {
  return "已取消保存：收到的" + std::to_string(total) + "条短信中已保存" + std::to_string(stored) +
         "条，其余的下次收信时再取。";
}

InboxFetch::Reply InboxFetch::Read(const StringList& reply) {
  // The lines are looked at in place: each key read is found by its line,
  // the first line of a name (ignoring letter case) winning.
  const auto first = [&reply](std::string_view name) {
    const long at = reply.indexOfName(name);
    return at < 0 ? std::string() : valueOf(reply[static_cast<std::size_t>(at)]);
  };
  Reply out;
  if (first(ReplyKey::ErrCode) != "0") {
    out.text = first(ReplyKey::CodeText);
    return out;
  }
  const std::string countText = first("count");
  const auto count = wholeNumber(countText);
  if (!count) {
    out.text = BadCountMessage + countText;
    return out;
  }
  if (*count < 1) {
    out.kind = Reply::Kind::Nothing;
    out.text = first(ReplyKey::CodeText);
    return out;
  }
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
    if (slots && *k < n && (*slots)[*k] == kNone) (*slots)[*k] = i;
  }
  const auto value = [&reply](std::size_t line) {
    return line == kNone ? std::string() : valueOf(reply[line]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    Message m{value(phone[i]), value(text[i]), value(time[i])};
    if (m.phone.empty() || m.receivetime.empty())
      ++out.refused;
    else
      out.messages.push_back(std::move(m));
  }
  out.kind = out.messages.empty() ? Reply::Kind::Refused : Reply::Kind::Messages;
  if (out.kind == Reply::Kind::Refused) out.text = RefusedMessage(out.refused);
  return out;
}

bool InboxFetch::MessagesWaiting(const StringList& reply) {
  if (reply.value(ReplyKey::ErrCode) != "0") return false;
  const auto count = wholeNumber(reply.value("count"));
  return count && *count > 0;
}

InboxFetch::Stored InboxFetch::Store(TMyADO& db, const std::vector<Message>& messages,
                                     TaskProgress& progress) {
  TMyADO::Transaction tx(db);
  db.ExecSQL(CreateKeyIndex).throwIfFailed();
  // Rows of this fetch are told from the earlier ones by their ids.
  const long long before =
      wholeNumber(db.QueryValue("select coalesce(max(id), 0) from receive").value_or("0")).value_or(0);
  std::map<std::tuple<std::string, std::string, std::string>, long long> seen;
  Stored out;
  for (const Message& m : messages) {
    if (progress.cancelled()) break;
    progress.percent(static_cast<int>(out.done * 100 / messages.size()));
    ++out.done;
    const long long occurrence = ++seen[{m.phone, m.text, m.receivetime}];
    // The whole key first, then the id: the index holds the row ids in
    // order under each key, so this seeks instead of walking the time.
    const auto stored =
        wholeNumber(db.QueryValue("select count(*) from receive indexed by receive_key "
                                  "where receivetime=? and phone=? and messagecontent=? and id<=?",
                                  {m.receivetime, m.phone, m.text, before})
                        .value_or("0"));
    if (stored && occurrence <= *stored) continue;
    db.ExecSQL("insert into receive (phone,messagecontent,receivetime) values(?,?,?)",
               {m.phone, m.text, m.receivetime})
        .throwIfFailed();
    ++out.added;
  }
  tx.Commit();
  return out;
}

std::string InboxFetch::FetchTime(Clock::TimePoint start) {
  return formatLocal(start, "yyyy-mm-dd hh:nn:00");
}

std::optional<std::string> InboxFetch::NextFetchTime(const std::vector<Message>& messages, std::size_t done,
                                                     Clock::TimePoint start, const std::string& current) {
  const std::string whole = FetchTime(start);
  if (done >= messages.size()) return whole;
  if (done == 0) return std::nullopt;
  // The minute of a time written as the fetch time is: "yyyy-mm-dd hh:nn".
  const auto minute = [](const std::string& time) -> std::optional<std::string> {
    static constexpr std::string_view shape = "0000-00-00 00:00";
    if (time.size() < shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i)
      if (shape[i] == '0' ? !(time[i] >= '0' && time[i] <= '9') : time[i] != shape[i]) return std::nullopt;
    return time.substr(0, shape.size()) + ":00";
  };
  std::optional<std::string> earliest;
  for (std::size_t i = done; i < messages.size(); ++i) {
    const auto at = minute(messages[i].receivetime);
    if (!at) return std::nullopt;
    if (!earliest || *at < *earliest) earliest = at;
  }
  const std::string next = std::min(*earliest, whole);
  if (next <= current) return std::nullopt;
  return next;
}

}  // namespace velqa
