// The example text and the preview of personalised texts in the real main
// window: the preview fills lists of its own and shows every number with its
// text, also for lists longer than one query.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "MainWindowFixture.h"
#include "app/DynamicTextsModel.h"
#include "app/TfrmDynymicMess.h"
#include "contacts/PersonalTexts.h"
#include "data/MyADO.h"
#include "desktop/SendListModel.h"
#include "desktop/TProgressForm.h"
#include "gateway/SmsSendUnit.h"
#include "sending/SendList.h"
#include "support/ColumnFit.h"

namespace velqa::test {
namespace {

// Builds send lists of generated numbers and reads back the rows of the personalised-text preview
// as the main window opens it.
class MainFormPersonalTest : public MainWindowFixture {
 protected:
  // Number i is 15000000000 plus i, so number(1) is "15000000001".
  static std::string number(std::size_t i) {
    return std::to_string(15000000000LL + static_cast<long long>(i));
  }

  // All numbers are added within one change call on the send list model.
  void fillSendList(TMainFrom& window, std::size_t count) {
    window.sendListModel().change([count](SendList& list) {
      for (std::size_t i = 0; i < count; ++i) list.add(number(i));
    });
  }

  // Opens the preview and hands back its rows: number, tab, text.
  std::vector<std::string> preview(TMainFrom& window) {
    std::vector<std::string> rows;
    bool shown = false;
    // The handler is registered before N58, and it runs when the preview shows modally.
    onModal<TfrmDynymicMess>([&rows, &shown](TfrmDynymicMess& form) {
      shown = true;
      EXPECT_EQ(form.windowTitle(), "动态短信预览");
      QAbstractItemModel* model = form.listviewMb()->model();
      // A Fatal tester makes any model inconsistency end the test at once.
      QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
      EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "手机号码");
      EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "发送内容");
      // Each text shows whole.
      for (int r = 0; r < std::min(model->rowCount(), 100); ++r)
        EXPECT_TRUE(fitsItsColumn(*form.listviewMb(), model->index(r, 1))) << r;
      for (int r = 0; r < model->rowCount(); ++r)
        rows.push_back(model->index(r, 0).data().toString().toStdString() + "\t" +
                       model->index(r, 1).data().toString().toStdString());
      // Rejecting closes the preview, so N58 can return.
      form.reject();
    });
    trigger(window, "N58");
    // Waits up to 20 seconds for the handler to have run.
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return shown; }, 20000));
    return rows;
  }
};

TEST_F(MainFormPersonalTest, ThePreviewShowsEachNumberWithItsTextAndLeavesTheSendsListsAlone) {
  auto window = openAs("alice");
  trigger(*window, "N58");
  // With an empty send list, N58 shows only a count of zero.
  EXPECT_EQ(prompt_->lastMessage(), "发送号码为0");

  TMyADO book(databasePath("alice"));
  // Only number(1) is in the book, so number(0)'s text keeps its placeholders.
  ASSERT_TRUE(book.ExecSQL("insert into member(name,mobilephone,lb) values('张三',?,0)", {number(1)}));
  fillSendList(*window, 2);
  trigger(*window, "N57");
  EXPECT_EQ(memo(*window)->toPlainText(),
            "尊敬的{姓名},您好，我们打您的{手机号码}没有开机，收到信息后，请回复");
  TSmsSend& send = *window->smsSend();
  *send.GetList(ListContents) = StringList{"the last send's text"};

  EXPECT_EQ(preview(*window),
            (std::vector<std::string>{
                number(0) + "\t尊敬的{姓名},您好，我们打您的{手机号码}没有开机，收到信息后，请回复",
                number(1) + "\t尊敬的张三,您好，我们打您的" + number(1) + "没有开机，收到信息后，请回复"}));
  // The preview used lists of its own: the send unit's contents and numbers are as they were.
  EXPECT_EQ(send.snapshot(ListContents), StringList{"the last send's text"});
  EXPECT_TRUE(send.snapshot(ListNumbers).empty());
}

TEST_F(MainFormPersonalTest, ALongTextShowsWholeInThePreview) {
  auto window = openAs("alice");
  fillSendList(*window, 1);
  std::string text = "尊敬的客户：";
  // Eight repeats give a text far wider than the column, which the preview must still show whole.
  for (int i = 0; i < 8; ++i) text += "本店周年庆期间全场商品八折，";
  memo(*window)->setPlainText(QString::fromStdString(text));
  EXPECT_EQ(preview(*window), std::vector<std::string>{number(0) + "\t" + text});  // whole, as it checks
}

TEST_F(MainFormPersonalTest, ALongListIsBuiltOffTheWindowThreadBehindAProgressWindow) {
  auto window = openAs("alice");
  {
    TMyADO book(databasePath("alice"));
    // All 10001 members go in under one transaction.
    TMyADO::Transaction tx(book);
    for (std::size_t i = 0; i < 10001; ++i)
      ASSERT_TRUE(book.ExecSQL("insert into member(name,mobilephone,lb) values(?,?,0)",
                               {"n" + std::to_string(i), number(i)}));
    tx.Commit();
  }
  fillSendList(*window, 10001);
  memo(*window)->setPlainText("{name}好");
  QString caption;
  // The progress window's handler only records its title and leaves it to close by itself.
  onModal<TProgressForm>([&caption](TProgressForm& progress) { caption = progress.windowTitle(); });
  const std::vector<std::string> rows = preview(*window);
  EXPECT_EQ(caption, "动态短信预览");
  ASSERT_EQ(rows.size(), 10001u);
  EXPECT_EQ(rows.front(), number(0) + "\tn0好");
  EXPECT_EQ(rows.back(), number(10000) + "\tn10000好");
  // No progress window is left behind once the preview closes.
  EXPECT_EQ(window->findChild<TProgressForm*>(), nullptr);
}

TEST_F(MainFormPersonalTest, 取消OnTheProgressWindowShowsNoPreviewAndTheNextOneIsWhole) {
  auto window = openAs("alice");
  // One more number than two full queries, so at least three queries are needed.
  const std::size_t count = 2 * PersonalTexts::MaxNumbersPerQuery + 1;
  fillSendList(*window, count);
  memo(*window)->setPlainText("{name}好");
  bool cancelled = false;
  onModal<TProgressForm>([&cancelled](TProgressForm& progress) {
    progress.Button1()->click();
    cancelled = true;
  });
  // A preview that showed after 取消 is closed at once, so that the test
  // ends and tells it.
  bool shown = false;
  // Every 5 ms the timer checks the active modal widget and closes any preview that appeared after
  // 取消.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&shown] {
    if (auto* form = qobject_cast<TfrmDynymicMess*>(QApplication::activeModalWidget())) {
      shown = true;
      form->reject();
    }
  });
  watch.start(5);
  trigger(*window, "N58");
  watch.stop();
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
  EXPECT_EQ(window->findChild<TProgressForm*>(), nullptr);
  // The window's own list is untouched, and a preview asked again is built whole.
  EXPECT_TRUE(window->smsSend()->snapshot(ListNumbers).empty());
  // Handles pending events before the preview is asked for a second time.
  QCoreApplication::processEvents();
  const std::vector<std::string> rows = preview(*window);
  ASSERT_EQ(rows.size(), count);
  EXPECT_EQ(rows.back(), number(count - 1) + "\t{name}好");
}

// Three numbers but two texts: the third row's text is empty.
TEST(DynamicTextsModel, RowsTicksAndLineBreaks) {
  DynamicTextsModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setRows({"1", "2", "3"}, {"a\r\nb", "c"});
  ASSERT_EQ(model.rowCount(), 3);
  // Line breaks show as one space, and the tooltip keeps the text as given.
  EXPECT_EQ(model.index(0, 1).data().toString(), "a b");  // one line per number
  EXPECT_EQ(model.index(0, 1).data(Qt::ToolTipRole).toString(), "a\r\nb");
  EXPECT_EQ(model.index(2, 1).data().toString(), "");  // a number without a text
  // Only column 0 takes a check state. Column 1 refuses one, and every row starts unchecked.
  EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_FALSE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
}

}  // namespace
}  // namespace velqa::test
