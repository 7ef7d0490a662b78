#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/StringList.h"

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

  static constexpr const char* FailedPrefix = "收信失败：";
  static constexpr const char* DoneMessage = "收信完成";
  static constexpr const char* BadCountMessage = "服务器回复的短信数量无效：";
  static constexpr const char* CountBeyondReplyMessage = "服务器回复的短信数量多于回复中的内容：";
  // What the operator reads of the refused messages.
  static std::string RefusedMessage(std::size_t refused);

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
  // again, as many times as it was. Returns how many rows were added.
  // Raises DatabaseError with nothing stored.
  static std::size_t Store(TMyADO& db, const std::vector<Message>& messages);

  // The fetch time written after a fetch that started at `start`: the start
  // of that minute, "yyyy-mm-dd hh:nn:00". The next fetch asks again from
  // there, so nothing that arrived while the request ran is skipped.
  static std::string FetchTime(Clock::TimePoint start);
};

}  // namespace velqa
