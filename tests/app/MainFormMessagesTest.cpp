// The history and template windows as the main window opens them: the
// picked numbers into the send list, a template into the message text, the
// message text into a template.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include "MainWindowFixture.h"
#include "desktop/SendListModel.h"
#include "messages/TAddMbForm.h"
#include "messages/TMbForm.h"
#include "messages/TReceiveListForm.h"
#include "messages/TTSendForm.h"
#include "platform/Clock.h"
#include "sending/SendList.h"

namespace velqa::test {
namespace {

// Opens the main window as alice and keeps a second connection to alice's database file, so rows a
// test inserts through db_ are there when the history and template windows read them.
class MainFormMessagesTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    window_ = openAs("alice");
    db_ = std::make_unique<TMyADO>(databasePath("alice"));
  }
  // Releases the connection and the window before the base fixture's TearDown, the reverse of the
  // order SetUp made them in.
  void TearDown() override {
    db_.reset();
    window_.reset();
    MainWindowFixture::TearDown();
  }
  // A send row of this moment, so that the outbox lists it when it opens.
  void sent(const std::string& number) {
    // The send time comes from the fixture's clock, so the outbox's listing of the current moment
    // includes the row.
    ASSERT_TRUE(db_->ExecSQL("insert into send(sendphone,sendtime) values(?,?)",
                             {number, formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss")}));
  }
  // The text of labzs is the send list's counter as the main window shows it.
  QString count() const { return child<QLabel>(*window_, "labzs")->text(); }

  std::unique_ptr<TMainFrom> window_;
  std::unique_ptr<TMyADO> db_;
};

// The send list already holds 13800000002, and the outbox has four rows, with 13800000001 twice;
// after the hand-over the list holds three numbers, each once.
TEST_F(MainFormMessagesTest, TheOutboxHandsCheckedNumbersToTheSendListOnce) {
  window_->sendListModel().addNumber("13800000002");
  sent("13800000001");
  sent("13800000002");
  sent("13800000001");  // the same number checked twice
  sent("13800000003");
  // The handler is registered before the click that opens the outbox, and it runs once the outbox
  // shows as a modal window.
  onModal<TTSendForm>([](TTSendForm& outbox) {
    outbox.N1Click();
    outbox.PopupMenu1()->findChild<QAction*>("N6")->trigger();  // 发短信
  });
  child<QToolButton>(*window_, "RzGroup3Items0")->click();
  EXPECT_EQ(window_->sendList().toStringList(), (StringList{"13800000002", "13800000003", "13800000001"}));
  EXPECT_EQ(count(), "3");
  // The picked numbers are taken during the hand-over, so nothing is left waiting for a later
  // AddPickedNumbers.
  EXPECT_FALSE(TakeGPickedNumbers());
}

TEST_F(MainFormMessagesTest, ClosingAHistoryWindowChangesNothing) {
  sent("13800000001");
  ASSERT_TRUE(db_->ExecSQL("insert into receive(phone,receivetime) values('13900000001',?)",
                           {formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss")}));
  // Even after N1Click, rejecting the outbox hands nothing over.
  onModal<TTSendForm>([](TTSendForm& outbox) {
    outbox.N1Click();
    outbox.reject();
  });
  trigger(*window_, "ItemMessageSend");
  onModal<TReceiveListForm>([](TReceiveListForm& inbox) {
    EXPECT_EQ(inbox.rows().rowCount(), 1);
    inbox.reject();
  });
  trigger(*window_, "ItemMessageReceive");
  // Neither rejected window added a number to the send list.
  EXPECT_EQ(window_->sendList().count(), 0u);

  // The inbox's 回复短信 takes the sender's number.
  onModal<TReceiveListForm>([](TReceiveListForm& inbox) {
    inbox.N1Click();
    inbox.N6Click();
  });
  // RzGroup3Items1 opens the inbox, where N6Click replies to the received row's sender.
  child<QToolButton>(*window_, "RzGroup3Items1")->click();
  EXPECT_EQ(window_->sendList().toStringList(), StringList{"13900000001"});
}

TEST_F(MainFormMessagesTest, ATemplateBecomesTheMessageTextAndTheTextATemplate) {
  // Category 1, '通知', sits at the top of the tree (sjid 0), and the one template inserted next
  // belongs to it.
  ASSERT_TRUE(db_->ExecSQL("insert into messagelb(lbid,lbname,lborder,sjid) values(1,'通知',0,0)"));
  ASSERT_TRUE(db_->ExecSQL("insert into message(messagecontent,messagelb) values('明天开会',1)"));
  memo(*window_)->setPlainText("旧内容");
  onModal<TMbForm>([](TMbForm& library) {
    // Selecting the category and then calling vsmbtreeClick fills listviewMb with that category's
    // templates, so row 0 is '明天开会'.
    library.vsmbtree()->setCurrentItem(library.vsmbtree()->findItems("通知", Qt::MatchRecursive).first());
    library.vsmbtreeClick();
    library.listviewMb()->selectRow(0);
    library.Button2()->click();
  });
  trigger(*window_, "N17");  // 导入模板内容
  EXPECT_EQ(memo(*window_)->toPlainText(), "明天开会");
  // labtextsize counts characters: '明天开会' is four.
  EXPECT_EQ(child<QLabel>(*window_, "labtextsize")->text(), "4");

  // Rejecting the library leaves the text that was imported before.
  onModal<TMbForm>([](TMbForm& library) { library.reject(); });
  trigger(*window_, "N20");
  EXPECT_EQ(memo(*window_)->toPlainText(), "明天开会");

  // The single quotes check that the text reaches the template table exactly as typed.
  memo(*window_)->setPlainText("周五 'ok'");
  onModal<TAddMbForm>([](TAddMbForm& dialog) {
    EXPECT_EQ(dialog.Memo1()->toPlainText(), "周五 'ok'");
    dialog.ComboBox1()->setCurrentIndex(0);
    dialog.Button1()->click();
    dialog.Button2()->click();
  });
  trigger(*window_, "N54");  // 保存至模板
  // The newest template in category 1 holds the saved text.
  EXPECT_EQ(db_->QueryValue("select messagecontent from message where messagelb=1 order by messageid desc"),
            "周五 'ok'");

  memo(*window_)->clear();
  // With an empty text, N54 only warns, once.
  prompt_->clear();
  trigger(*window_, "N54");
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"内容不能为空!"});
}

}  // namespace
}  // namespace velqa::test
