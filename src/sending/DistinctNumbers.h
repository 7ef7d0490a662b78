#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velqa {

// Packed numbers (SendList::packNumber) in the order they first came, each
// once: what is held follows the distinct numbers, not how often a text
// repeats them. The presence test is one flat table (open addressing, at
// most half full) rather than a node per number.
class DistinctNumbers {
 public:
  // Room for that many numbers without growing.
  void reserve(std::size_t numbers);
  // False when the number came before.
  bool add(std::uint64_t key);
  std::size_t size() const { return keys_.size(); }
  // The numbers in order of first arrival; leaves this empty.
  std::vector<std::uint64_t> take();

 private:
  void rehash(std::size_t slots);

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint64_t> slots_;  // key + 1; 0 is a free slot
};

}  // namespace velqa
