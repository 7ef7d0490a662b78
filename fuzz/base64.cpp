// Base64 from outside: any text either decodes or is refused, and what
// decodes is exactly what the encoder writes for those bytes; any bytes
// come back whole.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/Base64.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto bytes = base64::decode(input)) {
    std::string written;
    for (const char c : input)
      if (c != '\r' && c != '\n' && c != ' ' && c != '\t') written.push_back(c);
    fuzz::check(base64::encode(*bytes) == written);
  }
  const std::string text = base64::encode(input);
  fuzz::check(text.size() == base64::encodedLength(size));
  fuzz::check(base64::decode(text) == std::string(input));
  return 0;
}
