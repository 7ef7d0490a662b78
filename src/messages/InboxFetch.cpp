#include "messages/InboxFetch.h"

#include <charconv>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "data/MyADO.h"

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

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The reply's values by name, ignoring letter case, the first line of a name
// winning as in every lookup of a reply.
std::unordered_map<std::string, std::string> valuesByName(const StringList& reply) {
  std::unordered_map<std::string, std::string> values;
  values.reserve(reply.count());
  for (std::size_t i = 0; i < reply.count(); ++i) {
    const std::string& line = reply[i];
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values.emplace(lowered(std::string_view(line).substr(0, eq)), line.substr(eq + 1));
  }
  return values;
}

}  // namespace

InboxFetch::Reply InboxFetch::Read(const StringList& reply) {
  const auto values = valuesByName(reply);
  const auto value = [&values](const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
  Reply out;
  if (value("errcode") != "0") {
    out.text = value("codetext");
    return out;
  }
  const std::string countText = value("count");
  const auto count = wholeNumber(countText);
  if (!count) {
    out.text = BadCountMessage + countText;
    return out;
  }
  if (*count < 1) {
    out.kind = Reply::Kind::Nothing;
    out.text = value("codetext");
    return out;
  }
  if (static_cast<unsigned long long>(*count) > reply.count()) {
    out.text = CountBeyondReplyMessage + countText;
    return out;
  }
  out.kind = Reply::Kind::Messages;
  out.messages.reserve(static_cast<std::size_t>(*count));
  for (long long i = 0; i < *count; ++i) {
    const std::string n = std::to_string(i);
    out.messages.push_back({value("phone" + n), value("message" + n), value("receivetime" + n)});
  }
  return out;
}

bool InboxFetch::MessagesWaiting(const StringList& reply) {
  if (reply.value("errcode") != "0") return false;
  const auto count = wholeNumber(reply.value("count"));
  return count && *count > 0;
}

std::size_t InboxFetch::Store(TMyADO& db, const std::vector<Message>& messages) {
  TMyADO::Transaction tx(db);
  // Rows of this fetch are told from the earlier ones by their ids.
  const long long before =
      wholeNumber(db.QueryValue("select coalesce(max(id), 0) from receive").value_or("0")).value_or(0);
  std::map<std::tuple<std::string, std::string, std::string>, long long> seen;
  std::size_t added = 0;
  for (const Message& m : messages) {
    const long long occurrence = ++seen[{m.phone, m.text, m.receivetime}];
    const auto stored = wholeNumber(
        db.QueryValue("select count(*) from receive where receivetime=? and phone=? and messagecontent=? "
                      "and id<=?",
                      {m.receivetime, m.phone, m.text, before})
            .value_or("0"));
    if (stored && occurrence <= *stored) continue;
    db.ExecSQL("insert into receive (phone,messagecontent,receivetime) values(?,?,?)",
               {m.phone, m.text, m.receivetime})
        .throwIfFailed();
    ++added;
  }
  tx.Commit();
  return added;
}

std::string InboxFetch::FetchTime(Clock::TimePoint start) {
  return formatLocal(start, "yyyy-mm-dd hh:nn:00");
}

}  // namespace velqa
