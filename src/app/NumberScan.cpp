#include "app/NumberScan.h"

#include "data/Operate.h"

namespace velqa {

namespace {

constexpr std::size_t NumberLength = 11;

// A window that is not eleven ASCII digits starting with "1" can never pass
// the validity test; ruling it out here keeps the scan cheap on long files.
// The test itself still decides every window that could pass.
bool mayBeMobile(const char* p) {
  if (p[0] != '1') return false;
  for (std::size_t i = 1; i < NumberLength; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
  }
  return true;
}

}  // namespace

void NumberScan::scan(std::string_view text, const std::function<void(std::string_view)>& found) {
  // Bytes stand for characters here: a window holding any non-ASCII character
  // fails, and no UTF-8 continuation byte is a digit.
  std::size_t p = 0;
  while (p + NumberLength <= text.size()) {
    const std::string_view w = text.substr(p, NumberLength);
    if (mayBeMobile(w.data()) && Operate::IsValidNumber(w)) {
      found(w);
      p += NumberLength;
    } else {
      ++p;
    }
  }
}

std::size_t NumberScan::StrToMobile(std::string_view text, SendList& target, const SendList& blacklist) {
  std::size_t added = 0;
  scan(text, [&](std::string_view number) {
    if (!blacklist.contains(number) && target.add(number) >= 0) ++added;
  });
  return added;
}

std::size_t NumberScan::StrToMobile(std::string_view text, StringList& target, const SendList& blacklist) {
  // Presence is answered by a set beside the list, not by walking it.
  SendList present;
  present.beginUpdate();
  for (const auto& line : target) present.add(line);
  present.endUpdate();
  std::size_t added = 0;
  scan(text, [&](std::string_view number) {
    if (!blacklist.contains(number) && present.add(number) >= 0) {
      target.add(std::string(number));
      ++added;
    }
  });
  return added;
}

}  // namespace velqa
