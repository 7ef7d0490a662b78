// The reply decoder ends only with its own error, and a value escaped for the
// request comes back whole through both escape passes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "gateway/FormCodec.h"
#include "platform/StringList.h"

using namespace velqa;

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The service's undoing of the HTTP layer's pass: every "%" there starts an escape.
std::string unescapeWire(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    fuzz::check(i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0);
    out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  StringList reply{"errcode=0", "codetext=earlier"};
  StringList expected = reply;
  bool failed = false;
  try {
    formcodec::decodeReply(input, reply);
  } catch (const formcodec::DecodeError&) {
    failed = true;
  }
  // The same reply stored one pair at a time, as the service's rule says.
  if (!failed && size < 4096) {
    StringList tokens;
    tokens.setText(input);
    const std::string text = tokens.text();
    std::string_view t(text);
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    tokens.setDelimitedText(t, '&');
    for (const auto& token : tokens) {
      const auto eq = token.find('=');
      const std::string name = eq == std::string::npos ? std::string() : token.substr(0, eq);
      const std::string value = eq == std::string::npos ? token : token.substr(eq + 1);
      expected.setValue(formcodec::fromWire(name), formcodec::fromWire(formcodec::decodeValue(value)));
    }
    fuzz::check(reply == expected);
  }

  const std::string value(input.substr(0, input.find('\0')));
  const std::string once = formcodec::encodeValue(input);
  const std::string line = formcodec::encodeLineForWire("v=" + once);
  fuzz::check(unescapeWire(std::string_view(line).substr(2)) == once);
  fuzz::check(formcodec::decodeValue(once) == value);
  return 0;
}
