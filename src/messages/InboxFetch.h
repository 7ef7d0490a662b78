#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gateway/InboxPage.h"
#include "platform/Clock.h"
#include "platform/StringList.h"
#include "platform/TaskProgress.h"

namespace velqa {

class TMyADO;

// The rules of fetching incoming SMS by hand, once InboxPage has read the
// reply: storing its messages, and the fetch time the next fetch (and the
// main window's poll) asks from.
class InboxFetch {
 public:
  // What a store did: the first `done` messages of the reply were looked at
  // and kept (all of them unless the operator cancelled), `added` of them
  // new rows.
  struct Stored {
    std::size_t done = 0;
    std::size_t added = 0;
  };

  // The index the duplicate check seeks on, made by the first store on an
  // account database older than it; the template holds the same statement.
  static constexpr const char* CreateKeyIndex =
      "CREATE INDEX IF NOT EXISTS receive_key ON receive(receivetime, phone, messagecontent)";

  static constexpr const char* DoneMessage = "收信完成";
  // What the operator reads after cancelling a store.
  static std::string CancelledMessage(std::size_t stored, std::size_t total);

  // Stores the messages in one transaction, in reply order; a message that
  // was already stored before (same number, text and time) is not stored
  // again, as many times as it was. Each check is one seek on the index of
  // the whole key, so a second fetch of many messages of one time costs in
  // proportion to them. When the operator cancels, what was stored up to
  // then is committed and the rest is left for the next fetch. Raises
  // DatabaseError with nothing stored.
  static Stored Store(TMyADO& db, const std::vector<InboxPage::Message>& messages,
                      TaskProgress& progress = TaskProgress::none());

  // The fetch time written after a fetch that started at `start`: the start
  // of that minute, "yyyy-mm-dd hh:nn:00". The next fetch asks again from
  // there, so nothing that arrived while the request ran is skipped.
  static std::string FetchTime(Clock::TimePoint start);

  // The fetch time to write after a store that kept the first `done` of the
  // messages, or none when it is to stay `current`. A whole store moves it to
  // FetchTime(start); one cut short only as far as the minute of the earliest
  // message it did not keep, so the next fetch asks for those again, and not
  // at all when that time cannot be read or is not past `current`.
  static std::optional<std::string> NextFetchTime(const std::vector<InboxPage::Message>& messages,
                                                  std::size_t done, Clock::TimePoint start,
                                                  const std::string& current);
};

}  // namespace velqa
