#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velqa::cp936 {

// Raised where text must become code page 936 bytes and one of its
// characters has no place there. `offset` is the byte offset of that
// character in the UTF-8 input; `character` is the character itself.
class Unrepresentable : public std::runtime_error {
 public:
  Unrepresentable(std::size_t offset, std::string character);
  std::size_t offset;
  std::string character;
};

// UTF-8 -> code page 936. Throws Unrepresentable; never substitutes "?".
std::string fromUtf8(std::string_view utf8);
// The same, without throwing: empty optional when a character cannot be held.
std::optional<std::string> tryFromUtf8(std::string_view utf8);
// The first character of utf8 that code page 936 cannot hold, if any.
std::optional<std::string> firstUnrepresentable(std::string_view utf8);

// Code page 936 -> UTF-8. Bytes that are not valid code page 936 become U+FFFD.
std::string toUtf8(std::string_view bytes);

// True when every byte is below 0x80: such text is the same in UTF-8 and in
// code page 936 and needs no converter.
bool isAscii(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Text read from outside (files, clipboard): UTF-8 when it is valid UTF-8,
// otherwise code page 936. A UTF-8 byte order mark is dropped.
std::string decodeText(std::string_view bytes);

}  // namespace velqa::cp936
