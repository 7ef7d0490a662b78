#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velqa {

// A group or contact id as the tree and the rows carry it: decimal text of a
// whole number, nothing else (no blanks, no sign but a leading minus).
std::optional<std::int64_t> ParseGroupId(std::string_view text);

}  // namespace velqa
