/*
 * Checks SendListView's geometry over a thousand-row model. Row r starts at r times rowHeight, and
 * the scroll range is the total height less the viewport's. Appends, removals, clicks and keys
 * keep these in step.
 */
#include "desktop/SendListView.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "desktop/SendListModel.h"

namespace velqa {
namespace {

class SendListViewTest : public testing::Test {
 protected:
  void SetUp() override {
    model_.change([](SendList& list) {
      for (int i = 0; i < 1000; ++i) list.add(std::to_string(13800000000LL + i));
    });
    view_.setModel(&model_);
    // The view is small enough that the thousand rows must scroll.
    view_.resize(160, 200);
    view_.show();
    // The geometry is only final once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }

  QModelIndex row(int r) const { return model_.index(r, 0); }

  SendList list_;
  // Declared after list_, so list_ is built before the model takes it.
  SendListModel model_{list_};
  SendListView view_;
};

TEST_F(SendListViewTest, RowsSitAtTheirNumberTimesTheRowHeight) {
  const int h = view_.rowHeight();
  ASSERT_GT(h, 0);
  EXPECT_EQ(view_.visualRect(row(0)), QRect(0, 0, view_.viewport()->width(), h));
  EXPECT_EQ(view_.visualRect(row(3)).top(), 3 * h);
  EXPECT_EQ(view_.indexAt(QPoint(5, 3 * h + 1)), row(3));
  // With h = 20 and a 180-pixel viewport, the maximum would be 20000 - 180 = 19820.
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 1000 * h - view_.viewport()->height());

  view_.scrollTo(row(999));
  EXPECT_EQ(view_.verticalScrollBar()->value(), view_.verticalScrollBar()->maximum());
  EXPECT_TRUE(view_.viewport()->rect().contains(view_.visualRect(row(999))));
  EXPECT_EQ(view_.indexAt(view_.visualRect(row(999)).center()), row(999));
  // Just below the last row there is no row.
  EXPECT_FALSE(view_.indexAt(QPoint(5, view_.visualRect(row(999)).bottom() + 1)).isValid());
  view_.scrollTo(row(500), QAbstractItemView::PositionAtTop);
  EXPECT_EQ(view_.visualRect(row(500)).top(), 0);
}

TEST_F(SendListViewTest, AppendedAndRemovedRowsMoveOnlyTheScrollRange) {
  const int h = view_.rowHeight();
  // The view starts from row 400 so that the append happens away from the top.
  view_.scrollTo(row(400), QAbstractItemView::PositionAtTop);
  model_.addNumber("13900000000");
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 1001 * h - view_.viewport()->height());
  EXPECT_EQ(view_.visualRect(row(400)).top(), 0);  // what was in sight stays in sight
  EXPECT_EQ(view_.indexAt(QPoint(5, 1)).data().toString(), "13800000400");

  model_.removeNumberAt(1000);
  model_.removeNumberAt(0);
  // The two removals leave 999 rows.
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 999 * h - view_.viewport()->height());
  model_.clear();
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(view_.indexAt(QPoint(5, 1)).isValid());
  // Painting the empty view must also go through.
  view_.repaint();
}

TEST_F(SendListViewTest, ClicksSelectAndKeysMoveTheCurrentRow) {
  const int h = view_.rowHeight();
  view_.setSelectionMode(QAbstractItemView::SingleSelection);
  // y = 2h + 1 falls inside row 2.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(5, 2 * h + 1));
  EXPECT_EQ(view_.currentIndex(), row(2));
  EXPECT_EQ(view_.selectionModel()->selectedIndexes(), QModelIndexList{row(2)});
  QTest::keyClick(&view_, Qt::Key_Down);
  EXPECT_EQ(view_.currentIndex(), row(3));
  QTest::keyClick(&view_, Qt::Key_End);
  EXPECT_EQ(view_.currentIndex(), row(999));
  EXPECT_TRUE(view_.viewport()->rect().contains(view_.visualRect(row(999))));
  QTest::keyClick(&view_, Qt::Key_Home);
  EXPECT_EQ(view_.currentIndex(), row(0));
  EXPECT_EQ(view_.verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace velqa
