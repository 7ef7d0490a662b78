#pragma once

#include <cstddef>
#include <string_view>

namespace velqa {

// How many bytes of text to keep so that at most `most` are kept and the cut
// does not fall inside a character: a message, a name or a preview cut short
// stays valid UTF-8. Header only: the workbook reader, a program of its own,
// uses it too.
inline std::size_t utf8Cut(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text.size();
  std::size_t at = most;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace velqa
