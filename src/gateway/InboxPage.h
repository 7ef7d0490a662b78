#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

// The page of incoming messages: what a fetch (by hand or by the main
// window's poll) asks and how its reply is read.
class InboxPage {
 public:
  InboxPage() = delete;

  static constexpr const char* Name = "smsreceive.aspx";

  // The request fields, from the settings list, in the order the service
  // expects them; initDate is the fetch time to ask from.
  static StringList Fields(const StringList& settings, const std::string& initDate);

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

  // A whole number as the service writes the count: decimal, an optional
  // "+", nothing else; the store reads the database's counts the same way.
  static std::optional<long long> WholeNumber(std::string_view text);
};

}  // namespace velqa
