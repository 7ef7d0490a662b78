/*
 * Checks SendList, an ordered list of unique text entries compared without letter case, through
 * single additions, bulk updates between beginUpdate and endUpdate, removals, lookups and the
 * packed form of eleven-digit numbers. add returns the entry's index, or -1 for a repeat. In
 * sorted mode an update collects its entries and endUpdate leaves the whole list sorted without
 * repeats, while outside an update an addition goes to its sorted place; addNumber switches
 * sorting off and appends. The last test checks that addPackedNumbers leaves the list as
 * one-by-one addition does, from every starting state.
 */
#include "sending/SendList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace velqa {
namespace {

std::vector<std::string> entries(const SendList& l) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < l.count(); ++i) out.emplace_back(l[i]);
  return out;
}

TEST(SendList, EntriesAreUniqueIgnoringLetterCase) {
  SendList l;
  EXPECT_EQ(l.add("13800138000"), 0);
  EXPECT_EQ(l.add("abc"), 1);
  EXPECT_EQ(l.add("13800138000"), -1);
  EXPECT_EQ(l.add("ABC"), -1);
  // Lookup ignores letter case too.
  EXPECT_EQ(l.indexOf("aBc"), 1);
  EXPECT_EQ(l.count(), 2u);
  EXPECT_TRUE(l.remove("ABC"));
  EXPECT_FALSE(l.contains("abc"));
  // After a removal the same text can come back, now at the end.
  EXPECT_EQ(l.add("abc"), 1);
}

TEST(SendList, BulkAdditionsSortWholeListAndTypedNumbersAppend) {
  SendList l;
  l.addNumber("15900000000");
  l.addNumber("13000000000");
  EXPECT_EQ(entries(l), (std::vector<std::string>{"15900000000", "13000000000"}));

  l.beginUpdate();
  l.setSorted(true);
  l.add("18600000000");
  l.add("13500000000");
  l.add("15900000000");  // present before the update
  l.add("18600000000");  // twice within it
  l.endUpdate();
  EXPECT_TRUE(l.sorted());
  EXPECT_EQ(entries(l),
            (std::vector<std::string>{"13000000000", "13500000000", "15900000000", "18600000000"}));

  // While sorted and outside an update, an addition goes to its place.
  EXPECT_EQ(l.add("14700000000"), 2);
  EXPECT_EQ(l[2], "14700000000");

  // A typed number switches sorting off and goes to the end.
  EXPECT_EQ(l.addNumber("13100000000"), 5);
  EXPECT_FALSE(l.sorted());
  EXPECT_EQ(l[5], "13100000000");
  for (const auto& e : entries(l)) EXPECT_TRUE(l.contains(e)) << e;
}

TEST(SendList, SortedUpdateDropsRepeatsAndKeepsTheEarlierEntry) {
  SendList l;
  l.addNumber("abc");
  l.addNumber("15000000000");
  l.beginUpdate();
  l.setSorted(true);
  // "ABC" repeats the earlier "abc", which keeps its own letter case; digits sort before letters.
  for (const char* s : {"13800000000", "ABC", "13800000000", "15000000000", "13000000000"}) l.add(s);
  l.endUpdate();
  EXPECT_EQ(entries(l), (std::vector<std::string>{"13000000000", "13800000000", "15000000000", "abc"}));
  EXPECT_EQ(l.indexOf("13800000000"), 1);
  EXPECT_EQ(l.indexOf("ABC"), 3);
  EXPECT_EQ(l.indexOf("13900000000"), -1);

  // Switching sorting off inside an update keeps the arrival order but still
  // lets no repeat through.
  l.beginUpdate();
  l.add("12000000000");
  l.add("13000000000");
  l.add("12000000000");
  l.setSorted(false);
  l.add("11000000000");
  l.add("12000000000");
  // The 12000000000 collected while sorted and the 11000000000 after it stay in arrival order;
  // 13000000000 was already held and 12000000000 only goes in once.
  l.endUpdate();
  EXPECT_EQ(entries(l), (std::vector<std::string>{"13000000000", "13800000000", "15000000000", "abc",
                                                  "12000000000", "11000000000"}));
  for (const auto& e : entries(l)) EXPECT_GE(l.indexOf(e), 0) << e;
}

TEST(SendList, SortingIgnoresLetterCase) {
  SendList l;
  for (const char* s : {"b", "C", "a", "Ab", "aa"}) l.add(s);
  l.setSorted(true);
  // Compared without case, "Ab" falls between "aa" and "b".
  EXPECT_EQ(entries(l), (std::vector<std::string>{"a", "aa", "Ab", "b", "C"}));
}

TEST(SendList, RemovalsKeepOrderAndIndex) {
  SendList l;
  for (int i = 0; i < 1000; ++i) l.add(std::to_string(10000 + i));
  // Of 10000 to 10999, exactly 100 end in 7.
  EXPECT_EQ(l.removeIf([](std::string_view s) { return s.back() == '7'; }), 100u);
  EXPECT_EQ(l.count(), 900u);
  EXPECT_EQ(l[0], "10000");
  EXPECT_EQ(l[7], "10008");
  EXPECT_FALSE(l.contains("10007"));
  // 10999 was the last of 900 entries; after removeAt(0) its index moves down by one, so lookups
  // stay in step with removals.
  EXPECT_EQ(l.indexOf("10999"), 899);
  l.removeAt(0);
  EXPECT_EQ(l.indexOf("10999"), 898);
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.add("x"), 0);
}

TEST(SendList, TextFindAndCopyOut) {
  SendList l;
  EXPECT_EQ(l.text(), "");
  l.add("13800138000");
  l.add("Ab");
  // Each entry is followed by CRLF, and an empty list gives empty text.
  EXPECT_EQ(l.text(), "13800138000\r\nAb\r\n");
  EXPECT_EQ(l.findExact("13800138000"), 0);
  EXPECT_EQ(l.findExact("Ab"), 1);
  // findExact compares with letter case, unlike indexOf.
  EXPECT_EQ(l.findExact("AB"), -1);  // held, but not in that letter case
  EXPECT_FALSE(l.findExact(" 13800138000").has_value());
  EXPECT_EQ(l.toStringList(), (StringList{"13800138000", "Ab"}));
}

TEST(SendList, AddingASliceOfItsOwnBufferIsSafe) {
  SendList l;
  l.add("13800138000");
  for (int i = 0; i < 100; ++i) {
    // whole points into the list's own storage, and add must still read it correctly when the list
    // grows.
    const std::string_view whole = l[l.count() - 1];
    l.add(whole.substr(0, whole.size() - 1));
  }
  // Eleven digits shortened down to the empty entry give 12; once the empty entry is held, each
  // later addition repeats it and is refused.
  EXPECT_EQ(l.count(), 12u);  // down to the empty text, which is an entry too
  EXPECT_EQ(l[10], "1");
  EXPECT_EQ(l[11], "");
}

TEST(SendList, LargeBulkAdditionEndsInOrder) {
  SendList l;
  l.beginUpdate();
  l.setSorted(true);
  // 7919 shares no factor with 100000, so the values are 100000 distinct numbers, each added once.
  for (long i = 0; i < 100000; ++i) l.add(std::to_string(13000000000L + (i * 7919) % 100000));
  l.endUpdate();
  ASSERT_EQ(l.count(), 100000u);
  for (std::size_t i = 1; i < l.count(); ++i) ASSERT_LT(l[i - 1], l[i]);
  EXPECT_EQ(l.indexOf("13000099999"), 99999);
}

TEST(SendList, LargePackedAdditionEndsInOrderWithoutRepeats) {
  // Large enough for the buffers that the kernel is asked to prepare.
  std::vector<std::uint64_t> keys;
  // 7919 shares no factor with 300000, so the 400000 keys hold 300000 distinct values times 97,
  // with 100000 repeats.
  for (std::uint64_t i = 0; i < 400000; ++i) keys.push_back(13000000000ULL + (i * 7919) % 300000 * 97);
  SendList l;
  l.add("abc");
  l.add("13000000097");
  l.beginUpdate();
  l.setSorted(true);
  // 13000000097 (value 1 times 97) was already in the list, so 299999 of the 300000 are new.
  EXPECT_EQ(l.addPackedNumbers(keys), 299999u);
  l.endUpdate();
  // The 300000 numbers plus "abc".
  ASSERT_EQ(l.count(), 300001u);
  for (std::size_t i = 1; i + 1 < l.count(); ++i) ASSERT_LT(l[i - 1], l[i]);
  // Digits sort before letters, so "abc" ends the list.
  EXPECT_EQ(l[l.count() - 1], "abc");
  EXPECT_EQ(l.indexOf("13000000000"), 0);
  // The largest value is 13000000000 + 299999 × 97 = 13029099903.
  EXPECT_EQ(l.indexOf("13029099903"), 299999);
}

TEST(SendList, PackedNumbersRoundTrip) {
  for (const char* n : {"00000000000", "01234567890", "13800138000", "99999999999"}) {
    ASSERT_TRUE(SendList::isPackable(n)) << n;
    char out[11];
    SendList::unpackNumber(SendList::packNumber(n), out);
    EXPECT_EQ(std::string_view(out, 11), n);
  }
  // Packed keys keep the numbers' order, so sorting keys sorts the texts.
  EXPECT_LT(SendList::packNumber("01234567890"), SendList::packNumber("13800138000"));
  for (const char* n : {"1380013800", "138001380001", "1380013800a", "１３８", ""}) {
    // Only exactly eleven ASCII digits can be packed.
    EXPECT_FALSE(SendList::isPackable(n)) << n;
  }
}

// The bulk way in must leave the list as adding the numbers one by one does,
// whatever the list held before and whatever state it was in.
TEST(SendList, PackedAdditionsMatchAddingOneByOne) {
  // The starting lists include entries that cannot be packed, letter-case repeats, the empty text
  // and numbers the keys repeat.
  const std::vector<std::string> befores[] = {
      {},
      {"13800138000", "abc", "ABC", "", "1380013800", "138001380001", "+8613800138000", "1380013800a",
       "15000000000", "00000000000", "zz", "13800138000x"},
      {"15000000000", "13000000000"},
  };
  std::vector<std::string> numbers = {"13800138000", "13000000000", "13800138000", "99999999999",
                                      "15000000000", "00000000001", "13800138001"};
  // 5000 numbers from 3000 values, so many repeats.
  for (long i = 0; i < 5000; ++i)
    numbers.push_back(std::to_string(13000000000L + (i * 7919) % 3000 * 1000003));
  // Unsorted, sorted outside an update, sorted before the update starts, turned sorted inside it,
  // and turned sorted with entries already waiting in it.
  enum class State { Unsorted, SortedOutsideUpdate, SortedUpdate, TurnedSortedInUpdate, PendingInUpdate };
  for (const auto& before : befores) {
    for (const State state : {State::Unsorted, State::SortedOutsideUpdate, State::SortedUpdate,
                              State::TurnedSortedInUpdate, State::PendingInUpdate}) {
      const auto run = [&](bool packed) {
        SendList l;
        for (const auto& e : before) l.add(e);
        if (state == State::SortedOutsideUpdate || state == State::SortedUpdate) l.setSorted(true);
        if (state != State::Unsorted && state != State::SortedOutsideUpdate) l.beginUpdate();
        if (state == State::TurnedSortedInUpdate || state == State::PendingInUpdate) l.setSorted(true);
        if (state == State::PendingInUpdate) {
          l.add("14700000000");
          l.add("Abc");
        }
        std::size_t added = 0;
        if (packed) {
          std::vector<std::uint64_t> keys;
          for (const auto& n : numbers) keys.push_back(SendList::packNumber(n));
          added = l.addPackedNumbers(keys);
        } else {
          for (const auto& n : numbers) {
            if (l.add(n) >= 0) ++added;
          }
        }
        if (state != State::Unsorted && state != State::SortedOutsideUpdate) l.endUpdate();
        return std::tuple(entries(l), l, added);
      };
      const auto [expected, generic, genericAdded] = run(false);
      const auto [got, list, added] = run(true);
      ASSERT_EQ(got, expected) << before.size() << " entries before, state " << static_cast<int>(state);
      // Inside an update the one-by-one count still holds the repeats.
      if (state == State::Unsorted || state == State::SortedOutsideUpdate) {
        EXPECT_EQ(added, genericAdded);
      }
      for (const auto& e : got) ASSERT_GE(list.indexOf(e), 0) << e;
      // Both ways must leave sorting switched on or off alike.
      EXPECT_EQ(list.sorted(), generic.sorted());
    }
  }
}

}  // namespace
}  // namespace velqa
