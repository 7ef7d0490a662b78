// The number scan: the whole text, the text in two parts, the callback form
// and the decoded text find the same numbers; on plain ASCII they are those
// of the rule itself (eleven characters from a "1" that pass the number test,
// the scan going on right after each).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "data/Operate.h"
#include "platform/Cp936.h"
#include "sending/NumberScan.h"
#include "sending/SendList.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = data[0] % (size);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto whole = NumberScan::collect(text);
  std::vector<std::uint64_t> viaCallback;
  NumberScan::scan(text, [&](std::string_view n) { viaCallback.push_back(SendList::packNumber(n)); });
  fuzz::check(viaCallback == whole);

  // A number file is scanned in its bytes as they stand: the numbers are
  // those of the text the bytes decode to, UTF-8 or code page 936.
  fuzz::check(NumberScan::collect(cp936::decodeText(text)) == whole);

  if (cp936::isValidUtf8(text)) {
    std::vector<std::uint64_t> parts;
    const std::size_t split = std::min(cut, text.size());
    const std::size_t stopped = NumberScan::collectPart(text.substr(0, split), parts);
    fuzz::check(stopped <= split);
    NumberScan::collectPart(text.substr(stopped), parts);
    fuzz::check(parts == whole);
  }

  if (cp936::isAscii(text)) {
    std::vector<std::uint64_t> rule;
    std::size_t p = 0;
    while (text.size() >= p + 11) {
      const std::string_view w = text.substr(p, 11);
      if (w[0] == '1' && Operate::IsValidNumber(w)) {
        rule.push_back(SendList::packNumber(w));
        p += 11;
      } else {
        ++p;
      }
    }
    fuzz::check(rule == whole);
  }
  return 0;
}
