// Code page 936 both ways: bytes from outside always become valid UTF-8, and
// text that converts back gives the same text again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "platform/Cp936.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = cp936::toUtf8(input);
  fuzz::check(cp936::isValidUtf8(utf8));
  if (const auto back = cp936::tryFromUtf8(utf8)) fuzz::check(cp936::toUtf8(*back) == utf8);
  fuzz::check(cp936::isValidUtf8(cp936::decodeText(input)));
  // The quick check of each character agrees with converting the whole text.
  std::optional<std::string> refused;
  try {
    cp936::fromUtf8(input);
  } catch (const cp936::Unrepresentable& e) {
    refused = e.character;
  }
  fuzz::check(cp936::firstUnrepresentable(input) == refused);
  if (cp936::isValidUtf8(input)) {
    const auto gbk = cp936::tryFromUtf8(input);
    fuzz::check(gbk.has_value() == !cp936::firstUnrepresentable(input).has_value());
    if (gbk) fuzz::check(cp936::toUtf8(*gbk) == input);
  }
  return 0;
}
