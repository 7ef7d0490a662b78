/*
 * Encodes bytes as standard base64 and decodes it back strictly. A 256-entry table, built at
 * compile time, maps each byte to its 6-bit value or to a skip, pad or bad marker. decode walks
 * the text through this table, packing four values into three bytes, and checks the padding at the
 * end.
 */
#include "platform/Base64.h"

#include <array>
#include <cstdint>

namespace velqa::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Negative markers cannot collide with the values 0..63.
constexpr int kSkip = -2;
constexpr int kPad = -3;
constexpr int kBad = -1;

constexpr std::array<int, 256> makeTable() {
  std::array<int, 256> table{};
  for (auto& v : table) v = kBad;
  // Bytes outside the alphabet and the four whitespace characters keep kBad.
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  for (const char c : {'\r', '\n', ' ', '\t'}) table[static_cast<unsigned char>(c)] = kSkip;
  table['='] = kPad;
  return table;
}

constexpr std::array<int, 256> kTable = makeTable();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve(encodedLength(bytes.size()));
  std::size_t i = 0;
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  // Each full triple becomes four characters: bytes 0x4D 0x61 0x6E give v=0x4D616E, split into 19,
  // 22, 5 and 46, which is "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(kAlphabet[v >> 6 & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "==", two give three and "="; "M" becomes "TQ==",
  // with zero bits filling the last digit.
  if (rest > 0) {
    const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out.push_back(kAlphabet[v >> 18 & 63]);
    out.push_back(kAlphabet[v >> 12 & 63]);
    out.push_back(rest == 2 ? kAlphabet[v >> 6 & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int filled = 0;  // characters of the current group
  int pads = 0;    // "=" seen; only more "=" and skipped characters may follow
  for (const char c : text) {
    const int v = kTable[static_cast<unsigned char>(c)];
    if (v == kSkip) continue;
    if (v == kBad) return std::nullopt;
    if (v == kPad) {
      // "=" stands only for the third or fourth character of the last group.
      if (filled + pads < 2) return std::nullopt;
      if (++pads + filled > 4) return std::nullopt;
      continue;
    }
    if (pads > 0) return std::nullopt;
    group = group << 6 | static_cast<std::uint32_t>(v);
    if (++filled == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8 & 0xFF));
      out.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      filled = 0;
    }
  }
  // Without padding the text must end on a whole group, so "TWF" is refused.
  if (pads == 0) return filled == 0 ? std::optional(std::move(out)) : std::nullopt;
  if (filled + pads != 4) return std::nullopt;
  // group holds only the characters read: two make 12 bits, one byte plus 4 zero bits; three make
  // 18 bits, two bytes plus 2 zero bits. For "TQ==", group is 19<<6|16 = 1232, 1232 & 0x0F is 0,
  // and 1232>>4 is 77, 'M'.
  if (filled == 2) {
    if (group & 0x0F) return std::nullopt;
    out.push_back(static_cast<char>(group >> 4));
  } else {  // three characters: two bytes
    if (group & 0x03) return std::nullopt;
    out.push_back(static_cast<char>(group >> 10));
    out.push_back(static_cast<char>(group >> 2 & 0xFF));
  }
  return out;
}

}  // namespace velqa::base64
