#include "contacts/PackedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqa {
namespace {

PackedRows withHeader() {
  PackedRows rows;
  // 编号 and id read one cell; NAME answers to "name" too.
  rows.reset({"编号", "NAME", "id", "memo"}, {0, 1, 0, 2}, 3);
  return rows;
}

void append(PackedRows& rows, std::vector<std::string> cells) {
  std::vector<std::string_view> views(cells.begin(), cells.end());
  rows.append(views);
}

TEST(PackedRows, KeepsEveryCellWhateverTheRowLength) {
  PackedRows rows = withHeader();
  // Rows whose cell ends need one, two and four bytes, empty cells, and a row
  // longer than one buffer.
  const std::vector<std::vector<std::string>> source = {
      {"1", "张三", "备注"},
      {"2", "", std::string(300, 'x')},
      {"", "", ""},
      {"4", std::string(70000, 'y'), "z"},
      {"5", "王五", std::string(5 << 20, 'm')},
      {"6", "赵六", ""},
  };
  for (const auto& row : source) append(rows, row);
  rows.shrinkToFit();
  ASSERT_EQ(rows.size(), source.size());
  std::size_t text = 0;
  for (std::size_t r = 0; r < source.size(); ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(rows.cell(r, c), source[r][c]) << r << "," << c;
      text += source[r][c].size();
    }
  }
  EXPECT_EQ(rows.textBytes(), text);
  EXPECT_GE(rows.bytes(), text);
  EXPECT_EQ(rows.cell(9, 0), "");
  EXPECT_EQ(rows.cell(0, 3), "");
}

TEST(PackedRows, ALongLoadAndTheLoadThatReplacesItKeepEveryRow) {
  // Enough rows for the buffers to be prepared ahead, then a second load
  // into the buffers of the first, and a third that needs fewer of them.
  PackedRows rows = withHeader();
  const auto text = [](int load, int i) {
    return std::to_string(load) + ":" + std::to_string(i) + std::string(i % 9000, 'a');
  };
  for (const int load : {1, 2, 3}) {
    SCOPED_TRACE(load);
    rows.reset({"id", "name", "memo"}, {0, 1, 2}, 3);
    const int n = load == 3 ? 10 : 6000;
    for (int i = 0; i < n; ++i) append(rows, {std::to_string(i), text(load, i), ""});
    rows.shrinkToFit();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; i += 7) ASSERT_EQ(rows.value(static_cast<std::size_t>(i), "name"), text(load, i));
    EXPECT_EQ(rows.checkedCount(), 0u);
    rows.setChecked(static_cast<std::size_t>(n - 1), true);
  }
  EXPECT_LT(rows.bytes(), std::size_t{1} << 20);  // the last, small load holds no spare buffers
}

TEST(PackedRows, NamesMatchIgnoringCaseAndTheFirstOfANameWins) {
  PackedRows rows;
  rows.reset({"编号", "name", "Name", "id"}, {0, 1, 2, 0}, 3);
  append(rows, {"7", "first", "second"});
  EXPECT_EQ(rows.value(0, "编号"), "7");
  EXPECT_EQ(rows.value(0, "ID"), "7");
  EXPECT_EQ(rows.value(0, "NAME"), "first");
  EXPECT_EQ(rows.value(0, "nothing"), "");
  EXPECT_EQ(rows.cellOf("nothing"), PackedRows::npos);
}

TEST(PackedRows, TicksAcrossWordBoundaries) {
  for (const std::size_t n : {0u, 1u, 63u, 64u, 65u, 130u}) {
    SCOPED_TRACE(n);
    PackedRows rows = withHeader();
    for (std::size_t i = 0; i < n; ++i) append(rows, {std::to_string(i), "n", ""});
    rows.setAllChecked(true);
    EXPECT_EQ(rows.checkedCount(), n);
    rows.invertChecked();
    EXPECT_EQ(rows.checkedCount(), 0u);
    if (n == 0) continue;
    rows.setChecked(n - 1, true);
    rows.invertChecked();
    EXPECT_EQ(rows.checkedCount(), n - 1);
    EXPECT_FALSE(rows.checked(n - 1));
  }
}

TEST(PackedRows, RemovingTickedRowsKeepsTheOthersInOrder) {
  PackedRows rows = withHeader();
  for (int i = 0; i < 100; ++i) append(rows, {std::to_string(i), "name" + std::to_string(i), ""});
  for (std::size_t i = 0; i < 100; i += 3) rows.setChecked(i, true);
  const std::size_t before = rows.textBytes();
  EXPECT_EQ(rows.removeChecked(), 34u);
  ASSERT_EQ(rows.size(), 66u);
  EXPECT_EQ(rows.checkedCount(), 0u);
  EXPECT_EQ(rows.value(0, "id"), "1");
  EXPECT_EQ(rows.value(1, "id"), "2");
  EXPECT_EQ(rows.value(2, "id"), "4");
  EXPECT_EQ(rows.value(65, "name"), "name98");
  EXPECT_LT(rows.textBytes(), before);
  // Ticks still land on the right rows afterwards.
  rows.setChecked(65, true);
  EXPECT_TRUE(rows.checked(65));
  EXPECT_EQ(rows.checkedCount(), 1u);
}

}  // namespace
}  // namespace velqa
