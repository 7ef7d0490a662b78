/*
 * Tests MemberListModel against a temporary account database. Each fixture test adds a custom
 * column, builds one group with two members plus a third member outside it, loads the group's
 * members and checks cells, headers, ticks, signals and a failed load. QAbstractItemModelTester in
 * Fatal mode checks the model's consistency after every change. The last two tests call the label
 * helpers MemberSortClause and LayoutMemberRow directly.
 */
#include "contacts/MemberListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "contacts/MemberFieldLabels.h"
#include "data/MyADO.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

class MemberListModelTest : public testing::Test {
 protected:
  void SetUp() override {
    // The custom column must exist before any load, so it shows up as the fourteenth cell of each
    // row.
    ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
    group_ = test::addGroup(db_, "客户", 0);
    const auto a = test::addMember(db_, group_, "张三", "13800000001");
    test::addMember(db_, group_, "李四", "13800000002");
    // Group 0 puts 王五 outside group_, so every load of group_ expects two rows.
    test::addMember(db_, 0, "王五", "13800000003");
    ASSERT_TRUE(db_.ExecSQL("update member set 籍贯='广州' where id=?", {a}));
  }
  QString cell(int row, int column) const { return model_.data(model_.index(row, column)).toString(); }
  // Ordering by id makes row 0 张三 and row 1 李四 in the tests that use the default.
  void load(const std::string& order = " order by id asc") {
    model_.LoadData(db_, GroupMembersClause(order), {group_});
  }

  test::TempHome home_;
  // Declared after home_ because it is built from the account that home_ creates.
  TMyADO db_{home_.newAccount("a")};
  std::int64_t group_ = 0;
  MemberListModel model_;
  // Declared after model_, so it is constructed after the model and destroyed before it; in Fatal
  // mode any inconsistent model signal ends the test.
  QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(MemberListModelTest, ShowsLabelsCustomColumnsAndEmptyCellsForUnknownNames) {
  // Mixes labels, a custom column, an unknown name and a raw-looking name; the unknown name still
  // takes a column but shows empty cells.
  model_.setShowFields({"手机号码", "姓名", "籍贯", "没有这列", "ID"});
  load();
  ASSERT_EQ(model_.rowCount(), 2);
  ASSERT_EQ(model_.columnCount(), 5);
  EXPECT_EQ(model_.headerData(2, Qt::Horizontal).toString(), "籍贯");
  EXPECT_EQ(cell(0, 0), "13800000001");
  EXPECT_EQ(cell(0, 1), "张三");
  EXPECT_EQ(cell(0, 2), "广州");
  // 李四 was never given a 籍贯, so the custom cell is empty, not missing.
  EXPECT_EQ(cell(1, 2), "");
  EXPECT_EQ(cell(0, 3), "");
  // The ID column shows the same value as the 编号 label.
  EXPECT_EQ(cell(0, 4), QString::fromStdString(model_.value(0, "编号")));
  // A label and its column are one cell: 13 standard columns and the custom one.
  EXPECT_EQ(model_.rows().cells(), 14u);
  // value() also accepts a raw column name, not only a label.
  EXPECT_EQ(model_.value(1, "mobilephone"), "13800000002");
  // Other columns come without reloading.
  model_.setShowFields({"姓名"});
  EXPECT_EQ(cell(1, 0), "李四");
}

TEST_F(MemberListModelTest, TheFirstColumnCarriesTheTick) {
  model_.setShowFields({"手机号码", "姓名"});
  load();
  const QModelIndex first = model_.index(0, 0);
  EXPECT_TRUE(model_.flags(first) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model_.flags(model_.index(0, 1)) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(model_.data(first, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_TRUE(model_.setData(first, Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(model_.rows().checked(0));
  EXPECT_EQ(model_.data(first, Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_FALSE(model_.data(model_.index(0, 1), Qt::CheckStateRole).isValid());
  // A reload drops the ticks.
  load();
  EXPECT_EQ(model_.rows().checkedCount(), 0u);
}

TEST_F(MemberListModelTest, BulkTicksAndRemovalAreOneSignalEach) {
  model_.setShowFields({"手机号码"});
  load();
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
  // Ticking both rows emits a single dataChanged, not one per row.
  model_.setAllChecked(true);
  EXPECT_EQ(changed.count(), 1);
  model_.invertChecked();
  EXPECT_EQ(changed.count(), 2);
  // Inverting when every row is ticked leaves none ticked.
  EXPECT_EQ(model_.rows().checkedCount(), 0u);
  model_.setChecked(1, true);
  changed.clear();
  // Only 李四 is ticked; removal resets the model instead of emitting dataChanged, and 张三 remains.
  EXPECT_EQ(model_.removeChecked(), 1u);
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  ASSERT_EQ(model_.rowCount(), 1);
  EXPECT_EQ(cell(0, 0), "13800000001");
}

TEST_F(MemberListModelTest, OrderAndEmptyResults) {
  model_.setShowFields({"姓名"});
  // True means descending (see the 添加时间 case below), so 13800000002 李四 comes first.
  load(MemberSortClause("手机号码", true));
  EXPECT_EQ(cell(0, 0), "李四");
  // A group id with no members gives zero rows without an error.
  model_.LoadData(db_, GroupMembersClause(), {std::int64_t{12345}});
  EXPECT_EQ(model_.rowCount(), 0);
}

TEST_F(MemberListModelTest, AFailingQueryLeavesTheListEmpty) {
  model_.setShowFields({"姓名"});
  load();
  // The load throws DatabaseError but still clears the rows; the column count comes from the shown
  // fields, so it stays at 1.
  EXPECT_THROW(model_.LoadData(db_, "where nosuchcolumn=1"), DatabaseError);
  EXPECT_EQ(model_.rowCount(), 0);
  EXPECT_EQ(model_.columnCount(), 1);
}

TEST(MemberFieldLabels, SortClauseOnlyForStandardLabels) {
  EXPECT_EQ(MemberSortClause("姓名", false), " order by name asc");
  EXPECT_EQ(MemberSortClause("添加时间", true), " order by addtime desc");
  // Custom columns and raw column names get no clause, so the query stays unsorted.
  EXPECT_EQ(MemberSortClause("籍贯", false), "");
  EXPECT_EQ(MemberSortClause("name", false), "");
}

TEST(MemberFieldLabels, RowLayoutSharesALabelsCellWithItsColumn) {
  // 编号 and id share cell 0, and 姓名 and name share cell 1. The sources are the input positions 2, 3
  // and 5, where the real columns stand.
  const auto layout = LayoutMemberRow({"编号", "姓名", "id", "name", "姓名", "籍贯"});
  // The second 姓名 (a custom column of that name) is never looked up.
  EXPECT_EQ(layout.names, (std::vector<std::string>{"编号", "姓名", "id", "name", "籍贯"}));
  EXPECT_EQ(layout.sources, (std::vector<std::size_t>{2, 3, 5}));
  EXPECT_EQ(layout.cellOf, (std::vector<std::size_t>{0, 1, 0, 1, 2}));
  // A label whose column the result lacks keeps a cell of its own.
  const auto alone = LayoutMemberRow({"编号", "mobilephone"});
  // With no id column in the input, 编号 is its own source at position 0.
  EXPECT_EQ(alone.sources, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace velqa
