#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/StringList.h"
#include "platform/TaskProgress.h"

namespace velqa {

class TMyADO;

// The rules of fetching incoming SMS by hand: reading the service's reply,
// storing its messages, and the fetch time the next fetch (and the main
// window's poll) asks from.
class InboxFetch {
 public:
  struct Message {
    std::string phone;
    std::string text;
    std::string receivetime;
  };

  // The service's reply, read.
  struct Reply {
    enum class Kind {
      Failed,    // show "收信失败：" + text
      Nothing,   // fewer than one message: show text (the service's own words)
      Messages,  // messages to store (and perhaps some refused)
      Refused,   // every message was refused: nothing to store
    };
    Kind kind = Kind::Failed;
    std::string text;
    std::vector<Message> messages;
    // Messages of the count without a number or a time: no row could show
    // them or be deleted again, so they are not stored.
    std::size_t refused = 0;
  };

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

  static constexpr const char* FailedPrefix = "收信失败：";
  static constexpr const char* DoneMessage = "收信完成";
  static constexpr const char* BadCountMessage = "服务器回复的短信数量无效：";
  static constexpr const char* CountBeyondReplyMessage = "服务器回复的短信数量多于回复中的内容：";
  // What the operator reads of the refused messages.
  static std::string RefusedMessage(std::size_t refused);
  // What the operator reads after cancelling a store.
  static std::string CancelledMessage(std::size_t stored, std::size_t total);

  // Reads a reply in time linear in its length, holding little beside it.
  // "count" must be a whole number: anything else fails the fetch, as does a
  // count beyond what the reply could carry (each message takes at least one
  // line of it). A message without its number or its time is refused; one
  // without its text reads as an empty text.
  static Reply Read(const StringList& reply);

  // The poll's reading of the same reply: messages are waiting (errcode "0"
  // and a whole-number count above 0).
  static bool MessagesWaiting(const StringList& reply);

  // Stores the messages in one transaction, in reply order; a message that
  // was already stored before (same number, text and time) is not stored
  // again, as many times as it was. Each check is one seek on the index of
  // the whole key, so a second fetch of many messages of one time costs in
  // proportion to them. When the operator cancels, what was stored up to
  // then is committed and the rest is left for the next fetch. Raises
  // DatabaseError with nothing stored.
  static Stored Store(TMyADO& db, const std::vector<Message>& messages,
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
  static std::optional<std::string> NextFetchTime(const std::vector<Message>& messages, std::size_t done,
                                                  Clock::TimePoint start, const std::string& current);
};

}  // namespace velqa
