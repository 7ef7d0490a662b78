#pragma once

#include <string>
#include <string_view>

namespace velqa {

// The escape clause that goes right after a LIKE whose pattern comes from
// LikeContains: "... where title like ?" + LikeEscape.
inline constexpr const char* LikeEscape = " escape '\\'";

// The bound pattern that finds `text` anywhere in a column: "%" + text + "%",
// with %, _ and the escape character in the text matching themselves.
std::string LikeContains(std::string_view text);

}  // namespace velqa
