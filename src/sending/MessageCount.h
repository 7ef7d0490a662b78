#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velqa {

// How many messages the service bills for a text. The memo, the status labels
// and the send records all count the same way, so the rule lives here once.
class MessageCount {
 public:
  // Up to this many characters always travel as one message.
  static constexpr int SingleSmsLength = 70;

  std::size_t characters = 0;     // characters of the trimmed text
  int segment = SingleSmsLength;  // characters per message for this text
  int messages = 0;

  // Counts the trimmed text; smsLength is the "短信长度" setting, used as the
  // segment of texts longer than SingleSmsLength. An empty, zero or
  // non-numeric setting falls back to SingleSmsLength so a bad value from the
  // service can never divide by zero or bill a negative count.
  static MessageCount of(std::string_view text, std::string_view smsLength);

  // The memo shows its text in red when one segment cannot hold it.
  bool overLimit() const { return static_cast<std::size_t>(segment) < characters; }

  // Characters as the service counts them: UTF-16 code units of the text.
  static std::size_t countCharacters(std::string_view utf8);
  // The first character of text that code page 936 cannot carry, if any; the
  // service receives the text in that code page, so such a text is refused
  // before it is sent.
  static std::optional<std::string> unsendableCharacter(std::string_view text);
};

}  // namespace velqa
