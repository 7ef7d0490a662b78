#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/StringList.h"

namespace velqa {

// The login page of the service: what a login request carries and what its
// reply means.
class LoginPage {
 public:
  LoginPage() = delete;

  static constexpr const char* Name = "default.aspx";
  static constexpr const char* FailedPrefix = "登陆失败：";

  // The request fields, in the order the service expects them.
  static StringList Fields(const std::string& account, const std::string& password);

  // The most Item lines a login reply is read for: the account's properties
  // are a handful, and a reply that claims more is not read further.
  static constexpr long MaxReplyItems = 1000;

  // What the service said to a login request.
  struct Reply {
    bool accepted = false;
    // For a refusal: the text to show ("登陆失败：" + codetext, or the
    // conversion failure of a missing or broken count).
    std::string failure;
    // The values of Item1..ItemN in order (each a name=value line), at most
    // MaxReplyItems of them.
    StringList items;
    // How many Item lines within the count the reply held past MaxReplyItems.
    std::size_t itemsLeft = 0;
  };
  // One pass over the reply, however many lines it holds and whatever its
  // count says.
  static Reply Read(const StringList& reply);
  // What the operator is told of the Item lines that were not read.
  static std::string ItemsLeftMessage(std::size_t left);

  // "短信长度" from the reply's items: only a whole number from 1 to 1000.
  static std::optional<std::string> MessageLength(const StringList& items);
  // True when the items say the account can receive replies.
  static bool CanReceiveReplies(const StringList& items);
};

}  // namespace velqa
