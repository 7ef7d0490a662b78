// Comma text: whatever list a text reads as is written so that it reads back
// as the same list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/StringList.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  StringList list;
  list.setCommaText(input);
  StringList back;
  back.setCommaText(list.commaText());
  fuzz::check(back == list);

  // Any items at all (split at zero bytes) survive the round trip.
  StringList items;
  std::size_t start = 0;
  while (start <= input.size()) {
    const auto end = std::min(input.find('\0', start), input.size());
    items.add(std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  StringList again;
  again.setCommaText(items.commaText());
  fuzz::check(again == items);
  return 0;
}
