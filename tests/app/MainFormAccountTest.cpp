// The account commands and notices of the real main window against the fake
// service's account: balance, password change, the welcome, the birthday
// reminder and the poll for new messages.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "MainWindowFixture.h"
#include "app/TTPassChangeForm.h"
#include "contacts/MemberListModel.h"
#include "data/MyADO.h"
#include "desktop/NoticePopup.h"
#include "fakes/FakeAccount.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Clock.h"

namespace velqa::test {
namespace {

constexpr int kWaitMs = 20000;

class MainFormAccountTest : public MainWindowFixture {
 protected:
  void TearDown() override {
    setClock(std::make_shared<SystemClock>());
    MainWindowFixture::TearDown();
  }

  // Clicks a command and waits until it is enabled again (its reply is in).
  void clickAndWait(TMainFrom& window, const char* button) {
    auto* control = child<QToolButton>(window, button);
    control->click();
    ASSERT_TRUE(QTest::qWaitFor([control] { return control->isEnabled(); }, kWaitMs));
  }
  std::string keyringPassword(const std::string& account) const {
    return keyring_->get("velqa", appPath() + "login.ini|" + account + "|Password").value_or("(none)");
  }
  // Starts a send of one number that the service holds until release().
  void startHeldSend(TMainFrom& window) {
    child<QLineEdit>(window, "editphone")->setText("13800000000");
    memo(window)->setPlainText("通知");
    service_.stall("smssend.aspx");
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(window, "btSend")->click();
    ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 1, std::chrono::seconds(10)));
  }
};

TEST_F(MainFormAccountTest, PasswordChangeAndTheBalanceAfterIt) {
  struct Case {
    const char* what;
    const char* old;
    const char* fresh;
    bool serviceRefuses;
    std::vector<std::string> messages;
    std::string password;  // the account's password afterwards
  };
  // The accepted change goes last: the cases before it log in with "pw".
  const Case cases[] = {
      {"a wrong old password: nothing is sent",
       "nope",
       "new1",
       false,
       {TTPassChangeForm::WrongOldMessage},
       "pw"},
      {"an empty new password", "pw", "", false, {TTPassChangeForm::EmptyMessage}, "pw"},
      {"a new password with a character code page 936 lacks: named, nothing sent",
       "pw",
       "pw😀2",
       false,
       {"新密码中的字符“😀”无法发送，请删除后再试。"},
       "pw"},
      {"refused by the service", "pw", "other", true, {"修改失败"}, "pw"},
      {"accepted", "pw", "新 pw2", false, {"修改成功"}, "新 pw2"},
  };
  FakeAccount* account = nullptr;
  bool refuse = false;
  service_.handle("chgpwd.aspx", [&](const RecordedRequest& request) {
    return refuse ? FakeReply::pairs({"errcode=5", "codetext=拒绝"}) : *account->answer(request);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    account = &service_.account("alice", "pw");
    refuse = c.serviceRefuses;
    auto window = openAs("alice");
    service_.clearRequests();
    prompt_->clear();
    const std::string keyringBefore = keyringPassword("alice");

    const bool sent = c.serviceRefuses || c.password != "pw";
    onModal<TTPassChangeForm>([&c, sent](TTPassChangeForm& d) {
      EXPECT_EQ(d.Edit1()->echoMode(), QLineEdit::Password);
      EXPECT_EQ(d.Edit2()->echoMode(), QLineEdit::Password);
      d.Edit1()->setText(QString::fromStdString(c.old));
      d.Edit2()->setText(QString::fromStdString(c.fresh));
      d.Button1()->click();
      EXPECT_EQ(d.isVisible(), !sent);
      if (d.isVisible()) d.Button2()->click();  // 关闭
    });
    clickAndWait(*window, "RzGroup1Items1");
    EXPECT_EQ(prompt_->messages(), c.messages);
    ASSERT_EQ(service_.requestCount("chgpwd.aspx"), sent ? 1u : 0u);
    if (sent) {
      EXPECT_EQ(service_.requests("chgpwd.aspx")[0].fields,
                (StringList{"account=alice", "password=pw", std::string("newpassword=") + c.fresh}));
    }
    EXPECT_EQ(GSetting("LoginPass"), c.password);
    EXPECT_EQ(account->password(), c.password);
    EXPECT_EQ(keyringPassword("alice"), c.password == "pw" ? keyringBefore : c.password);
    EXPECT_EQ(ini().readString("alice", "Password"), "");  // never in the settings file

    // The next balance carries the password in force, which the service takes.
    prompt_->clear();
    account->setBalances("1234", "56");
    clickAndWait(*window, "RzGroup1Items0");
    ASSERT_EQ(service_.requestCount("balance.aspx"), 1u);
    EXPECT_EQ(service_.requests("balance.aspx")[0].fields,
              (StringList{"account=alice", "password=" + c.password}));
    EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"当前短信余额为：1234,彩信余额为:56"});
  }
}

TEST_F(MainFormAccountTest, BalanceWaitsForItsReplyAndNeitherCommandRunsDuringASend) {
  service_.account("alice", "pw");
  auto window = openAs("alice");
  prompt_->clear();

  // A refused login: the service's words.
  service_.account("alice", "changed elsewhere");
  clickAndWait(*window, "RzGroup1Items0");
  EXPECT_EQ(prompt_->lastMessage(), std::string("错误代码：") + FakeAccount::WrongLogin);

  // The command stays disabled, in the menu too, while the window answers.
  service_.stall("balance.aspx");
  child<QToolButton>(*window, "RzGroup1Items0")->click();
  ASSERT_TRUE(service_.waitForRequests("balance.aspx", 2, std::chrono::seconds(10)));
  EXPECT_FALSE(child<QToolButton>(*window, "RzGroup1Items0")->isEnabled());
  EXPECT_FALSE(child<QAction>(*window, "N22")->isEnabled());
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(1);
  ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 3; }, kWaitMs));
  service_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return child<QAction>(*window, "N22")->isEnabled(); }, kWaitMs));
  service_.reply("balance.aspx", StringList{"errcode=0", "balance=1", "mmsbalance=2"});

  startHeldSend(*window);
  prompt_->clear();
  bool dialogShown = false;
  bool looked = false;
  QTimer::singleShot(100, [&dialogShown, &looked] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      dialogShown = true;
      dialog->close();
    }
    looked = true;
  });
  trigger(*window, "N22");
  trigger(*window, "N23");
  EXPECT_EQ(prompt_->messages(),
            (std::vector<std::string>{"正在发送短信中，请稍后查询!", "发送短信中，请稍后修改!"}));
  EXPECT_EQ(service_.requestCount("balance.aspx"), 2u);
  service_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return child<QPushButton>(*window, "btSend")->isEnabled(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&looked] { return looked; }, kWaitMs));
  EXPECT_FALSE(dialogShown);
}

TEST_F(MainFormAccountTest, NoticesShareOnePopupAndARelogInRepeatsNone) {
  FakeAccount& account = service_.account("alice", "pw");
  // The account can receive replies.
  auto window = std::make_unique<TMainFrom>();
  accept({"主叫号码=10690000"});
  onLoginWindow([](TFormLogin& form) { typeAndLogin(form, "alice", "pw"); });
  ASSERT_TRUE(window->FormCreate());
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  NoticePopup& popup = window->popup();
  QSignalSpy shown(&popup, &NoticePopup::noticeShown);
  // The welcome comes once the window is up, without taking the focus.
  ASSERT_TRUE(QTest::qWaitFor([&popup] { return popup.isVisible(); }, kWaitMs));
  shown.clear();
  EXPECT_FALSE(QTest::qWaitFor([&window] { return QApplication::activeWindow() != window.get(); }, 100));
  EXPECT_EQ(popup.title(), "系统消息");
  EXPECT_TRUE(popup.text().startsWith("alice,您好,欢迎使用短信平台"));
  EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(popup.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // The poll is switched on from its start-up thread.
  auto* timer = window->findChild<QTimer*>("receivetimer");
  ASSERT_TRUE(QTest::qWaitFor([timer] { return timer->isActive(); }, kWaitMs));
  EXPECT_EQ(timer->interval(), 60000);

  // Nothing new, then a reply whose count is no number: no notice.
  // A tick while the last poll's reply is still on its way to the window asks
  // nothing: tick until one asks, so each poll also waits for the one before.
  const auto poll = [&] {
    const std::size_t before = service_.requestCount("smsreceive.aspx");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          window->receivetimerTimer();
          return service_.waitForRequests("smsreceive.aspx", before + 1, std::chrono::milliseconds(20));
        },
        kWaitMs));
  };
  poll();
  EXPECT_EQ(service_.requests("smsreceive.aspx").back().fields,
            (StringList{"account=alice", "Password=pw", "initdate=2000-01-01"}));
  service_.queue("smsreceive.aspx", FakeReply::pairs({"errcode=0", "codetext=ok", "count=many"}));
  poll();
  EXPECT_EQ(shown.count(), 0);  // the first reply is in

  // Two polls with a message waiting: two notices in the one popup.
  account.deliver({"13800000001", "在吗", "2026-12-14 10:00:00"});
  poll();
  ASSERT_TRUE(QTest::qWaitFor([&shown] { return shown.count() == 1; }, kWaitMs));
  poll();
  ASSERT_TRUE(QTest::qWaitFor([&shown] { return shown.count() == 2; }, kWaitMs));
  EXPECT_EQ(popup.title(), "友情提示");
  EXPECT_EQ(popup.text(), "alice,您好,您有新的短信,请在收件箱中收信");
  EXPECT_EQ(window->findChildren<NoticePopup*>().size(), 1);

  // A poll still waiting for its reply: the next tick asks nothing, and the
  // window goes on handling events.
  service_.stall("smsreceive.aspx");
  poll();
  const std::size_t asked = service_.requestCount("smsreceive.aspx");
  window->receivetimerTimer();
  EXPECT_FALSE(service_.waitForRequests("smsreceive.aspx", asked + 1, std::chrono::milliseconds(100)));

  // A re-login shows no welcome and starts nothing again.
  accept();
  onLoginWindow([](TFormLogin& form) { typeAndLogin(form, "bob", "pw"); });
  child<QToolButton>(*window, "RzGroup5Items4")->click();
  ASSERT_EQ(GSetting("LoginName"), "bob");
  EXPECT_FALSE(QTest::qWaitFor([&shown] { return shown.count() > 2; }, 100));

  // Closing the window while the poll waits ends it; nothing is touched after.
  window.reset();
  service_.release();
  QTest::qWait(50);
}

TEST_F(MainFormAccountTest, NoPollWhenTheAccountCannotReceiveReplies) {
  auto window = openAs("alice");
  // The start-up thread's verdict reaches the window only once events run
  // again: a timer running now is stopped by it and not started again.
  auto* timer = window->findChild<QTimer*>("receivetimer");
  timer->start();
  EXPECT_TRUE(QTest::qWaitFor([timer] { return !timer->isActive(); }, kWaitMs));
}

TEST_F(MainFormAccountTest, BirthdaysAFewDaysAheadAreOfferedAndListed) {
  struct Case {
    const char* what;
    const char* on;
    const char* days;
    PromptService::Answer answer;
    std::string question;  // empty: nothing is asked
    int listed;            // rows of the contact list afterwards (-1: as it was)
  };
  const Case cases[] = {
      {"three days ahead of 28 April", "是", "3", PromptService::Answer::Yes,
       "2个会员3天后过生日,是否显示这些号码?", 2},
      {"answered No", "是", "3", PromptService::Answer::No, "2个会员3天后过生日,是否显示这些号码?", -1},
      {"switched off", "否", "3", PromptService::Answer::Yes, "", -1},
      {"days that are no number", "是", "3天", PromptService::Answer::Yes, "", -1},
      {"nobody born that day", "是", "4", PromptService::Answer::Yes, "", -1},
  };
  setClock(std::make_shared<FixedClock>(localTime(2026, 4, 28, 9, 0, 0)));
  std::filesystem::create_directories(appPath() + "DataBase");
  std::filesystem::copy_file(appPath() + "DataBase/smsdata.mdb", databasePath("alice"));
  {
    TMyADO book(databasePath("alice"));
    ASSERT_TRUE(book.ExecSQL(
        "insert into member(name,mobilephone,birthday,lb) values"
        "('甲','13800000001','1990-05-01',0),('乙','13800000002','1985-5-1',0),"
        "('丙','13800000003','1990-05-10',0),('丁','13800000004','1985-5-12',0),('戊','13800000005','',0)"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ini().writeString("alice", "IsBirthdayRemaind", c.on);
    ini().writeString("alice", "DaysBirthdayRemaind", c.days);
    auto window = openAs("alice");
    const int before = window->memberRows().rowCount();
    prompt_->clear();
    prompt_->nextAnswer(c.answer);
    // The reminder is carried to the window thread.
    if (c.question.empty()) {
      EXPECT_FALSE(QTest::qWaitFor([this] { return !prompt_->shown().empty(); }, 200));
    } else {
      ASSERT_TRUE(QTest::qWaitFor([this] { return !prompt_->shown().empty(); }, kWaitMs));
      ASSERT_EQ(prompt_->shown().size(), 1u);
      EXPECT_EQ(prompt_->shown()[0].text, c.question);
      EXPECT_EQ(prompt_->shown()[0].caption, "生日提醒");
    }
    EXPECT_EQ(window->memberRows().rowCount(), c.listed < 0 ? before : c.listed);
    prompt_->clear();
  }
}

}  // namespace
}  // namespace velqa::test
