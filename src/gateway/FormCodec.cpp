#include "gateway/FormCodec.h"

#include <algorithm>
#include <vector>

#include "platform/Cp936.h"
#include "platform/TrimBlanks.h"

namespace velqa::formcodec {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendEscaped(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of the body's lines joined with CR LF, made in one pass.
std::string withCrLf(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '\r' && c != '\n') {
      out.push_back(c);
      continue;
    }
    out.append("\r\n");
    if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

std::string toWire(std::string_view utf8) {
  return cp936::isAscii(utf8) ? std::string(utf8) : cp936::fromUtf8(utf8);
}

std::string fromWire(std::string_view bytes) {
  return cp936::isAscii(bytes) ? std::string(bytes) : cp936::toUtf8(bytes);
}

std::string encodeValue(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) break;
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
      out.push_back(c);
      continue;
    }
    switch (c) {
      case '!':
      case '$':
      case '\'':
      case '(':
      case ')':
      case '*':
      case '-':
      case '.':
      case '@':
      case '_':
        out.push_back(c);
        break;
      case ' ':
        out.push_back('+');
        break;
      default:
        appendEscaped(out, b);
    }
  }
  return out;
}

std::string encodeLineForWire(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::string(line);
  std::string out(line.substr(0, eq + 1));
  out.reserve(line.size() + 16);
  for (const char c : line.substr(eq + 1)) {
    const auto b = static_cast<unsigned char>(c);
    const bool reserved = c == '*' || c == '#' || c == '%' || c == '<' || c == '>' || c == '[' || c == ']';
    if (b < 0x21 || b > 0x80 || reserved)
      appendEscaped(out, b);
    else
      out.push_back(c);
  }
  return out;
}

std::string requestBody(const StringList& lines) {
  std::string body;
  for (std::size_t i = 0; i < lines.count(); ++i) {
    if (i) body.push_back('&');
    body += encodeLineForWire(lines[i]);
  }
  return std::string(trimBlanks(body));
}

std::string decodeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else if (i + 1 < value.size() && value[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else {
      const std::size_t digits = i + 1;
      if (digits + 2 > value.size())
        throw DecodeError("Error decoding URL style (%XX) encoded string at position " +
                          std::to_string(digits));
      const int hi = hexDigit(value[digits]);
      const int lo = hexDigit(value[digits + 1]);
      if (hi < 0 || lo < 0)
        throw DecodeError("Invalid URL encoded character (%" + std::string(value.substr(digits, 2)) +
                          ") at position " + std::to_string(digits));
      out.push_back(static_cast<char>(hi * 16 + lo));
      i = digits + 1;
    }
  }
  return out;
}

void decodeReply(std::string_view body, StringList& reply) {
  // Reply tokens read like comma text with "&" as the delimiter. A double-byte
  // character never splits: its trail byte is 0x40 or above, so it can never
  // be a separator, a quote or "%". The body is read as the exchange list's
  // lines joined (every line end CR LF), which matters only inside quotes.
  StringList tokens;
  tokens.setDelimitedText(trimBlanks(withCrLf(body)), '&');
  // A reply of many distinct names must not cost a search of the list per name.
  StringList::Assigner assign(reply);
  for (const auto& token : tokens) {
    // A token without "=" is all value, decoded like any other, under the
    // empty name that nobody reads.
    const auto eq = token.find('=');
    const std::string_view view(token);
    const std::string_view name = eq == std::string::npos ? std::string_view() : view.substr(0, eq);
    const std::string_view value = eq == std::string::npos ? view : view.substr(eq + 1);
    assign.setValue(fromWire(name), fromWire(decodeValue(value)));
  }
}

}  // namespace velqa::formcodec
