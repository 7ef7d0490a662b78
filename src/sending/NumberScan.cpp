#include "sending/NumberScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Scans text as far as whole windows go and returns where it stopped: no
// number can start before that offset that was not found.
template <typename Found>
std::size_t scanText(std::string_view text, Found&& found) {
  // Bytes stand for characters here: a window holding any non-ASCII character
  // fails, and no UTF-8 continuation byte is a digit.
  const char* const begin = text.data();
  const std::size_t size = text.size();
  std::size_t p = 0;
  while (p + NumberLength <= size) {
    if (begin[p] != '1') {
      // Most bytes of a file are no number's start: skip to the next "1",
      // which is mostly near (a line break away).
      if (p + 1 < size && begin[p + 1] == '1') {
        ++p;
        continue;
      }
      if (p + 2 < size && begin[p + 2] == '1') {
        p += 2;
        continue;
      }
      const void* next = std::memchr(begin + p + 1, '1', size - p - 1);
      if (next == nullptr) return size;
      p = static_cast<std::size_t>(static_cast<const char*>(next) - begin);
      continue;
    }
    const std::string_view w(begin + p, NumberLength);
    if (mayBeMobile(w.data()) && Operate::IsValidNumber(w)) {
      found(w);
      p += NumberLength;
    } else {
      ++p;
    }
  }
  return p;
}

}  // namespace

void NumberScan::scan(std::string_view text, const std::function<void(std::string_view)>& found) {
  scanText(text, found);
}

std::size_t NumberScan::collectPart(std::string_view text, std::vector<std::uint64_t>& keys) {
  // Every number found is eleven ASCII digits, so it packs.
  return scanText(text, [&](std::string_view number) { keys.push_back(SendList::packNumber(number)); });
}

std::vector<std::uint64_t> NumberScan::collect(std::string_view text) {
  std::vector<std::uint64_t> keys;
  SendList::reserveKeys(keys, text.size() / (NumberLength + 1));
  collectPart(text, keys);
  return keys;
}

std::size_t NumberScan::addFound(std::vector<std::uint64_t> keys, SendList& target,
                                 const SendList& blacklist) {
  if (!blacklist.empty()) {
    // Only a digit entry can equal a digit number ignoring case.
    std::vector<std::uint64_t> blocked;
    for (std::size_t i = 0; i < blacklist.count(); ++i) {
      if (SendList::isPackable(blacklist[i])) blocked.push_back(SendList::packNumber(blacklist[i]));
    }
    std::sort(blocked.begin(), blocked.end());
    std::erase_if(keys,
                  [&](std::uint64_t k) { return std::binary_search(blocked.begin(), blocked.end(), k); });
  }
  return target.addPackedNumbers(std::move(keys));
}

std::size_t NumberScan::StrToMobile(std::string_view text, SendList& target, const SendList& blacklist) {
  return addFound(collect(text), target, blacklist);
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
