// The maintenance commands in the real main window: backup and restore with
// the fake file host, repair, upgrade, the update check and the reminders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "MainWindowFixture.h"
#include "contacts/MemberFieldLabels.h"
#include "contacts/MemberListModel.h"
#include "data/LoginSettings.h"
#include "data/PublicOperate.h"
#include "fakes/FakeAccount.h"
#include "fakes/FakeMms.h"
#include "gateway/SmsSendUnit.h"
#include "gateway/mmsserves.h"
#include "maintenance/TBackAndRestoreForm.h"
#include "maintenance/TfrmRemaind.h"
#include "messages/InboxFetch.h"
#include "messages/MmsPackage.h"
#include "messages/Mmssend.h"
#include "messages/TMMs.h"
#include "messages/TReceiveListForm.h"
#include "platform/Clock.h"
#include "sending/SendList.h"
#include "support/DatabasePeer.h"
#include "support/ScratchDir.h"

namespace velqa::test {

// Stands in for the browser: records the addresses it was asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public slots:
  // Appends the address as text, so a test can compare the pages it asked for with a QStringList;
  // SetUp routes every http address here, so no real browser opens.
  void open(const QUrl& url) { opened << url.toString(); }

 public:
  // Every address handed to open, in the order asked; stays empty when the operator declines the
  // update.
  QStringList opened;
};

namespace {

// Each test gets a file-host account for alice with password pw and an http handler pointing at
// browser_; TearDown takes both back and restores the system clock.
class MainFormMaintenanceTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    // The base setup runs first, and the account registered next lets the online backup and
    // restore upload and download as alice.
    MainWindowFixture::SetUp();
    service_.fileHostAccount("alice", "pw");
    // QDesktopServices calls the named slot of browser_ with the QUrl for any http address the
    // program opens.
    QDesktopServices::setUrlHandler("http", &browser_, "open");
  }
  void TearDown() override {
    // The handler is removed before browser_ is destroyed with the fixture, so QDesktopServices is
    // left holding no pointer to a dead object.
    QDesktopServices::unsetUrlHandler("http");
    // LocalBackupThenRestore installs a FixedClock; putting the system clock back keeps that fixed
    // time out of later tests.
    setClock(std::make_shared<SystemClock>());
    MainWindowFixture::TearDown();
  }

  // Answers the choice dialog: the local disk or the server.
  void choose(bool local) {
    // Arms an answer for the next TBackAndRestoreForm, so it must run before the command that
    // opens the dialog; each backup or restore command uses up one such answer.
    onModal<TBackAndRestoreForm>([local](TBackAndRestoreForm& form) {
      (local ? form.rbclient() : form.rbserver())->setChecked(true);
      form.Button1()->click();
    });
  }
  static std::string contacts() {
    // Reads as count and largest name, so three rows named 李四 give "3:李四" and an empty table gives
    // "0:" through ifnull; no value at all gives an empty string.
    return GMyADO().QueryValue("select count(*) || ':' || ifnull(max(name),'') from member").value_or("");
  }
  static void addContacts(int count, const std::string& name, std::int64_t group = 0) {
    // Numbers count up from 13900000000, so a count of 3 gives 13900000000 to 13900000002; group 0
    // is the root. An ASSERT here returns from this helper only, not from the test.
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(GMyADO().ExecSQL("insert into member(name,mobilephone,lb) values(?,?,?)",
                                   {name, std::to_string(13900000000LL + i), group}));
  }

  UrlRecorder browser_;
};

TEST_F(MainFormMaintenanceTest, ItsCommandsAreEnabledAndTheHiddenStayHidden) {
  // Every enabled command is checked by its object name, the menu actions first and then the tool
  // buttons.
  auto window = openAs("alice");
  for (const char* name : {"ItemBackup", "ItemRestore", "N46", "N52", "N56"})
    EXPECT_TRUE(child<QAction>(*window, name)->isEnabled()) << name;
  for (const char* name : {"RzGroup5Items1", "RzGroup5Items2", "RzGroup5Items3"})
    EXPECT_TRUE(child<QToolButton>(*window, name)->isEnabled()) << name;
  // Hidden, yet wired (a hidden action reports itself disabled; RepairAndUpgrade runs it).
  EXPECT_FALSE(child<QAction>(*window, "N40")->isVisible());
  // Hidden, yet UpdateCheckOpensTheDownloadPageAndEnds still clicks this button to run the update
  // check.
  EXPECT_TRUE(child<QToolButton>(*window, "RzGroup5Items3")->isHidden());
}

// Up and back through the window; what the restore brought back shows in the
// group tree at once, and the list of the contacts it replaced is emptied.
TEST_F(MainFormMaintenanceTest, OnlineBackupAndRestoreThroughTheWindow) {
  auto window = openAs("alice");
  window->show();
  ASSERT_TRUE(GMyADO().ExecSQL("insert into membertype(lbname,lborder,sjid) values('客户',1,0)"));
  // The group's id is read back as the largest lbid, which is the row just inserted.
  const std::int64_t group = std::stoll(*GMyADO().QueryValue("select max(lbid) from membertype"));
  addContacts(12, "张三", group);
  // The server choice with RzGroup5Items1 uploads; the hosted file is named after the account,
  // alicedata.txt for alice.
  choose(false);
  child<QToolButton>(*window, "RzGroup5Items1")->click();
  EXPECT_EQ(prompt_->lastMessage(), "上传完成");
  ASSERT_TRUE(service_.hostedFile("UserFile/alicedata.txt"));

  // The list is filled with the group's 12 rows first, so the later check proves the restore
  // empties it.
  window->LoadData(GroupMembersClause(), {group});
  ASSERT_EQ(window->memberRows().rowCount(), 12);
  ASSERT_TRUE(GMyADO().ExecSQL("delete from member"));
  ASSERT_TRUE(GMyADO().ExecSQL("delete from membertype"));
  choose(false);
  // The online restore asks before overwriting; that question is the second-to-last box and the
  // done message the last.
  prompt_->nextAnswer(PromptService::Answer::Yes);
  trigger(*window, "ItemRestore");
  const auto shown = prompt_->shown();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2].text, "是否马上下载?下载后将覆盖现有资料");
  EXPECT_EQ(shown[shown.size() - 2].caption, "下载号码资料");
  EXPECT_EQ(prompt_->lastMessage(), "下载完成!");
  EXPECT_EQ(contacts(), "12:张三");
  EXPECT_EQ(window->memberRows().rowCount(), 0);
  const QAbstractItemModel* tree = child<QTreeView>(*window, "vstreemember")->model();
  const QModelIndex root = tree->index(0, 0);
  ASSERT_EQ(tree->rowCount(root), 1);
  // The rebuilt tree shows the group with its contact count in brackets, 12 here.
  EXPECT_EQ(tree->index(0, 0, root).data().toString(), "客户[12]");
  EXPECT_TRUE(std::filesystem::exists(appPath() + "DataBase/tempdata/alice.mdb"));
}

TEST_F(MainFormMaintenanceTest, LocalBackupThenRestore) {
  // The clock is fixed at 2010-07-01 08:05:09, the same instant the target's name spells as
  // yyyymmddhhmmss.
  setClock(std::make_shared<FixedClock>(localTime(2010, 7, 1, 8, 5, 9)));
  auto window = openAs("alice");
  addContacts(3, "李四");
  const std::string target = appPath() + "20100701080509.dbk";
  choose(true);
  // nextFile answers the save-file chooser the backup opens.
  prompt_->nextFile(target);
  trigger(*window, "ItemBackup");
  EXPECT_EQ(prompt_->lastMessage(), "备份成功");
  const auto shown = prompt_->shown();
  // The chooser's entry records its file filter as its text, which is checked below.
  const auto chooser = std::find_if(shown.begin(), shown.end(),
                                    [](const auto& s) { return s.kind == ScriptedPrompt::Kind::SaveFile; });
  ASSERT_NE(chooser, shown.end());
  EXPECT_EQ(chooser->text, "备份文件 (*.dbk)");

  choose(true);
  prompt_->nextFile(target);
  // A second backup to the same path is refused, with the path in the message, rather than
  // overwriting the file.
  trigger(*window, "ItemBackup");
  EXPECT_EQ(prompt_->lastMessage(), "备份失败：文件已存在：" + target);

  // Deleting the contacts first makes "3:李四" after the restore come from the backup alone.
  ASSERT_TRUE(GMyADO().ExecSQL("delete from member"));
  choose(true);
  prompt_->nextFile(target);
  child<QToolButton>(*window, "RzGroup5Items2")->click();
  EXPECT_EQ(prompt_->lastMessage(), "还原成功!");
  EXPECT_EQ(contacts(), "3:李四");
}

// A running send writes its records into the database: restoring or
// repairing under it is refused before anything is asked.
TEST_F(MainFormMaintenanceTest, NoRestoreOrRepairWhileASendRuns) {
  auto window = openAs("alice");
  addContacts(2, "王五");
  TSmsSend& sms = *window->smsSend();
  sms.SendMode = SendModeMass;
  sms.AddNumber("13800000000");
  sms.GetList(ListSettings)->setValue("发送内容", "通知");
  // The send's request is held for three seconds, so the send is still running when the restore
  // and repair commands are tried.
  service_.stall("smssend.aspx", std::chrono::seconds(3));
  std::thread job([&sms] { sms.Send(); });
  // Waiting for the request to arrive makes sure the send has started before either command is
  // clicked.
  ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 1, std::chrono::seconds(10)));

  child<QToolButton>(*window, "RzGroup5Items2")->click();
  EXPECT_EQ(prompt_->lastMessage(), "正在发送短信，请等待发送结束后再还原数据。");
  trigger(*window, "N40");
  EXPECT_EQ(prompt_->lastMessage(), "正在发送短信，请等待发送结束后再修复数据库。");
  service_.release();
  // Joined before the window goes out of scope, since the thread uses its TSmsSend by reference.
  job.join();
  // Just the two refusals: neither command asked anything before refusing, and the send added no
  // box.
  EXPECT_EQ(prompt_->messages().size(), 2u);
  EXPECT_EQ(contacts(), "2:王五");
}

// Another copy of the program has the account open and writes its records:
// the restore through the window is told once why it cannot run, and the
// window's own connection is back and sees every row of both.
TEST_F(MainFormMaintenanceTest, ARestoreIsRefusedWhileAnotherCopyHasTheAccountOpen) {
  auto window = openAs("alice");
  addContacts(3, "吴九");
  const std::string backup = appPath() + "before.dbk";
  choose(true);
  prompt_->nextFile(backup);
  trigger(*window, "ItemBackup");
  ASSERT_EQ(prompt_->lastMessage(), "备份成功");

  // A second connection to alice's database, driven by text commands that answer "ok" when they
  // succeed.
  DatabasePeer other;
  ASSERT_EQ(other.ask("open " + databasePath("alice")), "ok");
  ASSERT_EQ(other.ask("exec insert into send(sendphone) values('13700000001')"), "ok");
  const std::size_t before = prompt_->messages().size();
  choose(true);
  prompt_->nextFile(backup);
  trigger(*window, "ItemRestore");
  // Exactly one new box: the refusal, with no question asked before it.
  EXPECT_EQ(prompt_->messages().size(), before + 1);
  EXPECT_EQ(prompt_->lastMessage(),
            "还原失败，现有资料没有改变：账户数据库正被另一个程序或窗口使用。请关闭其他正在使用此账户的程序后"
            "再还原数据。");
  // The other copy can still write after the refused restore, and the window's own connection
  // counts both rows.
  ASSERT_EQ(other.ask("exec insert into send(sendphone) values('13700000002')"), "ok");
  EXPECT_EQ(GMyADO().QueryValue("select count(*) from send"), "2");
  EXPECT_EQ(contacts(), "3:吴九");
}

// What the program itself did last holds nothing of the file once it is
// done: a restore right after a send, an MMS send or an inbox fetch has the
// file alone, and brings the backup back.
TEST_F(MainFormMaintenanceTest, ARestoreAfterASendAnMmsOrAnInboxFetchRestores) {
  // Points the MMS endpoint variable at the fake service and clears the current MMS on entry and
  // exit, so a message composed here is not carried into other tests.
  struct MmsService {
    explicit MmsService(FakeService& service) {
      setenv(mmsserves::EndpointVariable, service.url(kMmsPage).c_str(), 1);
      serveMms(service);
      CurrentMms() = TMMs{};
    }
    ~MmsService() {
      CurrentMms() = TMMs{};
      unsetenv(mmsserves::EndpointVariable);
    }
  } mms(service_);
  // One inbox message waits on the service, so the inbox fetch case writes one row to the receive
  // table.
  service_.account("alice", "pw").deliver({"13600000001", "收到", "2026-12-14 10:00:00"});
  auto window = openAs("alice");
  addContacts(3, "郑十");
  const std::string backup = appPath() + "day.dbk";
  choose(true);
  prompt_->nextFile(backup);
  trigger(*window, "ItemBackup");
  ASSERT_EQ(prompt_->lastMessage(), "备份成功");
  const auto restore = [&] {
    choose(true);
    prompt_->nextFile(backup);
    trigger(*window, "ItemRestore");
  };
  // A first restore proves the backup restores before any work has touched the file.
  restore();
  ASSERT_EQ(prompt_->lastMessage(), "还原成功!");

  // N26 takes the clipboard's numbers into the send list; one line gives one entry.
  clipboard_->setText("13800000001\r\n");
  trigger(*window, "N26");
  ASSERT_EQ(window->sendList().count(), 1u);
  const auto waitForMessage = [&](std::size_t before) {
    // Waits up to 20 seconds for the number of shown messages to grow past the count taken before
    // the fetch.
    return QTest::qWaitFor([&] { return prompt_->messages().size() > before; }, 20000);
  };
  struct Case {
    const char* name;
    std::function<void()> work;
    const char* table;
  };
  // Each case writes exactly one row into its table; the restore after it must succeed and leave
  // that table empty again.
  const Case cases[] = {
      {"an SMS send",
       [&] {
         memo(*window)->setPlainText("通知");
         prompt_->nextAnswer(PromptService::Answer::Yes);
         auto* button = child<QPushButton>(*window, "btSend");
         button->click();
         // The send button is enabled again once the send has finished.
         ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 20000));
         EXPECT_EQ(prompt_->lastMessage(), "发送完成!");
       },
       "send"},
      {"an MMS send",
       [&] {
         onModal<Tformmmssend>([&](Tformmmssend& composer) {
           child<QLineEdit>(composer, "editsubject")->setText("周末特价");
           child<QPlainTextEdit>(composer, "mmsmemo")->setPlainText("欢迎光临");
           child<QPushButton>(composer, "createmmsbtn")->click();
           EXPECT_EQ(prompt_->lastMessage(), "生成成功!");
           prompt_->nextAnswer(PromptService::Answer::Yes);
           child<QPushButton>(composer, "Button10")->click();
           // The composer reports sending() while its send runs; waiting for false lets the done
           // message be checked.
           EXPECT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, 20000));
           EXPECT_EQ(prompt_->lastMessage(), "发送完成");
           child<QPushButton>(composer, "closebtn")->click();
         });
         child<QToolButton>(*window, "RzGroup3Items3")->click();
       },
       "mmssend"},
      {"an inbox fetch",
       [&] {
         onModal<TReceiveListForm>([&](TReceiveListForm& inbox) {
           const std::size_t before = prompt_->messages().size();
           inbox.Button2()->click();
           EXPECT_TRUE(waitForMessage(before));
           EXPECT_EQ(prompt_->lastMessage(), InboxFetch::DoneMessage);
           inbox.reject();
         });
         child<QToolButton>(*window, "RzGroup3Items1")->click();
       },
       "receive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.work();
    const std::string count = "select count(*) from " + std::string(c.table);
    ASSERT_EQ(GMyADO().QueryValue(count), "1");
    restore();
    EXPECT_EQ(prompt_->lastMessage(), "还原成功!");
    EXPECT_EQ(GMyADO().QueryValue(count), "0");
    EXPECT_EQ(contacts(), "3:郑十");
  }
}

// The restored or repaired database is the same account: the contact list
// keeps the columns the operator chose (login.ini), at their widths, instead
// of falling back to the two default ones until the next login.
TEST_F(MainFormMaintenanceTest, TheChosenColumnsStayAfterARestoreOrARepair) {
  ini().writeString("alice", "显示属性", "姓名,手机号码,邮箱,备注");
  auto window = openAs("alice");
  addContacts(2, "孙七");
  const std::string backup = appPath() + "columns.dbk";
  choose(true);
  prompt_->nextFile(backup);
  trigger(*window, "ItemBackup");
  ASSERT_EQ(prompt_->lastMessage(), "备份成功");
  choose(false);
  child<QToolButton>(*window, "RzGroup5Items1")->click();
  ASSERT_EQ(prompt_->lastMessage(), "上传完成");

  const QStringList chosen{"姓名", "手机号码", "邮箱", "备注"};
  // Reads the column captions straight from the list's model, so a fallback to the default columns
  // would show here.
  const auto shown = [&] {
    QStringList out;
    const MemberListModel& rows = window->memberRows();
    for (int c = 0; c < rows.columnCount(); ++c) out << rows.headerData(c, Qt::Horizontal).toString();
    return out;
  };
  auto* list = child<QTableView>(*window, "listMember");
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* done;
  };
  const Case cases[] = {
      {"local restore",
       [&] {
         choose(true);
         prompt_->nextFile(backup);
         trigger(*window, "ItemRestore");
       },
       "还原成功!"},
      {"online restore",
       [&] {
         choose(false);
         prompt_->nextAnswer(PromptService::Answer::Yes);
         trigger(*window, "ItemRestore");
       },
       "下载完成!"},
      {"repair", [&] { trigger(*window, "N40"); }, "修复完成!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(shown(), chosen);
    c.run();
    EXPECT_EQ(prompt_->lastMessage(), c.done);
    EXPECT_EQ(shown(), chosen);
    // Every chosen column from the second on is 100 pixels wide; the first is wider because it
    // also holds the tick box.
    for (int column = 1; column < chosen.size(); ++column) EXPECT_EQ(list->columnWidth(column), 100);
    EXPECT_GT(list->columnWidth(0), 100);  // and the tick box
    EXPECT_EQ(contacts(), "2:孙七");
  }
}

// Under umask 000 what the program makes is still its operator's alone: the
// program folder it creates and every folder in it 0700, the seeded files,
// the databases, login.ini and every other file 0600; the online backup and
// restore leave none of their working files (copies of the account's data).
TEST_F(MainFormMaintenanceTest, UnderUmaskZeroEverythingMadeIsTheOperatorsAlone) {
  struct UmaskZero {
    // umask(0) takes effect on construction and the old mask comes back when the test's scope
    // ends, even when an ASSERT returns early.
    mode_t old = ::umask(0);
    ~UmaskZero() { ::umask(old); }
  } zero;
  const std::string made = home_ + "/made";
  const std::string home = made + "/velqa/";
  // The home folder does not exist yet; resetting the app path makes the program create it under
  // this umask, and VELQA_HOME is where it is looked up.
  setenv("VELQA_HOME", home.c_str(), 1);
  resetAppPath();
  ASSERT_EQ(appPath(), home);  // the first start creates it and seeds it
  ini().writeString("ServiceAddress", "address", service_.baseAddress());
  auto window = openAs("alice");
  addContacts(3, "周八");
  // Both MMS folder lookups are called so that their folders exist for the permission walk below,
  // which expects workmms and tempmms.
  MmsPackage::PackageDir();
  MmsPackage::PartsDir();
  choose(false);
  child<QToolButton>(*window, "RzGroup5Items1")->click();
  EXPECT_EQ(prompt_->lastMessage(), "上传完成");
  choose(false);
  prompt_->nextAnswer(PromptService::Answer::Yes);
  trigger(*window, "ItemRestore");
  EXPECT_EQ(prompt_->lastMessage(), "下载完成!");
  choose(true);
  prompt_->nextFile(home + "copy.dbk");
  trigger(*window, "ItemBackup");
  EXPECT_EQ(prompt_->lastMessage(), "备份成功");
  prompt_->nextFile(home + "contacts.xlsx");
  // N24 writes the contacts to the file chosen through nextFile, which is contacts.xlsx.
  trigger(*window, "N24");
  trigger(*window, "N40");
  EXPECT_EQ(prompt_->lastMessage(), "修复完成!");
  // A served softversion of 1 leaves the update check with nothing newer, so no page is opened.
  service_.reply("update.txt", FakeReply::raw("[update]\r\nsoftversion=1\r\n"));
  trigger(*window, "N46");
  EXPECT_EQ(prompt_->lastMessage(), "当前版本已经是最新版本");

  std::vector<std::string> wide;
  std::set<std::string> names;
  const auto look = [&](const std::filesystem::path& path) {
    // A mismatch is kept as path and three octal digits, so a file with mode 0644 is listed as "…
    // 644".
    const unsigned mode = fileMode(path.string());
    const unsigned wanted = std::filesystem::is_directory(path) ? 0700u : 0600u;
    if (mode != wanted)
      wide.push_back(path.string() + " " + std::to_string(mode >> 6) + std::to_string(mode >> 3 & 7) +
                     std::to_string(mode & 7));
  };
  look(made);
  // The recursive walk does not visit made itself, which is why it is looked at separately first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(made)) {
    look(entry.path());
    names.insert(std::filesystem::relative(entry.path(), home).string());
  }
  EXPECT_EQ(wide, std::vector<std::string>{});
  for (const char* expected :
       {"DataBase/smsdata.mdb", "pop.bmp", "DataBase/alice.mdb", "login.ini", "workmms", "tempmms",
        "DataBase/tempdata/alice.mdb", "copy.dbk", "contacts.xlsx", "data2010.mdb", "update.ini"})
    EXPECT_EQ(names.count(expected), 1u) << expected;
  // These are the online backup's and restore's working copies of the account's data; none may
  // stay behind.
  for (const char* working : {"alicedata.txt", "alice.txt", "alice.mdb"})
    EXPECT_EQ(names.count(working), 0u) << working;
}

TEST_F(MainFormMaintenanceTest, RepairAndUpgrade) {
  auto window = openAs("alice");
  addContacts(4, "赵六");
  trigger(*window, "N40");
  EXPECT_EQ(prompt_->lastMessage(), "修复完成!");
  EXPECT_EQ(contacts(), "4:赵六");
  // The upgrade recreates mmstemp after it is dropped, and the recreated table is empty.
  ASSERT_TRUE(GMyADO().ExecSQL("drop table mmstemp"));
  trigger(*window, "N56");
  EXPECT_EQ(prompt_->lastMessage(), "升级完成!");
  EXPECT_EQ(GMyADO().QueryValue("select count(*) from mmstemp"), "0");
}

TEST_F(MainFormMaintenanceTest, UpdateCheckOpensTheDownloadPageAndEnds) {
  auto window = openAs("alice");
  service_.reply("update.txt", FakeReply::raw("[update]\r\nsoftversion=1\r\n"));
  trigger(*window, "N46");
  EXPECT_EQ(prompt_->lastMessage(), "当前版本已经是最新版本");

  // Version 10 is newer: the question names the publish date, and answering No neither opens a
  // page nor ends the program.
  service_.reply("update.txt", FakeReply::raw("[update]\r\nsoftversion=10\r\npublicdate=2011-03-04\r\n"));
  prompt_->nextAnswer(PromptService::Answer::No);
  trigger(*window, "N46");
  EXPECT_EQ(prompt_->lastMessage(), "发现新版本软件，发布日期2011-03-04,更新软件将会先关掉本软件是否继续?");
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(browser_.opened.isEmpty());

  // Yes opens the download page and ends the program once; the three requests are one for each
  // check so far.
  prompt_->nextAnswer(PromptService::Answer::Yes);
  child<QToolButton>(*window, "RzGroup5Items3")->click();
  EXPECT_EQ(browser_.opened, QStringList{QString::fromStdString(service_.url("update/download.aspx"))});
  EXPECT_EQ(terminated_, 1);
  EXPECT_EQ(service_.requestCount("update.txt"), 3u);

  // A 404 from the service gives the failed-download message.
  service_.reply("update.txt", FakeReply::withStatus(404));
  trigger(*window, "N46");
  EXPECT_EQ(prompt_->lastMessage(), "下载更新文件不成功!");
}

TEST_F(MainFormMaintenanceTest, ReminderSettingsAreWrittenForTheAccount) {
  auto window = openAs("alice");
  onModal<TfrmRemaind>([](TfrmRemaind& form) {
    // Ticking CheckBox2 and pressing Button1 writes the birthday reminder and a day count of 1
    // into alice's section of login.ini.
    form.findChild<QCheckBox*>("CheckBox2")->setChecked(true);
    form.findChild<QPushButton*>("Button1")->click();
  });
  trigger(*window, "N52");
  EXPECT_EQ(ini().readString("alice", "IsBirthdayRemaind"), "是");
  EXPECT_EQ(ini().readString("alice", "DaysBirthdayRemaind"), "1");
  // GSettings keeps the login's value until the next login.
  EXPECT_NE(GSetting("生日提醒"), "是");
}

}  // namespace
}  // namespace velqa::test

#include "MainFormMaintenanceTest.moc"
