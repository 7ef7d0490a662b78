/*
 * Keeps unique strings packed end to end in one byte buffer, with offsets_ marking their bounds
 * and slots_ as a hash index over their case-folded text. In sorted mode add inserts in place;
 * inside an update it appends, and the sort runs once at the outermost endUpdate. Every change
 * that moves entries rebuilds the whole index. Offsets are 32-bit, so checkRoom throws before the
 * buffer reaches four gigabytes.
 */
#include "app/SendList.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace velqa {

namespace {

// Only a to z are folded, to upper case; every other byte, non-ASCII included, stays as it is.
inline unsigned char fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// Letter case ignored first, so "abc" and "ABC" sort together; raw bytes only
// break ties (which unique entries never produce).
int compareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = fold(a[i]);
    const auto y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// The first sixteen folded bytes as two big-endian words: most numbers are
// decided by two integer comparisons.
struct SortKey {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  std::uint32_t index = 0;
};

// Bytes past the end are zero, so "138" keys as 1, 3, 8 followed by zeros and sorts before any
// longer text with the same start. An eleven-digit number fills hi and the top three bytes of lo.
SortKey makeKey(std::string_view s, std::uint32_t index) {
  SortKey k;
  k.index = index;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint64_t byte = i < s.size() ? fold(s[i]) : 0;
    if (i < 8) {
      k.hi |= byte << (56 - 8 * i);
    } else {
      k.lo |= byte << (56 - 8 * (i - 8));
    }
  }
  return k;
}

}  // namespace

// offsets_ holds one more entry than the list: entry i spans offsets_[i] to offsets_[i + 1], so
// the empty list starts with a lone 0.
SendList::SendList() : offsets_{0} {}

// Bytes are folded before mixing, so texts that differ only in letter case share a hash. The final
// shift brings high bits into the low ones that the mask keeps.
std::uint64_t SendList::hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : text) {
    h ^= fold(c);
    h *= 1099511628211ULL;
  }
  return h ^ (h >> 29);
}

// Linear probing from the hashed slot. A 0 slot ends the chain; every other slot holds an index
// plus one.
long SendList::indexOf(std::string_view text) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = hash(text) & mask;; s = (s + 1) & mask) {
    const std::uint32_t slot = slots_[s];
    if (slot == 0) return -1;
    if (sameText((*this)[slot - 1], text)) return static_cast<long>(slot - 1);
  }
}

// Relies on a free slot existing, which the half-full limit kept by rebuildIndex and appendRaw
// guarantees.
void SendList::insertSlot(std::uint32_t index) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = hash((*this)[index]) & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = index + 1;
}

// The table size is a power of two, at least 16 and more than twice the count, so masking works
// and chains stay short. For example, 20 entries give 64 slots.
void SendList::rebuildIndex() {
  std::size_t capacity = 16;
  while (capacity < count() * 2 + 2) capacity *= 2;
  slots_.assign(capacity, 0);
  for (std::size_t i = 0; i < count(); ++i) insertSlot(static_cast<std::uint32_t>(i));
}

void SendList::checkRoom(std::size_t bytes) const {
  // Offsets are 32-bit; four gigabytes of numbers is far beyond any send.
  if (data_.size() + bytes >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("send list is full");
  }
}

void SendList::appendRaw(std::string_view text) {
  checkRoom(text.size());
  data_.insert(data_.end(), text.begin(), text.end());
  offsets_.push_back(static_cast<std::uint32_t>(data_.size()));
  // When one more entry would pass half the table, the index is rebuilt larger; otherwise only the
  // new slot is filled. An empty table always takes the rebuild.
  if ((count() + 1) * 2 > slots_.size()) {
    rebuildIndex();
  } else {
    insertSlot(static_cast<std::uint32_t>(count() - 1));
  }
}

long SendList::add(std::string_view text) {
  // Duplicates are refused with -1 before anything changes.
  if (contains(text)) return -1;
  std::string copy;
  if (!data_.empty() && text.data() >= data_.data() && text.data() < data_.data() + data_.size()) {
    copy.assign(text);  // a slice of our own buffer moves when the buffer grows
    text = copy;
  }
  // An unsorted list, or a sorted list inside an update, takes the entry at the end; a sorted list
  // then marks its order stale for endUpdate.
  if (!sorted_ || updating_ > 0) {
    appendRaw(text);
    if (sorted_) orderDirty_ = true;
    return static_cast<long>(count() - 1);
  }
  // Sorted and not inside an update: insert in place.
  std::size_t lo = 0;
  std::size_t hi = count();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (compareText((*this)[mid], text) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  checkRoom(text.size());
  const std::uint32_t at = offsets_[lo];
  data_.insert(data_.begin() + at, text.begin(), text.end());
  // Tracing "bbb" into offsets 0,3,6: at is 3, the new offset 3 goes in at position 2 giving
  // 0,3,3,6, and the shift makes it 0,3,6,9.
  offsets_.insert(offsets_.begin() + static_cast<long>(lo) + 1, at);
  for (std::size_t i = lo + 1; i < offsets_.size(); ++i) {
    offsets_[i] += static_cast<std::uint32_t>(text.size());
  }
  rebuildIndex();
  return static_cast<long>(lo);
}

long SendList::addNumber(std::string_view text) {
  // With sorting turned off first, a new number is appended at the end.
  setSorted(false);
  return add(text);
}

// Turning sorting on inside an update defers the sort to endUpdate; outside an update it sorts at
// once. Turning it off keeps the current order.
void SendList::setSorted(bool on) {
  if (on == sorted_) return;
  sorted_ = on;
  orderDirty_ = false;
  if (!on) return;
  if (updating_ > 0) {
    orderDirty_ = true;
  } else {
    sortNow();
  }
}

// Updates nest. Only the outermost endUpdate sorts, and only if something was appended while
// sorted or sorting was switched on meanwhile.
void SendList::endUpdate() {
  if (updating_ > 0 && --updating_ == 0 && orderDirty_) {
    orderDirty_ = false;
    sortNow();
  }
}

// Keys settle most comparisons on 16 folded bytes, and only equal keys fall back to compareText.
// The entries are then copied into fresh buffers in key order.
void SendList::sortNow() {
  std::vector<SortKey> keys;
  keys.reserve(count());
  for (std::size_t i = 0; i < count(); ++i)
    keys.push_back(makeKey((*this)[i], static_cast<std::uint32_t>(i)));
  std::sort(keys.begin(), keys.end(), [this](const SortKey& a, const SortKey& b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    return compareText((*this)[a.index], (*this)[b.index]) < 0;
  });
  std::vector<char> data;
  data.reserve(data_.size());
  std::vector<std::uint32_t> offsets;
  offsets.reserve(offsets_.size());
  offsets.push_back(0);
  for (const SortKey& k : keys) {
    const auto s = (*this)[k.index];
    data.insert(data.end(), s.begin(), s.end());
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
  }
  data_ = std::move(data);
  offsets_ = std::move(offsets);
  rebuildIndex();
}

bool SendList::remove(std::string_view text) {
  const long i = indexOf(text);
  if (i < 0) return false;
  removeAt(static_cast<std::size_t>(i));
  return true;
}

void SendList::removeAt(std::size_t index) {
  const std::uint32_t b = offsets_[index];
  const std::uint32_t e = offsets_[index + 1];
  data_.erase(data_.begin() + b, data_.begin() + e);
  offsets_.erase(offsets_.begin() + static_cast<long>(index) + 1);
  // Later offsets shrink by the removed length: removing "bbb" from 0,3,6,9 leaves 0,3,6.
  for (std::size_t i = index + 1; i < offsets_.size(); ++i) offsets_[i] -= e - b;
  rebuildIndex();
}

// Compacts in one pass, copying kept entries down over removed ones; the write position never
// passes the read position. The index is rebuilt only when something was removed.
std::size_t SendList::removeIf(const std::function<bool(std::string_view)>& pred) {
  std::size_t write = 0;  // byte position of the next kept entry
  std::size_t kept = 0;
  const std::size_t n = count();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b = offsets_[i];
    const std::uint32_t e = offsets_[i + 1];
    if (pred(std::string_view(data_.data() + b, e - b))) continue;
    std::copy(data_.begin() + b, data_.begin() + e, data_.begin() + static_cast<long>(write));
    offsets_[kept] = static_cast<std::uint32_t>(write);
    write += e - b;
    ++kept;
  }
  offsets_[kept] = static_cast<std::uint32_t>(write);
  offsets_.resize(kept + 1);
  data_.resize(write);
  if (kept != n) rebuildIndex();
  return n - kept;
}

void SendList::clear() {
  data_.clear();
  offsets_.assign(1, 0);
  slots_.clear();
}

std::string SendList::text() const {
  std::string out;
  // Room for every number plus a CRLF after each one, the last included.
  out.reserve(data_.size() + 2 * count());
  for (std::size_t i = 0; i < count(); ++i) {
    out.append((*this)[i]);
    out.append("\r\n");
  }
  return out;
}

// Lookup ignores case. nullopt means no entry matches, and an index is returned only when the held
// bytes equal typed exactly.
std::optional<long> SendList::findExact(std::string_view typed) const {
  const long i = indexOf(typed);
  if (i < 0) return std::nullopt;
  if ((*this)[static_cast<std::size_t>(i)] == typed) return i;
  return -1;  // held only in another letter case: nothing to select
}

StringList SendList::toStringList() const {
  StringList out;
  out.lines().reserve(count());
  for (std::size_t i = 0; i < count(); ++i) out.add(std::string((*this)[i]));
  return out;
}

// Counts the reserved capacity of the three buffers, not their used size.
std::size_t SendList::memoryBytes() const {
  return data_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::uint32_t);
}

}  // namespace velqa
