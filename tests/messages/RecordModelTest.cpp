// The compact row store and its model: ids in query order, texts read a page
// at a time by id, checks, and the one-pass drop of deleted rows.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "MessagesFixture.h"
#include "messages/HistoryTable.h"
#include "messages/RecordModel.h"

namespace velqa::test {
namespace {

class RecordModelTest : public MessagesFixture {
 protected:
  void SetUp() override {
    MessagesFixture::SetUp();
    // The 300 inserts share one transaction, committed after the loop.
    TMyADO::Transaction fill(db());
    // 300 rows of today, five pages; row i (0-based, newest first) is id 300 - i.
    for (int i = 1; i <= 300; ++i) {
      char time[32];
      // Hour i / 60 and minute i % 60 make each time later than the one before; for example, i =
      // 295 gives 04:55:00. The newest-first query therefore puts id 300 at row 0.
      std::snprintf(time, sizeof time, "2026-12-14 %02d:%02d:00", i / 60, i % 60);
      ASSERT_TRUE(
          db().ExecSQL("insert into send(sendphone,sendtime,sendcontent,sendresult,sendcount) "
                       "values(?,?,?,'成功',1)",
                       {"1380000" + std::to_string(1000 + i), time, "内容" + std::to_string(i)}));
    }
    fill.Commit();
  }
  std::vector<std::string> labels{"手机号码", "计费条数", "发送内容", "发送结果", "发送时间"};
};

TEST_F(RecordModelTest, PassesTheModelTesterThroughLoadChecksAndDelete) {
  RecordModel model(db(), labels);
  // Fatal mode aborts the test at the first breach of the item model contract during any of the
  // calls below.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.load(HistoryTable::outbox().firstLoad("2026-12-14 "));
  ASSERT_EQ(model.rowCount(), 300);
  EXPECT_EQ(model.columnCount(), 5);
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "发送内容");
  // Only column 0 carries a check box.
  EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole), Qt::Unchecked);
  EXPECT_FALSE(model.index(0, 1).data(Qt::CheckStateRole).isValid());
  // checkAll followed by invertAll leaves every row unchecked, so only rows 7 and 299 end up
  // deleted.
  model.checkAll();
  model.invertAll();
  model.setChecked(7, true);
  model.setChecked(299, true);
  EXPECT_EQ(model.index(7, 0).data(Qt::CheckStateRole), Qt::Checked);
  EXPECT_TRUE(model.deleteChecked());
  EXPECT_EQ(model.rowCount(), 298);
  // A query that matches no row must empty the model.
  model.load(HistoryTable::outbox().query("2026-12-14 ", "2026-12-14"));
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(RecordModelTest, ReadsTheTextsOfEveryPageByIdInQueryOrder) {
  RecordModel model(db(), labels);
  model.load(HistoryTable::outbox().firstLoad("2026-12-14 "));
  for (int row : {0, 63, 64, 150, 299}) {
    SCOPED_TRACE(row);
    const int i = 300 - row;
    EXPECT_EQ(model.index(row, 0).data().toString().toStdString(), "1380000" + std::to_string(1000 + i));
    EXPECT_EQ(model.index(row, 2).data().toString().toStdString(), "内容" + std::to_string(i));
    // The id label reads the id itself, which is 300 - row.
    EXPECT_EQ(model.text(row, "编号"), std::to_string(i));
  }
  // A label the query does not deliver reads empty.
  EXPECT_EQ(model.text(5, "发送时间"), "2026-12-14 04:55:00");
  EXPECT_EQ(model.text(5, "短信内容"), "");
  // A row gone from the table behind the list's back shows empty texts.
  exec("delete from send where sendid=100");
  EXPECT_EQ(model.index(200, 0).data().toString(), "");
  EXPECT_EQ(model.index(199, 0).data().toString(), "13800001101");
}

TEST_F(RecordModelTest, ValuesOfManyRowsComeInTheRowsOrder) {
  RecordModel model(db(), labels);
  model.load(HistoryTable::outbox().firstLoad("2026-12-14 "));
  // Values come back in the order the rows were asked for, whatever order the table holds them in.
  const auto values = model.store().values("发送内容", {299, 0, 150});
  EXPECT_EQ(values, (std::vector<std::string>{"内容1", "内容300", "内容150"}));
  EXPECT_EQ(model.store().values("编号", {1}), std::vector<std::string>{"299"});
}

TEST_F(RecordModelTest, AFailedLoadLeavesTheListEmpty) {
  RecordModel model(db(), labels);
  model.load(HistoryTable::outbox().firstLoad("2026-12-14 "));
  RecordQuery broken = HistoryTable::outbox().firstLoad("2026-12-14 ");
  broken.table = "nosuchtable";
  // A failed query throws and keeps no rows from the earlier load.
  EXPECT_THROW(model.load(broken), DatabaseError);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(RecordModelTest, ALimitKeepsTheNewestRows) {
  RecordModel model(db(), labels);
  RecordQuery newest = HistoryTable::outbox().firstLoad("2026-12-14 ");
  // With a limit of 5, rows 0 to 4 are ids 300 down to 296.
  newest.limit = 5;
  model.load(newest);
  ASSERT_EQ(model.rowCount(), 5);
  EXPECT_EQ(model.text(4, "编号"), "296");
}

}  // namespace
}  // namespace velqa::test
