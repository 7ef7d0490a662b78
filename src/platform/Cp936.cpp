#include "platform/Cp936.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velqa::cp936 {

namespace {

// iconv descriptors carry conversion state, so each call opens its own; the
// cost is small next to the I/O that surrounds every conversion.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert code page 936");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// Converts `in`; returns the offset of the first input byte that could not be
// converted, or npos when everything went through.
std::size_t convert(const char* to, const char* from, std::string_view in, std::string& out, bool replace) {
  Iconv cd(to, from);
  out.clear();
  out.reserve(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t r = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end)
    const std::size_t offset = in.size() - srcLeft;
    if (!replace) return offset;
    out.append("\xEF\xBF\xBD");
    // a double-byte lead followed by a bad trail byte loses only the lead
    ++src;
    --srcLeft;
  }
  return std::string::npos;
}

// glibc's converters skip Unicode tag characters (U+E0000 to U+E007F, in
// UTF-8 F3 A0 80 80 to F3 A0 81 BF) instead of refusing them; code page 936
// has no place for them, so they count as characters it cannot hold.
std::size_t firstTagCharacter(std::string_view utf8) {
  for (std::size_t at = utf8.find('\xF3'); at != std::string_view::npos; at = utf8.find('\xF3', at + 1)) {
    if (at + 3 < utf8.size() && utf8[at + 1] == '\xA0' && (utf8[at + 2] == '\x80' || utf8[at + 2] == '\x81'))
      return at;
  }
  return std::string_view::npos;
}

// The offset of the first character that cannot be written in code page
// 936, or npos with out holding the conversion.
std::size_t toCp936(std::string_view utf8, std::string& out) {
  const std::size_t tag = firstTagCharacter(utf8);
  const std::size_t bad = convert("CP936", "UTF-8", utf8.substr(0, tag), out, false);
  return bad != std::string::npos ? bad : tag;
}

}  // namespace

Unrepresentable::Unrepresentable(std::size_t offset_, std::string character_)
    : std::runtime_error("the character \"" + character_ + "\" cannot be written in code page 936"),
      offset(offset_),
      character(std::move(character_)) {}

std::optional<std::string> tryFromUtf8(std::string_view utf8) {
  std::string out;
  if (toCp936(utf8, out) != std::string::npos) return std::nullopt;
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  std::string out;
  const std::size_t bad = toCp936(utf8, out);
  if (bad == std::string::npos) return out;
  const std::size_t len = std::min(utf8Length(static_cast<unsigned char>(utf8[bad])), utf8.size() - bad);
  throw Unrepresentable(bad, std::string(utf8.substr(bad, len)));
}

namespace {

std::optional<std::string> firstUnrepresentableByConverting(std::string_view utf8) {
  try {
    fromUtf8(utf8);
  } catch (const Unrepresentable& e) {
    return e.character;
  }
  return std::nullopt;
}

// Whether each character of the basic plane converts, learnt from the
// converter the first time the character is met (0 not yet known, 1 yes, 2
// no). The code page is stateless, so a character converts alone exactly
// when it converts amid others. Texts of many contacts share most of their
// characters, so checking them opens no converter per text.
std::atomic<std::uint8_t> gBasicPlane[0x10000];

bool converts(char32_t code, std::string_view character) {
  if (code >= 0x10000) return !firstUnrepresentableByConverting(character).has_value();
  std::atomic<std::uint8_t>& known = gBasicPlane[code];
  std::uint8_t state = known.load(std::memory_order_relaxed);
  if (state == 0) {
    state = firstUnrepresentableByConverting(character) ? 2 : 1;
    known.store(state, std::memory_order_relaxed);
  }
  return state == 1;
}

// The character that starts at s[i] when it is well-formed UTF-8 (shortest
// form, no surrogate, at most U+10FFFF); its length goes to *length.
std::optional<char32_t> decodeAt(std::string_view s, std::size_t i, std::size_t* length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + n > s.size()) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(k) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  *length = n;
  return code;
}

}  // namespace

std::optional<std::string> firstUnrepresentable(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    const auto code = decodeAt(utf8, i, &length);
    // What is not well-formed is the converter's to judge.
    if (!code) return firstUnrepresentableByConverting(utf8);
    const std::string_view character = utf8.substr(i, length);
    if (!converts(*code, character)) return std::string(character);
    i += length;
  }
  return std::nullopt;
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  convert("UTF-8", "CP936", bytes, out, true);
  return out;
}

bool isAscii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const auto n = s.size();
  while (i < n) {
    // Files of numbers are ASCII throughout: take eight such bytes at once.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned min;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string decodeText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (isValidUtf8(bytes)) return std::string(bytes);
  return toUtf8(bytes);
}

}  // namespace velqa::cp936
