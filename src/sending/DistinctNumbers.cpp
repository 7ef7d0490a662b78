/*
 * Keeps each packed number once, in arrival order: keys_ holds the order, and slots_ is a
 * power-of-two table with linear probing that stores key + 1 and is rebuilt from keys_ whenever it
 * would pass half full.
 */
#include "sending/DistinctNumbers.h"

namespace velqa {

namespace {

std::size_t slotOf(std::uint64_t key, std::size_t mask) {
  // Multiplicative hash: the high bits of the product pick the slot.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & mask;
}

}  // namespace

void DistinctNumbers::reserve(std::size_t numbers) {
  keys_.reserve(numbers);
  std::size_t slots = 16;
  while (slots < 2 * numbers) slots *= 2;
  if (slots > slots_.size()) rehash(slots);
}

bool DistinctNumbers::add(std::uint64_t key) {
  // Grows before inserting: with 16 slots, the ninth key gives 2 * 9 = 18 > 16, so the table
  // doubles to 32 first.
  if (2 * (keys_.size() + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = slotOf(key, mask);
  while (slots_[at] != 0) {
    // Storing key + 1 lets key 0 be held while 0 marks a free slot.
    if (slots_[at] == key + 1) return false;
    at = (at + 1) & mask;
  }
  slots_[at] = key + 1;
  keys_.push_back(key);
  return true;
}

std::vector<std::uint64_t> DistinctNumbers::take() {
  std::vector<std::uint64_t>().swap(slots_);
  return std::move(keys_);
}

void DistinctNumbers::rehash(std::size_t slots) {
  slots_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (const std::uint64_t key : keys_) {
    std::size_t at = slotOf(key, mask);
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = key + 1;
  }
}

}  // namespace velqa
