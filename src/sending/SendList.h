#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

// The recipient numbers of the next send. Entries are unique, compared
// ignoring ASCII letter case. A list of a million numbers must stay small and
// answer presence tests at once, so the texts sit back to back in one buffer;
// a sorted list answers by bisection, an unsorted one through an
// open-addressing table of 32-bit entry indices (each with a 32-bit hash tag)
// that is built when first needed.
//
// Order: while the sorted flag is on the whole list is kept in ascending
// order (bulk additions switch it on); addNumber switches it off and appends.
// Between beginUpdate and endUpdate a sorted list only collects additions;
// endUpdate puts everything in order once and drops the additions that were
// already present (the earlier entry stays).
class SendList {
 public:
  SendList();

  std::size_t count() const { return offsets_.size() - 1; }
  bool empty() const { return count() == 0; }
  std::string_view operator[](std::size_t index) const {
    return {data_.data() + offsets_[index], offsets_[index + 1] - offsets_[index]};
  }

  // Index of the entry equal to text ignoring letter case, or -1.
  long indexOf(std::string_view text) const;
  bool contains(std::string_view text) const { return indexOf(text) >= 0; }

  bool sorted() const { return sorted_; }
  // Switching sorting on puts the list into ascending order (now, or at the
  // end of the current update).
  void setSorted(bool on);

  // Adds text unless present. Returns its index (its place in order when the
  // list is sorted outside an update), or -1 when it was present. Inside an
  // update of a sorted list the text is collected and the index is provisional:
  // duplicates are dropped at endUpdate.
  long add(std::string_view text);
  // The typed-number way in: sorting off, then add at the end.
  long addNumber(std::string_view text);

  // Eleven ASCII digits as one integer: its value. Fixed-length digit texts
  // order as their values do, so such keys sort and compare as the list does.
  static bool isPackable(std::string_view text);
  static std::uint64_t packNumber(std::string_view text);  // text must be packable
  static void unpackNumber(std::uint64_t key, char (&out)[11]);
  // Room for that many more keys in a vector that collects them for
  // addPackedNumbers, made cheap to fill when it is large.
  static void reserveKeys(std::vector<std::uint64_t>& keys, std::size_t more);

  // The bulk way in: adds the numbers of keys (packed, in order of arrival)
  // that the list does not hold and returns how many. An unsorted list
  // appends them in order of arrival, as add would; a sorted list sorts and
  // de-duplicates them apart and merges them into its entries once.
  std::size_t addPackedNumbers(std::vector<std::uint64_t> keys);

  bool remove(std::string_view text);
  void removeAt(std::size_t index);
  // Removes every entry for which pred holds, keeping the others in order.
  std::size_t removeIf(const std::function<bool(std::string_view)>& pred);
  void clear();

  void beginUpdate() { ++updating_; }
  void endUpdate();

  // Every entry followed by CR LF, in list order.
  std::string text() const;
  // The find command: nothing when the list does not hold typed (ignoring
  // case); otherwise the index of the entry equal to it exactly, or -1 when
  // the list holds it only in another letter case.
  std::optional<long> findExact(std::string_view typed) const;
  // The list as the send job takes it.
  StringList toStringList() const;

  // Bytes held by the list's storage (buffers at their capacity).
  std::size_t memoryBytes() const;

 private:
  static constexpr std::size_t NoPending = static_cast<std::size_t>(-1);

  static std::uint64_t hash(std::string_view text);
  void insertSlot(std::uint32_t index) const;
  void ensureIndex() const;
  void dropIndex();
  void appendRaw(std::string_view text);
  void checkRoom(std::size_t bytes) const;
  void sortNow();
  bool sortPackedNumbers();
  std::size_t mergeSortedPacked(const std::vector<std::uint64_t>& keys, std::vector<char> data);
  std::size_t lowerBound(std::string_view text) const;

  std::vector<char> data_;
  std::vector<std::uint32_t> offsets_;  // count()+1 entries; entry i is [offsets_[i], offsets_[i+1])
  // Hash index of an unsorted list: entry index + 1 in the low half (0 =
  // empty), the hash's upper half in the high half. Built on demand.
  mutable std::vector<std::uint64_t> slots_;
  mutable bool indexed_ = false;
  bool sorted_ = false;
  bool orderDirty_ = false;              // the order must be restored at endUpdate
  std::size_t pendingFrom_ = NoPending;  // first entry collected in a sorted update
  int updating_ = 0;
};

}  // namespace velqa
