/*
 * Counts a text's characters as UTF-16 code units, takes the characters per message from the
 * setting only for texts over 70, and divides rounding up.
 */
#include "sending/MessageCount.h"

#include <charconv>

#include "platform/Cp936.h"
#include "platform/TrimBlanks.h"

namespace velqa {

std::size_t MessageCount::countCharacters(std::string_view utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

namespace {

int segmentSetting(std::string_view smsLength) {
  smsLength = trimBlanks(smsLength);
  int value = 0;
  const auto [end, ec] = std::from_chars(smsLength.data(), smsLength.data() + smsLength.size(), value);
  // A trailing character, an overflowing value, or zero or less falls back, so "160x" and "0" both
  // give 70.
  if (ec != std::errc() || end != smsLength.data() + smsLength.size() || value <= 0) {
    return MessageCount::SingleSmsLength;
  }
  return value;
}

}  // namespace

MessageCount MessageCount::of(std::string_view text, std::string_view smsLength) {
  MessageCount c;
  c.characters = countCharacters(trimBlanks(text));
  c.segment =
      c.characters <= static_cast<std::size_t>(SingleSmsLength) ? SingleSmsLength : segmentSetting(smsLength);
  // Divides rounding up: 71 characters with a segment of 67 give (71 + 66) / 67 = 2 messages, and
  // an empty text gives 0.
  c.messages = static_cast<int>((c.characters + c.segment - 1) / c.segment);
  return c;
}

std::optional<std::string> MessageCount::unsendableCharacter(std::string_view text) {
  return cp936::firstUnrepresentable(text);
}

}  // namespace velqa
