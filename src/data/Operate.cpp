/*
 * Tests phone numbers and rewrites the lines of a string list. Each number test first passes its
 * input through measured, which returns either the input itself or a converted copy held in a
 * local string of the caller. That way every length and character check sees the code page 936
 * form. The carrier tests share hasPrefix, which looks only at the length and the first three
 * bytes.
 */
#include "data/Operate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Cp936.h"

namespace velqa {

namespace {

// The service counts characters of the code page 936 form: a Chinese
// character is two. Text that form cannot hold is measured as it is. ASCII
// is the same in both forms, and numbers are nearly always ASCII, so they
// need no converter; storage holds the converted form of other text.
std::string_view measured(std::string_view s, std::string& storage) {
  // ASCII text comes back as the same view, with no copy and no conversion.
  if (cp936::isAscii(s)) return s;
  // The returned view points into storage, so storage must outlive it. Text that has no code page
  // 936 form is measured as its UTF-8 bytes.
  storage = cp936::tryFromUtf8(s).value_or(std::string(s));
  return storage;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <std::size_t N>
bool hasPrefix(std::string_view s, const std::array<const char*, N>& prefixes) {
  std::string storage;
  const std::string_view bytes = measured(s, storage);
  // Anything shorter than 11 bytes never matches, whatever its first three characters are.
  if (bytes.size() < 11) return false;
  const std::string_view head = bytes.substr(0, 3);
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return head == p; });
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t find(std::string_view text, std::string_view pattern, std::size_t from, bool ignoreCase) {
  if (!ignoreCase) return text.find(pattern, from);
  // A plain search whose comparator folds only A to Z, so any other byte, including the bytes of a
  // multi-byte character, must match exactly.
  const auto it = std::search(text.begin() + static_cast<long>(from), text.end(), pattern.begin(),
                              pattern.end(), [](char a, char b) { return lower(a) == lower(b); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

}  // namespace

bool Operate::IsValidNumber(std::string_view s) {
  std::string storage;
  const std::string_view n = measured(s, storage);
  if (n.size() != 11 && n.size() != 12) return false;
  if (n[0] != '0' && n[0] != '1') return false;
  if (!std::all_of(n.begin() + 1, n.end(), isDigit)) return false;
  // A leading "00" is refused. A leading "0" with any other second digit passes at 11 or 12 bytes.
  if (n[0] == '0' && n[1] == '0') return false;
  // For example, "13812345678" has 11 bytes, a second digit of 3 and is valid. "14612345678"
  // fails, because a second digit of 4 must be followed by 7.
  if (n[0] == '1') {
    if (n.size() != 11) return false;
    const char second = n[1];
    if (second != '3' && second != '4' && second != '5' && second != '7' && second != '8') return false;
    if (second == '4' && n[2] != '7') return false;
    if (second == '7' && n[2] != '6' && n[2] != '7' && n[2] != '8') return false;
  }
  return true;
}

bool Operate::IsPhsNumber(std::string_view s) { return IsValidNumber(s) && s.front() == '0'; }

bool Operate::IsChinaMobileNumber(std::string_view s) {
  static constexpr std::array<const char*, 20> prefixes = {"134", "135", "136", "137", "138", "139", "147",
                                                           "150", "151", "152", "154", "157", "158", "159",
                                                           "178", "182", "183", "184", "187", "188"};
  return hasPrefix(s, prefixes);
}

bool Operate::IsChinaUnicomNumber(std::string_view s) {
  static constexpr std::array<const char*, 8> prefixes = {"130", "131", "132", "155",
                                                          "156", "176", "185", "186"};
  return hasPrefix(s, prefixes);
}

bool Operate::IsChinaTelecomNumber(std::string_view s) {
  static constexpr std::array<const char*, 6> prefixes = {"133", "153", "177", "180", "181", "189"};
  return hasPrefix(s, prefixes);
}

void Operate::ReplaceInList(StringList& list, std::string_view oldPattern, std::string_view newPattern,
                            int flags) {
  // An empty pattern would match at every position without advancing, so the call changes nothing.
  if (oldPattern.empty()) return;
  const bool all = flags & rfReplaceAll;
  const bool ignoreCase = flags & rfIgnoreCase;
  for (auto& line : list.lines()) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = find(line, oldPattern, from, ignoreCase);
      if (at == std::string_view::npos) break;
      out.append(line, from, at - from).append(newPattern);
      from = at + oldPattern.size();
      if (!all) break;
    }
    // from stays 0 only when nothing matched, because each match moves it past a non-empty
    // pattern. Such lines are left exactly as they were.
    if (from == 0) continue;
    out.append(line, from, std::string::npos);
    line = std::move(out);
  }
}

}  // namespace velqa
