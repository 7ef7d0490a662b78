// The send list as the main window shows and changes it: typed numbers, the
// popup commands, the view's rows and the counters after every change.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "MainWindowFixture.h"
#include "data/PublicOperate.h"
#include "desktop/TFormPublic.h"
#include "desktop/TProgressForm.h"
#include "sending/SendList.h"
#include "support/Processes.h"

namespace velqa::test {
namespace {

class MainFormSendListTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    window_ = openAs("alice");
    edit_ = child<QLineEdit>(*window_, "editphone");
    view_ = child<QAbstractItemView>(*window_, "vsttreePhone");
  }
  void TearDown() override {
    window_.reset();
    MainWindowFixture::TearDown();
  }

  // The numbers as the view shows them, in row order.
  QStringList rows() const {
    QStringList out;
    for (int r = 0; r < view_->model()->rowCount(); ++r) out << view_->model()->index(r, 0).data().toString();
    return out;
  }
  QString count() const { return child<QLabel>(*window_, "labzs")->text(); }
  void select(int row) {
    view_->selectionModel()->setCurrentIndex(view_->model()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect);
  }
  void paste(const std::string& text) {
    clipboard_->setText(text);
    trigger(*window_, "N26");
  }

  std::unique_ptr<TMainFrom> window_;
  QLineEdit* edit_ = nullptr;
  QAbstractItemView* view_ = nullptr;
};

TEST_F(MainFormSendListTest, TypedNumbersAreTakenAtTheirLastDigitOrOnEnter) {
  QTest::keyClicks(edit_, "1380000000");
  EXPECT_EQ(rows(), QStringList{});
  QTest::keyClicks(edit_, "1");
  EXPECT_EQ(rows(), QStringList{"13800000001"});
  EXPECT_EQ(edit_->text(), "");
  EXPECT_EQ(count(), "1");

  QTest::keyClicks(edit_, "13800000001");  // present: the edit empties, nothing is added
  EXPECT_EQ(edit_->text(), "");
  EXPECT_EQ(rows().size(), 1);

  QTest::keyClicks(edit_, "12345678901");
  EXPECT_EQ(prompt_->lastMessage(), "不是有效号码");
  EXPECT_EQ(edit_->text(), "12345678901");
  edit_->clear();

  QTest::keyClicks(edit_, "010123456789");
  EXPECT_EQ(rows().size(), 1);
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_EQ(rows(), (QStringList{"13800000001", "010123456789"}));
  EXPECT_EQ(edit_->text(), "");
  EXPECT_EQ(count(), "2");

  // An invalid number asks once; the release of the Enter that dismissed the
  // box reaches the edit too and asks nothing again.
  prompt_->clear();
  QTest::keyClicks(edit_, "001234567890");
  QTest::keyClick(edit_, Qt::Key_Return);
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"不是有效号码"});
  QTest::keyRelease(edit_, Qt::Key_Return);
  EXPECT_EQ(prompt_->messages().size(), 1u);

  // Cancelling the import leaves the list and its view as they were.
  view_->setCurrentIndex(view_->model()->index(1, 0));
  prompt_->nextFile(std::nullopt);
  trigger(*window_, "N16");
  EXPECT_EQ(view_->currentIndex().row(), 1);
}

TEST_F(MainFormSendListTest, ABlacklistedNumberIsTakenOnlyWhenConfirmed) {
  ASSERT_TRUE(GMyADO().ExecSQL("insert into membertype (lbid, lbname) values (7, ?)", {"黑名单"}));
  ASSERT_TRUE(GMyADO().ExecSQL("insert into member (mobilephone, lb) values (?, 7)", {"13900000009"}));
  prompt_->nextAnswer(PromptService::Answer::No);
  edit_->setText("13900000009");
  EXPECT_EQ(prompt_->shown().back().text, "此号码在黑名单中,是否还要发送？");
  EXPECT_EQ(prompt_->shown().back().caption, "黑名单");
  EXPECT_EQ(edit_->text(), "13900000009");
  EXPECT_TRUE(rows().isEmpty());

  prompt_->nextAnswer(PromptService::Answer::Yes);
  edit_->setText("13900000009 ");
  EXPECT_EQ(rows(), QStringList{"13900000009"});

  // The bulk ways in drop it without a word.
  trigger(*window_, "N6");
  prompt_->clear();
  paste("13900000009,13800000000");
  EXPECT_EQ(rows(), QStringList{"13800000000"});
  EXPECT_TRUE(prompt_->shown().empty());
}

TEST_F(MainFormSendListTest, PopupCommandsChangeTheListTheViewAndTheCounters) {
  edit_->setText("18900000000");
  paste("13800000002 13000000003\r\n13300000004,075512345678x13800000002");
  EXPECT_EQ(rows(), (QStringList{"13000000003", "13300000004", "13800000002", "18900000000"}));
  EXPECT_EQ(count(), "4");
  edit_->setText("15000000005");  // typed after a bulk addition: at the end
  EXPECT_EQ(rows().last(), "15000000005");

  trigger(*window_, "N27");
  EXPECT_EQ(clipboard_->text(),
            "13000000003\r\n13300000004\r\n13800000002\r\n18900000000\r\n15000000005\r\n");

  // 复制单个号码 copies the selected row; a current row alone is not a choice.
  clipboard_->setText("keep");
  view_->selectionModel()->setCurrentIndex(view_->model()->index(1, 0), QItemSelectionModel::NoUpdate);
  trigger(*window_, "N25");
  EXPECT_EQ(prompt_->lastMessage(), "没有选择任何号码");
  EXPECT_EQ(clipboard_->text(), "keep");
  view_->selectionModel()->select(view_->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
  trigger(*window_, "N25");
  EXPECT_EQ(clipboard_->text(), "13800000002");
  select(2);

  trigger(*window_, "N5");
  EXPECT_EQ(rows(), (QStringList{"13000000003", "13300000004", "18900000000", "15000000005"}));
  EXPECT_EQ(count(), "4");

  const std::pair<const char*, QStringList> kinds[] = {
      {"N47", {"13000000003", "13300000004", "18900000000", "15000000005"}},  // none of that kind
      {"N37", {"13000000003", "13300000004", "18900000000"}},
      {"N39", {"13000000003"}},
      {"N38", {}},
  };
  for (const auto& [command, left] : kinds) {
    trigger(*window_, command);
    EXPECT_EQ(rows(), left) << command;
    EXPECT_EQ(count(), QString::number(left.size())) << command;
  }

  paste("13800000001");
  trigger(*window_, "N6");
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_EQ(count(), "0");
  trigger(*window_, "N27");
  EXPECT_EQ(clipboard_->text(), "");
}

TEST_F(MainFormSendListTest, FindSelectsTheNumberTypedExactly) {
  paste("13800000001,13800000002,13800000003");
  const auto find = [this](const QString& typed) {
    onModal<TFormPublic>([typed](TFormPublic& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "查询号码");
      EXPECT_EQ(dialog.Label1()->text(), "输入要查询的号码:");
      dialog.Edit1()->setText(typed);
      dialog.Button1()->click();
    });
    trigger(*window_, "N53");
  };
  find("13800000002");
  const QModelIndexList selected = view_->selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 1);

  // A number deep in a long list is brought into sight.
  window_->show();
  std::string many;
  for (int i = 0; i < 3000; ++i) many += std::to_string(13900000000LL + i) + ",";
  paste(many);
  ASSERT_EQ(view_->verticalScrollBar()->value(), 0);
  find("13900002500");
  const QModelIndex found = view_->selectionModel()->selectedIndexes().value(0);
  ASSERT_EQ(found.data().toString(), "13900002500");
  EXPECT_TRUE(view_->viewport()->rect().contains(view_->visualRect(found))) << view_->visualRect(found).y();
  EXPECT_EQ(view_->indexAt(view_->visualRect(found).center()), found);
  EXPECT_EQ(view_->currentIndex(), found);

  prompt_->clear();
  find(" 13800000003");
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"发送列表中不存在此号码!"});

  prompt_->clear();
  onModal<TFormPublic>([](TFormPublic& dialog) { dialog.Button2()->click(); });
  trigger(*window_, "N53");
  EXPECT_TRUE(prompt_->shown().empty());
}

TEST_F(MainFormSendListTest, ImportAddsTheNumbersOfAFile) {
  const std::string path = home_ + "/numbers.txt";
  std::ofstream(path) << "张三 13800000002\n李四 13800000001 备注\n";
  prompt_->nextFile(path);
  trigger(*window_, "N16");
  EXPECT_EQ(rows(), (QStringList{"13800000001", "13800000002"}));
  EXPECT_EQ(count(), "2");

  prompt_->nextFile(home_ + "/missing.txt");
  trigger(*window_, "N16");
  EXPECT_EQ(rows().size(), 2);
  EXPECT_NE(prompt_->lastMessage(), "");
}

// A workbook that never ends (here a pipe no one writes to, named like one)
// is read behind the progress window: the window answers, and 取消 ends the
// reading and its reading process with the list as it was.
TEST_F(MainFormSendListTest, AWorkbookIsReadBehindTheProgressWindowAnd取消EndsIt) {
  paste("13800000001");
  const std::string fifo = home_ + "/numbers.xls";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  prompt_->clear();
  prompt_->nextFile(fifo);
  bool readerRan = false;
  onModal<TProgressForm>([&](TProgressForm& form) {
    EXPECT_EQ(form.windowTitle(), "导入号码文件");
    readerRan = waitFor([] { return !childProcesses(::getpid(), "velqa-workbook").empty(); });
    form.Button1()->click();
  });
  trigger(*window_, "N16");
  EXPECT_TRUE(readerRan);
  EXPECT_TRUE(childProcesses(::getpid(), "velqa-workbook").empty());
  EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
  EXPECT_EQ(rows(), QStringList{"13800000001"});
  EXPECT_EQ(count(), "1");
}

TEST_F(MainFormSendListTest, PickedNumbersAreAppendedInTheirOrder) {
  paste("13800000003,13800000001");
  SetGPickedNumbers(StringList{"13800000009", "13800000001", "13800000005"});
  window_->AddPickedNumbers();
  EXPECT_EQ(rows(), (QStringList{"13800000001", "13800000003", "13800000009", "13800000005"}));
  EXPECT_EQ(count(), "4");
  window_->AddPickedNumbers();  // handed over once
  EXPECT_EQ(rows().size(), 4);
}

}  // namespace
}  // namespace velqa::test
