#pragma once

#include <string_view>

#include "platform/StringList.h"

namespace velqa {

// Phone-number tests. Numbers are UTF-8 inside; lengths and single characters
// are judged on their code page 936 form, as the service counts them.
class Operate {
 public:
  Operate() = delete;

  static bool IsValidNumber(std::string_view s);
  // A valid fixed-line or PHS number (starts with "0").
  static bool IsPhsNumber(std::string_view s);
  // At least 11 characters starting with one of the carrier's prefixes; nothing
  // else is checked (callers that need a valid number also call IsValidNumber).
  static bool IsChinaMobileNumber(std::string_view s);
  static bool IsChinaUnicomNumber(std::string_view s);
  static bool IsChinaTelecomNumber(std::string_view s);

  enum ReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
  // Replaces oldPattern by newPattern in every line of list (the first
  // occurrence, or all with rfReplaceAll; ASCII letter case ignored with
  // rfIgnoreCase).
  static void ReplaceInList(StringList& list, std::string_view oldPattern, std::string_view newPattern,
                            int flags);
};

}  // namespace velqa
