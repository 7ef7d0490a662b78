#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velqa::base64 {

// The RFC 2045 alphabet, padded with "=", as one unbroken line.
std::string encode(std::string_view bytes);

// Length of encode()'s text for that many bytes.
constexpr std::size_t encodedLength(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The bytes of text, or nothing when it is not base64: a character outside
// the alphabet, a group cut short, padding anywhere but at the end, or
// padding bits that are not zero (so every text that decodes is the one
// encode() makes of its bytes). Line breaks, blanks and tabs between the
// characters are skipped, as MIME writers break long lines.
std::optional<std::string> decode(std::string_view text);

}  // namespace velqa::base64
