#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velqa {

// The id of a row (a group, a contact, a template) as the group tree and the
// lists carry it: decimal text of a whole number, nothing else (no blanks, no
// sign but a leading minus).
std::optional<std::int64_t> ParseRowId(std::string_view text);

}  // namespace velqa
