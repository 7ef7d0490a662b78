#pragma once

#include <string>

#include "platform/StringList.h"

namespace velqa {

// The balance page of the service: what a balance request carries and what
// the operator reads of its reply.
class BalancePage {
 public:
  BalancePage() = delete;

  static constexpr const char* Name = "balance.aspx";

  // The request fields, from the settings list, in the order the service
  // expects them.
  static StringList Fields(const StringList& settings);

  // What the operator is told of a reply.
  struct Answer {
    bool accepted = false;  // false: shown as a warning
    std::string message;
  };
  static Answer Read(const StringList& reply);
};

}  // namespace velqa
