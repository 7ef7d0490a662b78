/*
 * Walks a SendListModel through each way its SendList can change, and checks that the rows and
 * data follow.
 */
#include "desktop/SendListModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace velqa {
namespace {

TEST(SendListModel, FollowsEveryChangeOfTheList) {
  SendList list;
  list.add("13800138000");
  SendListModel model(list);
  // Fatal mode aborts on the first broken model rule, such as row signals that disagree with
  // rowCount.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "13800138000");

  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  EXPECT_EQ(model.addNumber("13700137000"), 1);
  // A duplicate returns -1 and emits no rowsInserted.
  EXPECT_EQ(model.addNumber("13700137000"), -1);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), "13700137000");

  model.change([](SendList& l) {
    l.beginUpdate();
    l.setSorted(true);
    l.add("13000130000");
    l.endUpdate();
  });
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), "13000130000");

  list.add("15000150000");
  list.add("15100151000");
  // Numbers added to the list directly are announced to the model afterwards, by count.
  model.appendedRows(2);
  EXPECT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.data(model.index(4, 0)).toString(), "15100151000");

  list.removeIf([](std::string_view n) { return n.starts_with("151"); });
  // Removals made on the list directly are only seen after refresh.
  model.refresh();
  EXPECT_EQ(model.rowCount(), 4);

  model.removeNumberAt(0);
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_FALSE(list.contains("13000130000"));
  model.clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

}  // namespace
}  // namespace velqa
