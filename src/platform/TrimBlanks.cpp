/*
 * Both trims narrow a view of the caller's text without copying; the result lives only as long as
 * that text.
 */
#include "platform/TrimBlanks.h"

namespace velqa {

namespace {

// Unsigned, so UTF-8 bytes above 0x7F are never blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trimSpaces(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace velqa
