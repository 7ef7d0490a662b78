/*
 * Wraps the text in % and puts a backslash before %, _ and backslash, so "50%_off" becomes
 * "%50\%\_off%".
 */
#include "data/SqlLike.h"

namespace velqa {

std::string LikeContains(std::string_view text) {
  std::string pattern;
  pattern.reserve(text.size() + 2);
  pattern.push_back('%');
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
    pattern.push_back(c);
  }
  pattern.push_back('%');
  return pattern;
}

}  // namespace velqa
