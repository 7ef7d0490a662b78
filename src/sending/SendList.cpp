#include "sending/SendList.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

namespace velqa {

namespace {

inline unsigned char fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// The list's order: bytes compared with ASCII letter case ignored, a prefix
// before the longer text.
int compareFolded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = fold(a[i]);
    const auto y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The first sixteen folded bytes as two big-endian words: most entries are
// ordered by two integer comparisons. An entry of at most sixteen bytes
// without lower-case letters (every phone number) is wholly in its key, so
// sorting and de-duplication need not go back to the buffer for it.
struct SortKey {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  std::uint32_t index = 0;
  std::uint16_t length = 0;
  bool whole = false;
};

SortKey makeKey(std::string_view s, std::uint32_t index) {
  SortKey k;
  k.index = index;
  k.length = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 0xFFFF));
  bool caseless = true;
  for (std::size_t i = 0; i < 16 && i < s.size(); ++i) {
    const unsigned char f = fold(s[i]);
    caseless = caseless && f == static_cast<unsigned char>(s[i]);
    if (i < 8) {
      k.hi |= std::uint64_t{f} << (56 - 8 * i);
    } else {
      k.lo |= std::uint64_t{f} << (56 - 8 * (i - 8));
    }
  }
  k.whole = caseless && s.size() <= 16;
  return k;
}

void keyBytes(const SortKey& k, std::vector<char>& out) {
  for (std::size_t i = 0; i < k.length; ++i) {
    const std::uint64_t word = i < 8 ? k.hi : k.lo;
    out.push_back(static_cast<char>((word >> (56 - 8 * (i % 8))) & 0xFF));
  }
}

// The storage of a list rebuilt entry by entry in a new order.
struct Rebuilt {
  Rebuilt(std::size_t bytes, std::size_t entries) {
    data.reserve(bytes);
    offsets.reserve(entries + 1);
    offsets.push_back(0);
  }
  void endEntry() { offsets.push_back(static_cast<std::uint32_t>(data.size())); }

  std::vector<char> data;
  std::vector<std::uint32_t> offsets;
};

// A slot: entry index + 1 in the low half, the hash's upper half as a tag.
inline std::uint64_t slotOf(std::uint32_t index, std::uint64_t h) {
  return (h & 0xFFFFFFFF00000000ULL) | (index + 1ULL);
}
inline std::uint32_t slotIndex(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

// Table size for n entries: a power of two kept at most 60 % full.
std::size_t tableSizeFor(std::size_t n) {
  std::size_t capacity = 16;
  while (capacity * 3 < (n + 1) * 5) capacity *= 2;
  return capacity;
}

constexpr std::size_t PackedLength = 11;

// A bulk addition touches its large buffers from end to end as soon as they
// are made, and a first touch costs a page fault per 4 KiB page: on a
// million numbers that is most of the import. The kernel is asked for huge
// pages and to map the whole buffer in one call. Both are advice: where the
// kernel declines, the buffer is the same, only slower to fill.
void prepareLargeBuffer(const void* p, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t Huge = std::uintptr_t{2} << 20;
  constexpr std::uintptr_t Page = 4096;
  constexpr int PopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14
  if (bytes < Huge) return;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto hugeFrom = (at + Huge - 1) & ~(Huge - 1);
  const auto hugeTo = (at + bytes) & ~(Huge - 1);
  if (hugeTo > hugeFrom) madvise(reinterpret_cast<void*>(hugeFrom), hugeTo - hugeFrom, MADV_HUGEPAGE);
  const auto from = (at + Page - 1) & ~(Page - 1);
  const auto to = (at + bytes) & ~(Page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, PopulateWrite);
#else
  (void)p;
  (void)bytes;
#endif
}

// A vector of n elements whose storage was prepared before it was filled.
template <typename T>
std::vector<T> largeVector(std::size_t n) {
  std::vector<T> v;
  v.reserve(n);
  prepareLargeBuffer(v.data(), n * sizeof(T));
  v.resize(n);
  return v;
}

// Ascending order of keys, by least-significant-digit radix passes over the
// bits that the largest key uses: a few linear passes instead of a
// comparison sort of a million keys. scratch (room for as many keys, any
// alignment) is lent by the caller: fresh memory is slow to touch, and the
// caller's buffer is touched anyway.
void radixSort(std::vector<std::uint64_t>& keys, void* scratch) {
  constexpr unsigned Bits = 11;
  constexpr std::size_t Buckets = std::size_t{1} << Bits;
  const std::size_t n = keys.size();
  if (n < 2) return;
  // Passes over the bits in which keys differ at all: numbers share their
  // leading digits, so the span is smaller than the largest key.
  const auto [low, high] = std::minmax_element(keys.begin(), keys.end());
  const std::uint64_t base = *low;
  const std::uint64_t span = *high - base;
  unsigned used = 0;
  while (used < 64 && (span >> used) != 0) ++used;
  const unsigned passes = (used + Bits - 1) / Bits;
  std::vector<std::array<std::uint32_t, Buckets>> counts(passes);
  for (auto& c : counts) c.fill(0);
  for (const std::uint64_t k : keys) {
    for (unsigned p = 0; p < passes; ++p) ++counts[p][((k - base) >> (p * Bits)) & (Buckets - 1)];
  }
  for (auto& c : counts) {
    std::uint32_t at = 0;
    for (auto& bucket : c) {
      const std::uint32_t here = bucket;
      bucket = at;
      at += here;
    }
  }
  // The scratch room is bytes: keys are made there to be sorted into.
  std::uint64_t* const held = keys.data();
  std::uint64_t* from = held;
  std::uint64_t* to = new (scratch) std::uint64_t[n];
  for (unsigned p = 0; p < passes; ++p) {
    auto& c = counts[p];
    const unsigned shift = p * Bits;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t k = from[i];
      to[c[((k - base) >> shift) & (Buckets - 1)]++] = k;
    }
    std::swap(from, to);
  }
  if (from != held) std::copy(from, from + n, held);
}

// "00".."99", two characters each.
constexpr std::array<char, 200> DigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

inline void putPair(char* out, std::uint32_t v) { std::memcpy(out, DigitPairs.data() + 2 * v, 2); }

// The eleven digits of key at out.
void unpackTo(std::uint64_t key, char* out) {
  const auto head = static_cast<std::uint32_t>(key / 100000000ULL);  // three digits
  const auto tail = static_cast<std::uint32_t>(key % 100000000ULL);
  out[0] = static_cast<char>('0' + head / 100);
  putPair(out + 1, head % 100);
  const std::uint32_t upper = tail / 10000;
  const std::uint32_t lower = tail % 10000;
  putPair(out + 3, upper / 100);
  putPair(out + 5, upper % 100);
  putPair(out + 7, lower / 100);
  putPair(out + 9, lower % 100);
}

}  // namespace

SendList::SendList() : offsets_{0} {}

std::uint64_t SendList::hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : text) {
    h ^= fold(c);
    h *= 1099511628211ULL;
  }
  // Numbers differ mostly in their last digits; mix every bit into the low
  // ones that pick the slot, or linear probing builds long clusters.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

void SendList::insertSlot(std::uint32_t index) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t h = hash((*this)[index]);
  std::size_t s = h & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = slotOf(index, h);
}

void SendList::ensureIndex() const {
  if (indexed_) return;
  slots_.assign(tableSizeFor(count()), 0);
  for (std::size_t i = 0; i < count(); ++i) insertSlot(static_cast<std::uint32_t>(i));
  indexed_ = true;
}

void SendList::dropIndex() {
  std::vector<std::uint64_t>().swap(slots_);
  indexed_ = false;
}

std::size_t SendList::lowerBound(std::string_view text) const {
  std::size_t lo = 0;
  std::size_t hi = count();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (compareFolded((*this)[mid], text) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

long SendList::indexOf(std::string_view text) const {
  if (sorted_ && pendingFrom_ == NoPending && !orderDirty_) {
    const std::size_t i = lowerBound(text);
    return i < count() && compareFolded((*this)[i], text) == 0 ? static_cast<long>(i) : -1;
  }
  ensureIndex();
  const std::uint64_t h = hash(text);
  const std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = h & mask;; s = (s + 1) & mask) {
    const std::uint64_t slot = slots_[s];
    if (slot == 0) return -1;
    if ((slot & 0xFFFFFFFF00000000ULL) == tag && sameText((*this)[slotIndex(slot)], text)) {
      return static_cast<long>(slotIndex(slot));
    }
  }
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
  if (!indexed_) return;
  if (tableSizeFor(count()) > slots_.size()) {
    indexed_ = false;
    ensureIndex();
  } else {
    insertSlot(static_cast<std::uint32_t>(count() - 1));
  }
}

long SendList::add(std::string_view text) {
  std::string copy;
  if (!data_.empty() && text.data() >= data_.data() && text.data() < data_.data() + data_.size()) {
    copy.assign(text);  // a slice of our own buffer moves when the buffer grows
    text = copy;
  }
  if (sorted_ && updating_ > 0) {
    // Collected; order and duplicates are settled once at endUpdate. A list
    // that is indexed anyway answers presence now.
    if (indexed_ && contains(text)) return -1;
    if (pendingFrom_ == NoPending) pendingFrom_ = count();
    orderDirty_ = true;
    appendRaw(text);
    return static_cast<long>(count() - 1);
  }
  if (!sorted_) {
    if (contains(text)) return -1;
    appendRaw(text);
    return static_cast<long>(count() - 1);
  }
  // Sorted and not inside an update: insert in place.
  const std::size_t at = lowerBound(text);
  if (at < count() && compareFolded((*this)[at], text) == 0) return -1;
  checkRoom(text.size());
  const std::uint32_t pos = offsets_[at];
  data_.insert(data_.begin() + pos, text.begin(), text.end());
  offsets_.insert(offsets_.begin() + static_cast<long>(at) + 1, pos);
  for (std::size_t i = at + 1; i < offsets_.size(); ++i) {
    offsets_[i] += static_cast<std::uint32_t>(text.size());
  }
  dropIndex();
  return static_cast<long>(at);
}

long SendList::addNumber(std::string_view text) {
  setSorted(false);
  return add(text);
}

bool SendList::isPackable(std::string_view text) {
  return text.size() == PackedLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::uint64_t SendList::packNumber(std::string_view text) {
  const char* p = text.data();
  const std::uint64_t head = static_cast<std::uint64_t>(p[0] - '0') * 100 +
                             static_cast<std::uint64_t>(p[1] - '0') * 10 +
                             static_cast<std::uint64_t>(p[2] - '0');
  // The other eight digits at once: digit pairs, then fours, then all eight.
  std::uint64_t v;
  std::memcpy(&v, p + 3, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  v -= 0x3030303030303030ULL;
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
      32;
  return head * 100000000ULL + v;
}

void SendList::reserveKeys(std::vector<std::uint64_t>& keys, std::size_t more) {
  keys.reserve(keys.size() + more);
  prepareLargeBuffer(keys.data(), keys.capacity() * sizeof(std::uint64_t));
}

void SendList::unpackNumber(std::uint64_t key, char (&out)[11]) { unpackTo(key, out); }

std::size_t SendList::addPackedNumbers(std::vector<std::uint64_t> keys) {
  if (!sorted_) {
    std::size_t added = 0;
    char buf[PackedLength];
    for (const std::uint64_t k : keys) {
      unpackNumber(k, buf);
      if (add(std::string_view(buf, PackedLength)) >= 0) ++added;
    }
    return added;
  }
  // Whatever was collected before is settled first, so the merge below meets
  // entries in order and free of repeats; the earlier entries win as ever.
  if (pendingFrom_ != NoPending || orderDirty_) sortNow();
  checkRoom(keys.size() * PackedLength);
  // The merged entries' buffer, at its largest, lends its room to the sort.
  auto data = largeVector<char>(data_.size() + std::max(keys.size() * PackedLength, keys.size() * 8));
  radixSort(keys, data.data());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return mergeSortedPacked(keys, std::move(data));
}

// Merges sorted, distinct keys into the sorted entries in one pass, writing
// into data (room for every entry and key). Only a digit text equals a digit
// text ignoring case, so an entry that is not packable is never a repeat; it
// is only placed by the list's comparison.
std::size_t SendList::mergeSortedPacked(const std::vector<std::uint64_t>& keys, std::vector<char> data) {
  const std::size_t n = count();
  auto offsets = largeVector<std::uint32_t>(n + keys.size() + 1);
  std::size_t used = 0;
  std::size_t entries = 0;
  const auto append = [&](const char* s, std::size_t size) {
    std::memcpy(data.data() + used, s, size);
    used += size;
    offsets[++entries] = static_cast<std::uint32_t>(used);
  };
  std::size_t added = 0;
  std::size_t i = 0;
  for (const std::uint64_t k : keys) {
    int c = -1;
    for (; i < n; ++i) {
      const std::string_view entry = (*this)[i];
      if (isPackable(entry)) {
        const std::uint64_t e = packNumber(entry);
        c = e < k ? -1 : e == k ? 0 : 1;
      } else {
        char buf[PackedLength];
        unpackNumber(k, buf);
        c = compareFolded(entry, std::string_view(buf, PackedLength));
      }
      if (c >= 0) break;
      append(entry.data(), entry.size());
    }
    if (i < n && c == 0) continue;  // already held: that entry is placed later
    unpackTo(k, data.data() + used);
    used += PackedLength;
    offsets[++entries] = static_cast<std::uint32_t>(used);
    ++added;
  }
  for (; i < n; ++i) append((*this)[i].data(), (*this)[i].size());
  data.resize(used);
  offsets.resize(entries + 1);
  data_ = std::move(data);
  offsets_ = std::move(offsets);
  pendingFrom_ = NoPending;
  orderDirty_ = false;
  dropIndex();
  return added;
}

void SendList::setSorted(bool on) {
  if (on == sorted_) return;
  sorted_ = on;
  if (!on) {
    // Collected additions keep their order of arrival, but duplicates must
    // still go before the list leaves the update unsorted.
    if (pendingFrom_ != NoPending || orderDirty_) sortNow();
    return;
  }
  if (updating_ > 0) {
    orderDirty_ = true;
  } else {
    sortNow();
  }
}

void SendList::endUpdate() {
  if (updating_ > 0 && --updating_ == 0 && (orderDirty_ || pendingFrom_ != NoPending)) sortNow();
}

// Phone numbers (at most sixteen bytes, no lower-case letter, no NUL byte)
// are wholly in their sort keys; joined into one 128-bit integer, such keys
// sort as plain integers and the list is rebuilt from them alone.
bool SendList::sortPackedNumbers() {
  __extension__ using Packed = unsigned __int128;
  const std::size_t n = count();
  std::vector<Packed> keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view s = (*this)[i];
    const SortKey k = makeKey(s, static_cast<std::uint32_t>(i));
    if (!k.whole || s.find('\0') != std::string_view::npos) return false;
    keys.push_back((Packed{k.hi} << 64) | k.lo);
  }
  std::sort(keys.begin(), keys.end());
  Rebuilt out(data_.size(), n);
  for (std::size_t j = 0; j < n; ++j) {
    if (j > 0 && keys[j] == keys[j - 1]) continue;  // the same number twice
    SortKey k;
    k.hi = static_cast<std::uint64_t>(keys[j] >> 64);
    k.lo = static_cast<std::uint64_t>(keys[j]);
    // no entry holds a zero byte, so the trailing zero bytes are padding
    const int padding = k.lo ? __builtin_ctzll(k.lo) / 8 : k.hi ? 8 + __builtin_ctzll(k.hi) / 8 : 16;
    k.length = static_cast<std::uint16_t>(16 - padding);
    keyBytes(k, out.data);
    out.endEntry();
  }
  data_ = std::move(out.data);
  offsets_ = std::move(out.offsets);
  return true;
}

void SendList::sortNow() {
  const std::size_t n = count();
  if (sorted_ && sortPackedNumbers()) {
    pendingFrom_ = NoPending;
    orderDirty_ = false;
    dropIndex();
    return;
  }
  std::vector<SortKey> keys;
  keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) keys.push_back(makeKey((*this)[i], static_cast<std::uint32_t>(i)));
  // Equal texts (ignoring case) end up side by side, the earliest entry first.
  std::sort(keys.begin(), keys.end(), [this](const SortKey& a, const SortKey& b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    if (a.whole && b.whole) {
      if (a.length != b.length) return a.length < b.length;
    } else if (const int c = compareFolded((*this)[a.index], (*this)[b.index]); c != 0) {
      return c < 0;
    }
    return a.index < b.index;
  });
  const auto same = [this](const SortKey& a, const SortKey& b) {
    if (a.hi != b.hi || a.lo != b.lo) return false;
    if (a.whole && b.whole) return a.length == b.length;
    return compareFolded((*this)[a.index], (*this)[b.index]) == 0;
  };

  const bool keepOrder = !sorted_;  // only duplicates go; arrival order stays
  std::vector<bool> drop;
  if (keepOrder) drop.assign(n, false);
  Rebuilt out(data_.size(), n);
  for (std::size_t j = 0; j < n; ++j) {
    if (j > 0 && same(keys[j - 1], keys[j])) {
      if (keepOrder) drop[keys[j].index] = true;
      continue;
    }
    if (keepOrder) continue;
    if (keys[j].whole) {
      keyBytes(keys[j], out.data);
    } else {
      const auto s = (*this)[keys[j].index];
      out.data.insert(out.data.end(), s.begin(), s.end());
    }
    out.endEntry();
  }
  pendingFrom_ = NoPending;
  orderDirty_ = false;
  dropIndex();
  if (keepOrder) {
    std::size_t i = 0;
    removeIf([&](std::string_view) { return drop[i++]; });
    return;
  }
  data_ = std::move(out.data);
  offsets_ = std::move(out.offsets);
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
  for (std::size_t i = index + 1; i < offsets_.size(); ++i) offsets_[i] -= e - b;
  if (pendingFrom_ != NoPending && index < pendingFrom_) --pendingFrom_;
  dropIndex();
}

std::size_t SendList::removeIf(const std::function<bool(std::string_view)>& pred) {
  std::size_t write = 0;  // byte position of the next kept entry
  std::size_t kept = 0;
  const std::size_t n = count();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b = offsets_[i];
    const std::uint32_t e = offsets_[i + 1];
    if (pred(std::string_view(data_.data() + b, e - b))) {
      if (pendingFrom_ != NoPending && i < pendingFrom_) --pendingFrom_;
      continue;
    }
    std::copy(data_.begin() + b, data_.begin() + e, data_.begin() + static_cast<long>(write));
    offsets_[kept] = static_cast<std::uint32_t>(write);
    write += e - b;
    ++kept;
  }
  offsets_[kept] = static_cast<std::uint32_t>(write);
  offsets_.resize(kept + 1);
  data_.resize(write);
  if (kept != n) dropIndex();
  return n - kept;
}

void SendList::clear() {
  data_.clear();
  offsets_.assign(1, 0);
  dropIndex();
  pendingFrom_ = NoPending;
  orderDirty_ = false;
}

std::string SendList::text() const {
  std::string out;
  out.reserve(data_.size() + 2 * count());
  for (std::size_t i = 0; i < count(); ++i) {
    out.append((*this)[i]);
    out.append("\r\n");
  }
  return out;
}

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

std::size_t SendList::memoryBytes() const {
  return data_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::uint64_t);
}

}  // namespace velqa
