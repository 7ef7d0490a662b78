// The maintenance dialogs offscreen: the reminder settings and the weather
// subscription against the fake service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "data/LoginSettings.h"
#include "data/PublicOperate.h"
#include "desktop/QtPromptService.h"
#include "desktop/TProgressForm.h"
#include "fakes/FakeService.h"
#include "gateway/HttpClient.h"
#include "maintenance/MaintenanceCommands.h"
#include "maintenance/TBackAndRestoreForm.h"
#include "maintenance/TTWeatherReport.h"
#include "maintenance/TfrmRemaind.h"
#include "platform/ScriptedPrompt.h"
#include "support/OnModal.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

// Finds a descendant widget of type T by object name and throws naming it when absent, so a
// renamed control fails with its name instead of a null dereference.
template <typename T>
T* w(QWidget& form, const char* name) {
  T* found = form.findChild<T*>(name);
  if (!found) throw std::runtime_error(std::string("no ") + name);
  return found;
}

class MaintenanceWindowsTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh scripted prompt that records messages, cleared shared state and
  // HTTP timeouts set from an empty value.
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt);
    ResetSharedState();
    HttpClient::setTimeouts({});
  }
  // Shared state is cleared before the prompt service is removed, the reverse of SetUp.
  void TearDown() override {
    ResetSharedState();
    setPromptService(nullptr);
  }

  test::TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt;
};

TEST_F(MaintenanceWindowsTest, ChoiceDialogStartsOnTheLocalDisk) {
  TBackAndRestoreForm form;
  EXPECT_EQ(form.windowTitle(), "备份还原数据");
  EXPECT_TRUE(form.rbclient()->isChecked());
  EXPECT_EQ(form.rbclient()->text(), "本地硬盘");
  EXPECT_EQ(form.rbserver()->text(), "服务器");
  EXPECT_EQ(form.Button1()->text(), "确定");
  EXPECT_EQ(form.Button2()->text(), "取消");
}

// The backup never replaces a file, so the real save dialog must not offer
// to: an existing file chosen there goes straight to the backup, which keeps
// it and says so. Any box the dialog itself put up would be recorded first.
TEST_F(MaintenanceWindowsTest, ABackupOntoAnExistingFileAsksNothingAndKeepsIt) {
  // The real prompt service replaces the scripted one, so any box the backup or the file dialog
  // shows appears as a QMessageBox the watcher below can record.
  setPromptService(std::make_shared<QtPromptService>());
  SetGConnectionString(home.newAccount("alice"));
  SetGSetting("LoginName", "alice");
  const std::string existing = home.writeFile("exist.dbk", "kept");
  QObject watchers;
  std::vector<std::string> boxes;
  bool chosen = false;
  // Handlers nest: the form's handler arms the file dialog's before pressing OK, and the file
  // dialog's arms the message box's before accepting, so each is in place before its window can
  // appear.
  test::onModal<TBackAndRestoreForm>(&watchers, [&](TBackAndRestoreForm& form) {
    test::onModal<QFileDialog>(&watchers, [&](QFileDialog& dialog) {
      test::onModal<QMessageBox>(&watchers, [&](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        // No is chosen where offered, so any question is declined; otherwise Ok just closes the
        // box.
        box.button(box.standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok)->click();
      });
      dialog.selectFile(QString::fromStdString(existing));
      // The cast reaches accept through QDialog; the call still dispatches to the file dialog's
      // own accept, the path a real click takes.
      static_cast<QDialog&>(dialog).accept();
      // A dialog still visible after accept was held back by its own question, so it is rejected
      // to let the test go on, and chosen records that failure.
      chosen = !dialog.isVisible();
      if (!chosen) dialog.reject();
    });
    form.Button1()->click();
  });
  // Runs the whole command; the handlers above fire as its modal windows open.
  MaintenanceCommands(nullptr).Backup();
  EXPECT_TRUE(chosen);
  // Exactly one box: the backup's own refusal naming the file, and none from the file dialog.
  EXPECT_EQ(boxes, std::vector<std::string>{"备份失败：文件已存在：" + existing});
  EXPECT_EQ(test::readFile(existing), "kept");
}

TEST_F(MaintenanceWindowsTest, ReminderDialogReadsDefaultsAndWritesTheFourKeys) {
  const LoginSettings settings(home.path() + "login.ini");
  TfrmRemaind fresh(nullptr, "alice", settings);
  EXPECT_EQ(fresh.windowTitle(), "提醒设置");
  // A fresh settings file gives both boxes unchecked with the defaults 100 and 1.
  EXPECT_FALSE(w<QCheckBox>(fresh, "CheckBox1")->isChecked());
  EXPECT_FALSE(w<QCheckBox>(fresh, "CheckBox2")->isChecked());
  EXPECT_EQ(w<QLineEdit>(fresh, "Edit1")->text(), "100");
  EXPECT_EQ(w<QLineEdit>(fresh, "Edit2")->text(), "1");
  EXPECT_TRUE(w<QGroupBox>(fresh, "GroupBox1")->isHidden());
  EXPECT_EQ(w<QGroupBox>(fresh, "GroupBox2")->title(), "生日提醒");

  w<QCheckBox>(fresh, "CheckBox2")->setChecked(true);
  w<QLineEdit>(fresh, "Edit2")->setText("3");
  // OK writes all four keys, including the untouched account reminder at its defaults.
  w<QPushButton>(fresh, "Button1")->click();
  EXPECT_EQ(fresh.result(), QDialog::Accepted);
  auto stored = LoginSettings(settings).readReminders("alice", ReminderReader::ReminderDialog);
  EXPECT_EQ(stored.isBirthdayRemaind, "是");
  EXPECT_EQ(stored.daysBirthdayRemaind, "3");
  EXPECT_EQ(stored.isAccoutRemaind, "否");
  EXPECT_EQ(stored.daysAccoutRemaind, "100");

  // The account name in capitals finds the same stored values, so the lookup ignores letter case.
  TfrmRemaind again(nullptr, "ALICE", settings);
  EXPECT_TRUE(w<QCheckBox>(again, "CheckBox2")->isChecked());
  w<QCheckBox>(again, "CheckBox2")->setChecked(false);
  w<QPushButton>(again, "Button1")->click();
  // Unchecking and saving again replaces the stored value.
  EXPECT_EQ(LoginSettings(settings).readReminders("alice", ReminderReader::ReminderDialog).isBirthdayRemaind,
            "否");
}

// A value code page 936 cannot hold is refused before any key is written.
TEST_F(MaintenanceWindowsTest, ReminderDialogWritesNothingItCannotStore) {
  const LoginSettings settings(home.path() + "login.ini");
  TfrmRemaind form(nullptr, "alice", settings);
  w<QCheckBox>(form, "CheckBox2")->setChecked(true);
  w<QLineEdit>(form, "Edit2")->setText("3😀");
  w<QPushButton>(form, "Button1")->click();
  // The dialog stays open, the message names the offending character, and login.ini is never
  // created.
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_NE(prompt->lastMessage().find("😀"), std::string::npos) << prompt->lastMessage();
  EXPECT_FALSE(std::filesystem::exists(home.path() + "login.ini"));
  // Button2 still closes the dialog as rejected after the refusal.
  w<QPushButton>(form, "Button2")->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

// A line break would split the setting; the operator is told in the
// program's words and nothing is written.
TEST_F(MaintenanceWindowsTest, ReminderDialogRefusesALineBreakInChinese) {
  const LoginSettings settings(home.path() + "login.ini");
  TfrmRemaind form(nullptr, "alice", settings);
  w<QLineEdit>(form, "Edit2")->setText("3\n[alice]");
  // Guards the premise: QLineEdit kept the newline, so the refusal below comes from the dialog.
  ASSERT_EQ(w<QLineEdit>(form, "Edit2")->text(), "3\n[alice]");
  w<QPushButton>(form, "Button1")->click();
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The exact text is pinned, and no settings file appears.
  EXPECT_EQ(prompt->lastMessage(), "提醒设置没有保存：设置内容不能含有换行，请写在一行内");
  EXPECT_FALSE(std::filesystem::exists(home.path() + "login.ini"));
}

class WeatherTest : public MaintenanceWindowsTest {
 protected:
  // Points the program's service address at a fresh fake server and stores the login name and
  // password that every request must carry as fields.
  void SetUp() override {
    MaintenanceWindowsTest::SetUp();
    svc.start();
    SetGServiceAddress(svc.baseAddress());
    SetGSetting("LoginName", "alice");
    SetGSetting("LoginPass", "pw");
  }
  void TearDown() override {
    // The fake server stops before the base class clears shared state.
    svc.stop();
    MaintenanceWindowsTest::TearDown();
  }
  test::FakeService svc;
  // An in-memory clipboard keeps the paste test off the system clipboard.
  std::shared_ptr<Clipboard> clipboard = Clipboard::memory();
};

TEST_F(WeatherTest, TypedAndPastedNumbers) {
  TTWeatherReport form(nullptr, clipboard);
  auto* editphone = w<QLineEdit>(form, "editphone");
  EXPECT_EQ(form.windowTitle(), "天气预报订阅");
  // Ten digits are left in the edit; eleven digits, after trimming the leading space, move into
  // the list and clear the edit.
  editphone->setText("1380013800");  // ten digits: not judged yet
  editphone->setText(" 13800138000");
  EXPECT_EQ(form.numbers(), StringList{"13800138000"});
  EXPECT_TRUE(editphone->text().isEmpty());
  // The same number again clears the edit but adds no second entry.
  editphone->setText("13800138000");
  EXPECT_EQ(form.numbers(), StringList{"13800138000"});
  EXPECT_TRUE(editphone->text().isEmpty());
  // Eleven characters that are not all digits are reported and left in place for correction.
  editphone->setText("1380013800x");
  EXPECT_EQ(prompt->lastMessage(), "不是有效号码");
  EXPECT_EQ(editphone->text(), "1380013800x");

  clipboard->setText("13911112222,13933334444 13955556666");
  // The paste action splits the clipboard on commas and spaces into three numbers.
  form.popphone()->findChild<QAction*>("N26")->trigger();
  EXPECT_EQ(form.numbers(), (StringList{"13911112222", "13933334444", "13955556666"}));
  w<QListWidget>(form, "ListBox1")->item(1)->setSelected(true);
  // N5 removes only the selected second entry; N6 then clears the list.
  form.popphone()->findChild<QAction*>("N5")->trigger();
  EXPECT_EQ(form.numbers(), (StringList{"13911112222", "13955556666"}));
  form.popphone()->findChild<QAction*>("N6")->trigger();
  EXPECT_TRUE(form.numbers().empty());
}

TEST_F(WeatherTest, SampleFollowsThePosition) {
  TTWeatherReport form(nullptr, clipboard);
  w<QPushButton>(form, "Button3")->click();
  EXPECT_EQ(w<QPlainTextEdit>(form, "Memo1")->toPlainText(), "温馨提示:今天夜里到明天,晴转小雨，东南风3-4级");
  // The second position moves the hint from before the forecast to after it, joined by a hyphen.
  w<QRadioButton>(form, "RadioButton2")->setChecked(true);
  w<QPushButton>(form, "Button3")->click();
  EXPECT_EQ(w<QPlainTextEdit>(form, "Memo1")->toPlainText(), "今天夜里到明天,晴转小雨，东南风3-4级-温馨提示");
}

TEST_F(WeatherTest, SubscribeSendsTheFieldsAndShowsTheOutcome) {
  TTWeatherReport form(nullptr, clipboard);
  form.show();
  auto* subscribe = w<QPushButton>(form, "Button1");
  // The phone is checked before the days, and neither refusal sends a request.
  subscribe->click();
  EXPECT_EQ(prompt->lastMessage(), "订阅号码不能为空!");
  w<QLineEdit>(form, "editphone")->setText("13800138000");
  w<QLineEdit>(form, "editdays")->clear();
  subscribe->click();
  EXPECT_EQ(prompt->lastMessage(), "天数不能为空!");
  EXPECT_EQ(svc.requestCount("orderweather.aspx"), 0u);

  w<QLineEdit>(form, "editdays")->setText("30");
  w<QRadioButton>(form, "RadioButton2")->setChecked(true);
  // The fields go in a fixed order, and the second radio button selects the showstyle value
  // expected below.
  svc.reply("orderweather.aspx", StringList{"errcode=0", "codetext=ok"});
  subscribe->click();
  EXPECT_EQ(prompt->lastMessage(), "订阅成功!");
  const auto sent = svc.requests("orderweather.aspx").at(0).fields;
  EXPECT_EQ(sent, (StringList{"account=alice", "password=pw", "city=郑州", "showcontent=温馨提示",
                              "phone=13800138000", "orderdays=30", "showstyle=尾部"}));

  // A nonzero errcode shows codetext after a fixed prefix, and the window is not closed.
  svc.reply("orderweather.aspx", StringList{"errcode=7", "codetext=余额不足"});
  subscribe->click();
  EXPECT_EQ(prompt->lastMessage(), "错误代码：余额不足");
  EXPECT_TRUE(form.isVisible());  // the window stays open
}

// A subscription the service does not answer can be cancelled from the
// progress window; the request ends at once and says so.
TEST_F(WeatherTest, ASubscriptionCanBeCancelledWhileItWaits) {
  TTWeatherReport form(nullptr, clipboard);
  w<QLineEdit>(form, "editphone")->setText("13800138000");
  svc.stall("orderweather.aspx");
  // The timer fires inside the modal loop that the click below starts; it waits for the stalled
  // request to reach the server, then presses cancel on the progress window. A failed ASSERT here
  // returns only from the lambda.
  QTimer::singleShot(50, [this] {
    ASSERT_TRUE(svc.waitForRequests("orderweather.aspx", 1, std::chrono::seconds(10)));
    auto* progress = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
    ASSERT_NE(progress, nullptr);
    progress->Button1()->click();
  });
  // Does not return until the cancelled request has ended.
  w<QPushButton>(form, "Button1")->click();
  EXPECT_EQ(prompt->lastMessage(), "错误代码：请求已取消");
  // Frees the stalled request before TearDown stops the server.
  svc.release();
}

}  // namespace
}  // namespace velqa
