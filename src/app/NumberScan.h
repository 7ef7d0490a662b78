#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "app/SendList.h"
#include "platform/StringList.h"

namespace velqa {

// Picks mobile numbers out of free text: every eleven characters that start
// with "1" and pass Operate::IsValidNumber are a number, wherever they stand
// (no separator needed; the scan resumes right after a number found).
class NumberScan {
 public:
  static void scan(std::string_view text, const std::function<void(std::string_view)>& found);

  // Adds to target the numbers of text that target and blacklist do not hold;
  // returns how many target accepted (inside an update of a sorted SendList
  // the repeats among them go only at its endUpdate). Blacklisted numbers are
  // dropped silently.
  static std::size_t StrToMobile(std::string_view text, SendList& target, const SendList& blacklist);
  static std::size_t StrToMobile(std::string_view text, StringList& target, const SendList& blacklist);
};

}  // namespace velqa
