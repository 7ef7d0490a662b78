/*
 * Stores a fetched reply's messages without duplicating rows that were already stored, and works
 * out the fetch time to write afterwards. Store runs in one transaction and reads the highest id
 * before inserting, so its own inserts never count as earlier rows. It also counts repeats of each
 * key within the reply. NextFetchTime takes the count of kept messages that Store returned and
 * decides how far the fetch time may advance.
 */
#include "messages/InboxFetch.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/MyADO.h"

namespace velqa {

std::string InboxFetch::CancelledMessage(std::size_t stored, std::size_t total) {
  return "已取消保存：收到的" + std::to_string(total) + "条短信中已保存" + std::to_string(stored) +
         "条，其余的下次收信时再取。";
}

InboxFetch::Stored InboxFetch::Store(TMyADO& db, const std::vector<InboxPage::Message>& messages,
                                     TaskProgress& progress) {
  TMyADO::Transaction tx(db);
  // Runs inside the transaction before the first seek, because the query below names the index
  // with "indexed by" and fails when the index does not exist.
  db.ExecSQL(CreateKeyIndex).throwIfFailed();
  // Rows of this fetch are told from the earlier ones by their ids.
  const long long before =
      InboxPage::WholeNumber(db.QueryValue("select coalesce(max(id), 0) from receive").value_or("0"))
          .value_or(0);
  std::map<std::tuple<std::string, std::string, std::string>, long long> seen;
  Stored out;
  for (const InboxPage::Message& m : messages) {
    if (progress.cancelled()) break;
    progress.percent(static_cast<int>(out.done * 100 / messages.size()));
    ++out.done;
    // Example: the reply holds one number, text and time three times, and two such rows were
    // stored before. Occurrences 1 and 2 are skipped and the third is inserted.
    const long long occurrence = ++seen[{m.phone, m.text, m.receivetime}];
    // The whole key first, then the id: the index holds the row ids in
    // order under each key, so this seeks instead of walking the time.
    const auto stored =
        InboxPage::WholeNumber(db.QueryValue("select count(*) from receive indexed by receive_key "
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

std::optional<std::string> InboxFetch::NextFetchTime(const std::vector<InboxPage::Message>& messages,
                                                     std::size_t done, Clock::TimePoint start,
                                                     const std::string& current) {
  const std::string whole = FetchTime(start);
  // Every message was kept, so the fetch time advances to the minute the fetch started.
  if (done >= messages.size()) return whole;
  // When nothing was kept, the fetch time stays where it is.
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
    // One unreadable time among the unkept messages keeps the fetch time, since the earliest of
    // them cannot be known.
    if (!at) return std::nullopt;
    if (!earliest || *at < *earliest) earliest = at;
  }
  // Capped at the fetch's own minute; a result not past current is dropped, so the fetch time
  // never moves backwards.
  const std::string next = std::min(*earliest, whole);
  if (next <= current) return std::nullopt;
  return next;
}

}  // namespace velqa
