/*
 * Parses with std::from_chars, which takes a leading minus but no plus or blank. Empty text,
 * leftover characters such as "12a", or a value past int64 range give nullopt.
 */
#include "data/RowId.h"

#include <charconv>

namespace velqa {

std::optional<std::int64_t> ParseRowId(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace velqa
