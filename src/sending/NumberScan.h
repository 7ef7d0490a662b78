#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "sending/SendList.h"

namespace velqa {

// Picks mobile numbers out of free text: every eleven characters that start
// with "1" and pass Operate::IsValidNumber are a number, wherever they stand
// (no separator needed; the scan resumes right after a number found).
class NumberScan {
 public:
  static void scan(std::string_view text, const std::function<void(std::string_view)>& found);

  // The numbers of text as packed keys (SendList::packNumber), in order.
  static std::vector<std::uint64_t> collect(std::string_view text);
  // The same for a text that arrives in parts: collects the numbers of text
  // and returns the offset where the scan stopped. Handing the rest again in
  // front of the next part finds exactly the numbers of the whole text.
  static std::size_t collectPart(std::string_view text, std::vector<std::uint64_t>& keys);
  // Adds the collected numbers that target and blacklist do not hold and
  // returns how many; a sorted SendList takes them in one merge.
  static std::size_t addFound(std::vector<std::uint64_t> keys, SendList& target, const SendList& blacklist);

  // Adds to target the numbers of text that target and blacklist do not hold
  // and returns how many. Blacklisted numbers are dropped silently.
  static std::size_t StrToMobile(std::string_view text, SendList& target, const SendList& blacklist);
  static std::size_t StrToMobile(std::string_view text, StringList& target, const SendList& blacklist);
};

}  // namespace velqa
