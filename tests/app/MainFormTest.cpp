/*
 * Drives the real main window through its fixture: the start-up login and its cancel or Escape
 * paths, the layout and captions of every command, the schedule box, re-login and its refusals,
 * exit prompts, clipboard commands, and a sweep that fires every enabled command. The fake
 * service, the prompt recorder, the in-memory clipboard and the terminate counter are shared
 * fixture state that each test sets up before acting. A watcher such as onLoginWindow or onModal
 * must be registered before the click that opens its window, because the callback runs inside that
 * window's modal loop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <thread>

#include "MainWindowFixture.h"
#include "app/MainForm.h"
#include "contacts/MemberFieldLabels.h"
#include "contacts/MemberListModel.h"
#include "contacts/TFormAddMember.h"
#include "data/MyADO.h"
#include "desktop/TFormPublic.h"
#include "gateway/SmsSendUnit.h"
#include "sending/SendList.h"

namespace velqa::test {
namespace {

class MainFormTest : public MainWindowFixture {};

// Nothing is typed before 退出, so the service must see no login request and FormCreate reports
// failure.
TEST_F(MainFormTest, CancellingTheStartUpLoginEndsWithoutTheMainWindow) {
  TMainFrom window;
  onLoginWindow([](TFormLogin& form) {
    EXPECT_EQ(ui(form).Button2->text(), "退出");
    ui(form).Button2->click();
  });
  EXPECT_FALSE(window.FormCreate());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.smsSend(), nullptr);
  EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
}

// Escape while the service holds the start-up login gives up that attempt
// only: the login window stays, and a reply that still comes logs nobody in.
// 退出 then ends the start-up without the main window.
TEST_F(MainFormTest, EscapeDuringAHeldStartUpLoginGivesUpTheAttemptAndKeepsTheLoginWindow) {
  // A Stall reply is held by the fake service until release(), so the login stays in flight while
  // the test presses Escape.
  FakeReply held = FakeReply::pairs({"errcode=0", "codetext=登陆成功", "count=0"});
  held.kind = FakeReply::Kind::Stall;
  service_.reply("default.aspx", held);
  TMainFrom window;
  bool escaped = false;
  onLoginWindow([this, &escaped](TFormLogin& form) {
    // The timer fires inside the login window's event loop every 5 ms; the guard sends Escape
    // once, and only after the request has reached the service, so it hits a login that is really
    // waiting.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
      if (escaped || service_.requestCount("default.aspx") == 0) return;
      escaped = true;
      QTest::keyClick(&form, Qt::Key_Escape);
      EXPECT_TRUE(form.isVisible());
      // Releasing after Escape lets the held success reply arrive late; the checks below require
      // that it neither logs anyone in nor shows a message.
      service_.release();
    });
    press.start(5);
    typeAndLogin(form, "alice", "pw");
    EXPECT_TRUE(form.isVisible());
    // typeAndLogin has returned with the window still open, which proves the abandoned attempt did
    // not complete the login.
    EXPECT_NE(GSetting("LoginName"), "alice");
    ui(form).Button2->click();
  });
  EXPECT_FALSE(window.FormCreate());
  EXPECT_TRUE(escaped);
  EXPECT_EQ(window.smsSend(), nullptr);
  EXPECT_NE(GSetting("LoginName"), "alice");
  EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
}

TEST_F(MainFormTest, StartUpLoginSetsUpTheWindow) {
  auto window = openAs("alice");
  EXPECT_EQ(window->windowTitle(), "企业短信平台");
  // The frame size includes the window decorations, so both dimensions belong to the outer frame
  // rather than the client area.
  EXPECT_EQ(window->frameGeometry().size(), QSize(820, 530));
  ASSERT_NE(window->smsSend(), nullptr);
  EXPECT_EQ(window->smsSend()->serviceAddress(), service_.baseAddress());
  EXPECT_FALSE(child<QWidget>(*window, "WebBrowser1")->isVisibleTo(window.get()));
  // Each account has its own database; after login the global connection string points at the file
  // for that account.
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
  // Sending is ready, personalised sending too.
  EXPECT_TRUE(child<QWidget>(*window, "btSend")->isEnabled());
  EXPECT_TRUE(child<QWidget>(*window, "editphone")->isEnabled());
  EXPECT_TRUE(child<QWidget>(*window, "cbDynamic")->isEnabled());
  EXPECT_EQ(child<QLabel>(*window, "labzs")->text(), "0");
  EXPECT_EQ(child<QLabel>(*window, "labcg")->text(), "0");
}

// Captions are compared byte for byte, so the trailing spaces in "修改密码 " and "刷新 " are part of
// what is checked.
TEST_F(MainFormTest, EveryComponentIsThereWithItsCaption) {
  TMainFrom window;
  const std::pair<const char*, const char*> actions[] = {
      {"ItemAddMemberLb", "添加类别"},
      {"ItemAddMember", "添加号码"},
      {"N21", "导入数据"},
      {"N24", "导出数据"},
      {"N22", "账户余额"},
      {"N23", "修改密码 "},
      {"ItemMessageSend", "发件箱"},
      {"ItemMessageReceive", "收信箱"},
      {"N20", "短信模板"},
      {"ItemUpdate", "退出"},
      {"ItemBackup", "备份数据库"},
      {"ItemRestore", "还原数据库"},
      {"N40", "修复数据库"},
      {"N52", "提醒设置"},
      {"N46", "系统升级"},
      {"N56", "数据库升级"},
      {"N43", "刷新 "},
      {"N1", "删除"},
      {"N2", "重命名"},
      {"N11", "添加子分组"},
      {"N13", "添加号码"},
      {"N29", "导入数据"},
      {"N41", "上移分组"},
      {"N42", "下移分组"},
      {"N44", "移动分组"},
      {"N59", "粘贴号码"},
      {"N8", "修改"},
      {"N9", "删除"},
      {"N10", "发送短信"},
      {"N12", "显示设置"},
      {"N14", "全选"},
      {"N15", "反选"},
      {"N28", "定量选择"},
      {"N32", "错误号码"},
      {"N33", "中国移动"},
      {"N34", "中国联通"},
      {"N35", "中国电信"},
      {"N36", "小灵通"},
      {"y1", "移动到"},
      {"N55", "定义属性"},
      {"N45", "产生预约号"},
      {"N48", "添加全部选中号码"},
      {"N49", "添加移动"},
      {"N50", "添加联通"},
      {"N51", "添加电信"},
      {"N5", "删除选中"},
      {"N6", "删除全部"},
      {"N16", "导入号码文件"},
      {"N25", "复制单个号码"},
      {"N27", "复制全部号码"},
      {"N26", "粘贴号码"},
      {"N30", "保存全部"},
      {"N31", "保存选中"},
      {"N37", "删除移动"},
      {"N38", "删除联通"},
      {"N39", "删除电信"},
      {"N47", "删除小灵通"},
      {"N53", "查找单个号码"},
      {"N7", "删除"},
      {"N17", "导入模板内容"},
      {"N18", "复制"},
      {"N19", "粘贴"},
      {"N54", "保存至模板"},
      {"N57", "动态短信示例"},
      {"N58", "动态短信预览"},
      {"N3", "还原"},
      {"N4", "退出"},
  };
  for (const auto& [name, caption] : actions) {
    SCOPED_TRACE(name);
    // Several commands share a caption such as 删除, but each object name must occur exactly once
    // among the window's actions.
    const auto found = window.findChildren<QAction*>(name);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->text(), QString::fromUtf8(caption));
    // ItemUpdate, N40, N41 and N42 are expected hidden, and every other listed action is expected
    // visible.
    const bool hidden = QStringList{"ItemUpdate", "N40", "N41", "N42"}.contains(name);
    EXPECT_EQ(found[0]->isVisible(), !hidden);
  }
  for (const char* menu : {"popmemlb", "popmember", "PopupMenu1", "popphone", "popContent", "PopTray"}) {
    EXPECT_NE(window.popupMenu(menu), nullptr) << menu;
  }
  const std::pair<const char*, const char*> nav[] = {
      {"RzGroup1Items0", "查询余额"}, {"RzGroup1Items1", "更改密码"}, {"RzGroup2Items0", "添加号码"},
      {"RzGroup2Items1", "添加分组"}, {"RzGroup2Items2", "导入数据"}, {"RzGroup2Items3", "导出数据"},
      {"RzGroup3Items0", "发件箱"},   {"RzGroup3Items1", "收件箱"},   {"RzGroup3Items2", "模板箱"},
      {"RzGroup3Items3", "发送彩信"}, {"RzGroup5Items4", "注销登录"}, {"RzGroup5Items0", "退出登录"},
      {"RzGroup5Items1", "备份数据"}, {"RzGroup5Items2", "还原数据"}, {"RzGroup5Items3", "系统升级"},
  };
  for (const auto& [name, caption] : nav) {
    EXPECT_EQ(child<QToolButton>(window, name)->text(), QString::fromUtf8(caption)) << name;
  }
  EXPECT_FALSE(child<QToolButton>(window, "RzGroup5Items3")->isVisibleTo(&window));
  for (const char* name : {"RzGroupBar1", "vstreemember", "listMember",  "Panel4",      "CheckBox1",
                           "CheckBox2",   "ToolButton1",  "ToolButton3", "ToolButton4", "P_Content_Mobile",
                           "editphone",   "vsttreePhone", "mmcontent",   "tb_phone",    "tb_content",
                           "cb_AtTime",   "dtp_AtDate",   "dtp_AtTime",  "cbDynamic",   "btSend",
                           "labzs",       "labts",        "labtextsize", "labcg",       "ProgressBar1",
                           "StatusBar1",  "receivetimer", "timeremaind", "RzTrayIcon1"}) {
    // findChild<QObject*> is used because some of these names are timers or the tray icon rather
    // than widgets.
    EXPECT_NE(window.findChild<QObject*>(name), nullptr) << name;
  }
  EXPECT_EQ(child<QLabel>(window, "labts")->text(), "0条");
  // The drop-down tool buttons must reuse the same popup menu objects that popupMenu returns, so
  // menus are shared and not duplicated.
  EXPECT_EQ(child<QToolButton>(window, "tb_phone")->menu(), window.popupMenu("popphone"));
  EXPECT_EQ(child<QToolButton>(window, "tb_content")->menu(), window.popupMenu("popContent"));
  EXPECT_EQ(child<QToolButton>(window, "ToolButton1")->menu(), window.popupMenu("PopupMenu1"));
}

// The date and time edits start disabled and follow the checkbox both ways.
TEST_F(MainFormTest, ScheduleBoxEnablesTheDateAndTime) {
  TMainFrom window;
  auto* box = child<QCheckBox>(window, "cb_AtTime");
  EXPECT_FALSE(child<QDateEdit>(window, "dtp_AtDate")->isEnabled());
  box->click();
  EXPECT_TRUE(child<QDateEdit>(window, "dtp_AtDate")->isEnabled());
  EXPECT_TRUE(child<QTimeEdit>(window, "dtp_AtTime")->isEnabled());
  box->click();
  EXPECT_FALSE(child<QTimeEdit>(window, "dtp_AtTime")->isEnabled());
}

TEST_F(MainFormTest, ReLoginSwitchesTheDatabaseAndKeepsTheSendListAndText) {
  auto window = openAs("alice");
  memo(*window)->setPlainText("会议通知");
  child<QLineEdit>(*window, "editphone")->setText("13800000000");

  // accept() makes the fake service accept the next login; on re-login Button2 reads 取消, unlike 退出
  // at start-up.
  accept();
  onLoginWindow([](TFormLogin& form) {
    EXPECT_EQ(ui(form).Button2->text(), "取消");
    typeAndLogin(form, "bob", "pw");
  });
  // RzGroup5Items4 is 注销登录; the login window opens from this click, so the watcher above must
  // already be set.
  child<QToolButton>(*window, "RzGroup5Items4")->click();

  EXPECT_EQ(GSetting("LoginName"), "bob");
  EXPECT_EQ(GConnectionString(), databasePath("bob"));
  // Both the global connection string and the open database object must have switched, not just
  // the setting.
  EXPECT_EQ(GMyADO().ConnectionString(), databasePath("bob"));
  EXPECT_EQ(memo(*window)->toPlainText(), "会议通知");
  // The composed text and the send list survive the account switch.
  EXPECT_EQ(window->sendList().toStringList(), StringList{"13800000000"});
}

TEST_F(MainFormTest, CancelledReLoginAfterARefusalKeepsTheAccount) {
  auto window = openAs("alice");
  ASSERT_TRUE(GMyADO().ExecSQL("insert into member(name,mobilephone,lb) values('张三','13900000000',0)"));
  window->LoadData(GroupMembersClause(), {0});
  // refuse() makes the next login fail; the reason is shown after the 登陆失败： prefix.
  refuse("密码错误");
  onLoginWindow([this](TFormLogin& form) {
    typeAndLogin(form, "bob", "bad");
    EXPECT_EQ(prompt_->lastMessage(), "登陆失败：密码错误");
    ui(form).Button2->click();
  });
  child<QToolButton>(*window, "RzGroup5Items4")->click();
  EXPECT_EQ(GSetting("LoginName"), "alice");
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
  EXPECT_EQ(GMyADO().ConnectionString(), databasePath("alice"));
  // The member row loaded under alice is still shown, so a refused and cancelled re-login does not
  // reload the list.
  EXPECT_EQ(window->memberRows().rowCount(), 1);
}

TEST_F(MainFormTest, NoReLoginWhileASendRuns) {
  auto window = openAs("alice");
  TSmsSend& sms = *window->smsSend();
  sms.SendMode = SendModeMass;
  sms.AddNumber("13800000000");
  sms.GetList(ListSettings)->setValue("发送内容", "通知");
  // The three-second stall ends by itself if release() is never reached, so the send thread cannot
  // hang the test.
  service_.stall("smssend.aspx", std::chrono::seconds(3));  // ends by itself should release() come early
  std::thread job([&sms] { sms.Send(); });
  // Waiting for the request ensures the send is really in flight before 注销登录 is pressed.
  ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 1, std::chrono::seconds(10)));

  bool loginShown = false;
  onLoginWindow([&loginShown](TFormLogin& form) {
    loginShown = true;
    ui(form).Button2->click();
  });
  child<QToolButton>(*window, "RzGroup5Items4")->click();
  EXPECT_EQ(prompt_->lastMessage(), "正在发送短信，请等待发送结束后再注销登录。");
  service_.release();
  // The send thread is joined before the checks so no request outlives the test.
  job.join();
  // Give the watcher the time to find (and cancel) a window that should not be there.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 100) QApplication::processEvents();
  EXPECT_FALSE(loginShown);
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
}

TEST_F(MainFormTest, ExitAsksAndTheTrayExitDoesNot) {
  TMainFrom window;
  window.setTerminate([this] { ++terminated_; });
  // The first 退出登录 is answered No, so the terminate hook must not run.
  prompt_->nextAnswer(PromptService::Answer::No);
  child<QToolButton>(window, "RzGroup5Items0")->click();
  EXPECT_EQ(terminated_, 0);
  ASSERT_FALSE(prompt_->shown().empty());
  const auto asked = prompt_->shown().back();
  EXPECT_EQ(asked.text, "是否确认退出软件？");
  EXPECT_EQ(asked.caption, "退出软件");
  EXPECT_EQ(asked.buttons, PromptService::Buttons::YesNo);
  prompt_->nextAnswer(PromptService::Answer::Yes);
  child<QToolButton>(window, "RzGroup5Items0")->click();
  EXPECT_EQ(terminated_, 1);

  // clear() empties the recorded prompts so the tray exit (N4) can be shown to ask nothing.
  prompt_->clear();
  trigger(window, "N4");
  EXPECT_EQ(terminated_, 2);
  EXPECT_TRUE(prompt_->shown().empty());
}

TEST_F(MainFormTest, TextCommandsUseTheClipboard) {
  TMainFrom window;
  window.setClipboard(clipboard_);
  auto* text = memo(window);
  text->setPlainText("你好世界");

  clipboard_->setText("old");
  // With no selection, copy still replaces the clipboard, leaving it empty rather than "old".
  trigger(window, "N18");  // nothing selected
  EXPECT_EQ(clipboard_->text(), "");

  QTextCursor cursor = text->textCursor();
  cursor.setPosition(0);
  // Positions 0 to 2 select the first two characters, 你好.
  cursor.setPosition(2, QTextCursor::KeepAnchor);
  text->setTextCursor(cursor);
  trigger(window, "N18");
  EXPECT_EQ(clipboard_->text(), "你好");

  clipboard_->setText("您好");
  // Pasting 您好 over that selection gives 您好世界.
  trigger(window, "N19");  // replaces the selection
  EXPECT_EQ(text->toPlainText(), "您好世界");

  // N7 clears the whole text, not only a selection.
  trigger(window, "N7");
  EXPECT_TRUE(text->toPlainText().isEmpty());
}

TEST_F(MainFormTest, EveryEnabledCommandRunsWithoutACrash) {
  auto window = openAs("alice");
  window->show();
  memo(*window)->setPlainText("短信");
  clipboard_->setText("粘贴");
  QStringList fired;
  // Commands whose window the test closes again.
  const auto opensWindow = [](const QString& name) {
    return QStringList{
        "ItemMessageSend", "ItemMessageReceive", "N20",        "N17",         "N54", "RzGroup3Items0",
        "RzGroup3Items1",  "RzGroup3Items2",     "ItemBackup", "ItemRestore", "N52", "RzGroup5Items1",
        "RzGroup5Items2",  "RzGroup3Items3",     "N12",        "N55",         "N23", "RzGroup1Items1"}
        .contains(name);
  };
  // run answers No to any confirmation and cancels any login window the command opens.
  const auto run = [&](const std::function<void()>& fire) {
    prompt_->nextAnswer(PromptService::Answer::No);
    // A login window opened by the command is cancelled.
    onLoginWindow([](TFormLogin& form) { ui(form).Button2->click(); });
    fire();
    QApplication::processEvents();
  };
  // Only enabled leaf actions with an object name are fired; submenu holders and unnamed actions
  // are skipped.
  for (QAction* action : window->findChildren<QAction*>()) {
    if (action->isEnabled() && !action->menu() && !action->objectName().isEmpty()) {
      SCOPED_TRACE(action->objectName().toStdString());
      fired << action->objectName();
      // ItemUpdate is not in the expected list below, so the test requires it to be disabled here
      // and this branch is never taken.
      const bool opensLogin = action->objectName() == "ItemUpdate";
      const bool opensContact = QStringList{"N13", "ItemAddMember"}.contains(action->objectName());
      if (opensWindow(action->objectName())) {
        // Earlier commands such as N7 may have emptied the text, so it is set again before each
        // window-opening command.
        memo(*window)->setPlainText("短信");  // 保存至模板 opens its window only with a text
        onModal<QDialog>([](QDialog& dialog) { dialog.reject(); });
        action->trigger();
      } else if (opensLogin) {
        run([action] { action->trigger(); });
      } else if (opensContact) {
        onModal<TFormAddMember>([](TFormAddMember& dialog) { dialog.reject(); });
        action->trigger();
      } else if (QStringList{"N53", "N28"}.contains(action->objectName())) {
        onModal<TFormPublic>([](TFormPublic& dialog) { dialog.reject(); });
        action->trigger();
      } else {
        prompt_->nextAnswer(PromptService::Answer::No);
        action->trigger();
        // A command that asks the service stays disabled until its reply.
        EXPECT_TRUE(QTest::qWaitFor([action] { return action->isEnabled(); }, 10000));
      }
    }
  }
  // The navigation bar's buttons are swept the same way; disabled ones are skipped and left out of
  // the fired list.
  for (QToolButton* button : child<QWidget>(*window, "RzGroupBar1")->findChildren<QToolButton*>()) {
    if (!button->isEnabled()) continue;
    SCOPED_TRACE(button->objectName().toStdString());
    fired << button->objectName();
    // RzGroup5Items4 starts a re-login, which run cancels, so the account stays alice.
    if (button->objectName() == "RzGroup5Items4") {
      run([button] { button->click(); });
    } else if (button->objectName() == "RzGroup2Items0") {
      onModal<TFormAddMember>([](TFormAddMember& dialog) { dialog.reject(); });
      button->click();
    } else if (opensWindow(button->objectName())) {
      onModal<QDialog>([](QDialog& dialog) { dialog.reject(); });
      button->click();
    } else {
      prompt_->nextAnswer(PromptService::Answer::No);
      button->click();
      EXPECT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 10000));
    }
  }
  // Sorting and joining compares the exact set of fired names; the list omits ItemUpdate, N40, N41
  // and N42, so those must be disabled in this state.
  fired.sort();
  EXPECT_EQ(
      fired.join(",").toStdString(),
      "ItemAddMember,ItemAddMemberLb,ItemBackup,ItemMessageReceive,ItemMessageSend,ItemRestore,N1,N10,N11,"
      "N12,N13,N14,N15,N16,N17,N18,N19,N2,N20,N21,N22,N23,N24,N25,N26,N27,N28,N29,N3,N30,N31,N32,N33,N34,N35,"
      "N36,"
      "N37,N38,N39,N4,N43,N44,N45,N46,N47,N48,N49,N5,N50,N51,N52,N53,N54,N55,N56,N57,N58,N59,N6,N7,N8,N9,"
      "RzGroup1Items0,RzGroup1Items1,RzGroup2Items0,RzGroup2Items1,RzGroup2Items2,RzGroup2Items3,"
      "RzGroup3Items0,RzGroup3Items1,"
      "RzGroup3Items2,RzGroup3Items3,RzGroup5Items0,RzGroup5Items1,RzGroup5Items2,RzGroup5Items3,"
      "RzGroup5Items4,y1");
  EXPECT_EQ(terminated_, 1);  // the tray's 退出; 退出登录 was answered No
  // Let any login-window watcher that found nothing to do run out.
  QApplication::processEvents();
}

}  // namespace
}  // namespace velqa::test
