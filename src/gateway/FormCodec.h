#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/StringList.h"

// The wire form of the service's pages. Everything here works on code page
// 936 bytes; the callers convert from and to UTF-8.
namespace velqa::formcodec {

// Text to and from code page 936. Plain ASCII is the same in both and skips
// the converter (most fields are numbers and account names).
std::string toWire(std::string_view utf8);  // raises cp936::Unrepresentable
std::string fromWire(std::string_view bytes);

// Raised when a reply value holds an escape that does not decode.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The escaping a field value gets before it joins the request list: letters,
// digits and ! $ ' ( ) * - . @ _ stay, a space becomes "+", every other byte
// %XX; a zero byte ends the value.
std::string encodeValue(std::string_view bytes);

// The escaping the HTTP layer applies once more to the text after the first
// "=" of each line: bytes outside 0x21..0x80 and * # % < > [ ] become %XX.
std::string encodeLineForWire(std::string_view line);

// The request body: every line escaped for the wire, joined with "&",
// blanks at both ends removed.
std::string requestBody(const StringList& lines);

// Decodes one reply value: "+" is a space, "%%" a "%", %XX that byte.
// Raises DecodeError for a "%" without two hexadecimal digits after it.
std::string decodeValue(std::string_view value);

// Splits a reply body into its name=value tokens and stores each into reply
// (names ignore case, an empty value removes the line); values are turned
// from code page 936 into UTF-8. Pairs decoded before a DecodeError stay.
void decodeReply(std::string_view body, StringList& reply);

}  // namespace velqa::formcodec
