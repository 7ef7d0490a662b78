// One operator's whole day in one running program, through the real windows
// against the fake service, in the order an operator chains it: each road
// holds alone, and this walks from one into the next. After every step it
// checks what every step must leave behind: each number the service accepted
// has exactly one outbox row and none was accepted twice; the list window of
// what the step wrote shows it; once the program is idle another process
// takes the account database within a second (nothing kept open would block
// a restore or a repair); the log stays small; and no box claims what did
// not happen.
//
// The test to run after any change to how the program holds the database:
//   QT_QPA_PLATFORM=offscreen ctest --preset test -R OperatorDay
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ContactWindowFixture.h"
#include "contacts/TMemberLxForm.h"
#include "contacts/TTImportForm.h"
#include "fakes/FakeAccount.h"
#include "fakes/FakeMms.h"
#include "gateway/mmsserves.h"
#include "maintenance/TBackAndRestoreForm.h"
#include "messages/InboxFetch.h"
#include "messages/Mmssend.h"
#include "messages/TMMs.h"
#include "messages/TReceiveListForm.h"
#include "messages/TTSendForm.h"
#include "messages/Tfrmmmslist.h"
#include "platform/Clock.h"
#include "sending/SendList.h"
#include "support/SqliteShell.h"
#include "support/XlsxFixture.h"

namespace velqa::test {
namespace {

constexpr int kWaitMs = 60000;
constexpr int kContacts = 10000;
constexpr int kPerGroup = 1000;
// The largest log the day may leave beside the database: the send records'
// own connection copies it back at 4000 pages (16 MB), and nothing of the day
// comes near that once copies are not held up by a reader left open.
constexpr std::uintmax_t kWalLimit = 16u << 20;
// The longest another process waits for the idle program's file.
constexpr qint64 kTakeWithinMs = 1000;

const char* const kCities[] = {"北京", "上海", "广州", "深圳", "杭州",
                               "南京", "成都", "武汉", "西安", "重庆"};

std::string number(int contact) { return std::to_string(13800000000LL + contact); }
std::string name(int contact) { return "客户" + std::to_string(contact); }
// The contacts of one city, [first, first + count).
int firstOf(int city) { return city * kPerGroup; }

class OperatorDayTest : public ContactWindowFixture {
 protected:
  void SetUp() override {
    ContactWindowFixture::SetUp();
    clock_ = std::make_shared<FixedClock>(localTime(2026, 12, 14, 9, 0, 0));
    setClock(clock_);
    setenv(mmsserves::EndpointVariable, service_.url(kMmsPage).c_str(), 1);
    CurrentMms() = TMMs{};
    service_.fileHostAccount("alice", "pw");
    inbox_ = &service_.account("alice", "pw");
    // The second call of the day's MMS is refused; every other is accepted
    // and noted, as the service would bill it.
    serveMms(service_, [this](const SubmitMmsCall& call) {
      const std::lock_guard lock(mmsMutex_);
      if (++mmsCallsSeen_ == 2) return soapFault("服务器忙");
      mmsAccepted_.push_back(call.phone);
      return soapResult("result=0");
    });
  }
  void TearDown() override {
    CurrentMms() = TMMs{};
    unsetenv(mmsserves::EndpointVariable);
    setClock(std::make_shared<SystemClock>());
    ContactWindowFixture::TearDown();
  }

  // ---- what every step is checked for --------------------------------

  // Runs one step of the day and checks everything after it; `boxes` are the
  // texts of every box the step is to show, in order, and nothing else.
  void step(const char* what, const std::function<void()>& work, const std::vector<std::string>& boxes) {
    SCOPED_TRACE(what);
    const std::size_t shownBefore = prompt_->messages().size();
    QElapsedTimer timer;
    timer.start();
    work();
    const qint64 took = timer.elapsed();
    if (HasFatalFailure()) return;
    const auto shown = prompt_->messages();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end()),
              boxes);
    checkOutbox();
    checkMms();
    // Before the second process: the last connection to close copies the
    // log back and removes it.
    const std::uintmax_t wal = walSize();
    const qint64 take = checkIdle();
    largestWal_ = std::max(largestWal_, wal);
    EXPECT_LE(wal, kWalLimit);
    std::ostringstream line;
    line << what << ": " << took << " ms, -wal " << wal << " bytes, taken alone after " << take << " ms";
    figures_.push_back(line.str());
  }

  // Each number the service accepted has exactly one outbox row of its send
  // (the rows a restore brought back, or took away, as the backup had them)
  // and none was accepted twice.
  void checkOutbox() {
    std::map<std::string, int> accepted;
    for (const auto& request : service_.requests("smssend.aspx"))
      for (const auto& phone : split(request.fields.value("phone"))) ++accepted[phone];
    for (const auto& [phone, times] : accepted) ASSERT_EQ(times, 1) << phone << " accepted twice";
    EXPECT_EQ(accepted.size(), sentSms_);
    std::vector<std::string> rows;
    GMyADO().ForEachRecord("select sendphone, sendtime, sendcontent from send",
                           [&](const auto&, const auto& v) {
                             rows.push_back(*v[0] + "|" + *v[1] + "|" + *v[2]);
                             return false;
                           });
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected(outbox_.begin(), outbox_.end());
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_TRUE(rows == expected) << "the outbox differs from what the service accepted";
    for (const auto& row : rows)
      EXPECT_EQ(accepted.count(row.substr(0, row.find('|'))), 1u) << row << " was never accepted";
  }

  // The same for the MMS: one row of mmssend per accepted call, none for the
  // refused one, no number in two accepted calls.
  void checkMms() {
    std::vector<std::string> calls;
    {
      const std::lock_guard lock(mmsMutex_);
      calls = mmsAccepted_;
    }
    std::map<std::string, int> accepted;
    for (const auto& call : calls)
      for (const auto& phone : split(call)) ++accepted[phone];
    for (const auto& [phone, times] : accepted) ASSERT_EQ(times, 1) << phone << " accepted twice";
    std::vector<std::string> rows;
    GMyADO().ForEachRecord("select phone, phonenum from mmssend", [&](const auto&, const auto& v) {
      rows.push_back(*v[0] + "|" + *v[1]);
      return false;
    });
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> expected(mmsRows_.begin(), mmsRows_.end());
    EXPECT_TRUE(rows == expected) << rows.size() << " rows in mmssend, " << expected.size() << " expected";
  }

  // Once the program is idle: another process writes while the window's
  // connection is open, and holds the file alone once that one is closed, as
  // a restore or a repair closes it, each within its busy timeout of a
  // second (a lock it does not get by then fails the statement). Any other
  // connection the program kept open would hold it off. How long the second
  // took comes back, as a figure.
  qint64 checkIdle() {
    const std::string database = databasePath("alice");
    {
      SqliteShell other(database);
      other.run(".timeout " + std::to_string(kTakeWithinMs));
      EXPECT_EQ(other.run("BEGIN EXCLUSIVE; COMMIT;"), "");
    }
    const TMyADO::Closed closed(GMyADO());
    SqliteShell other(database);
    other.run(".timeout " + std::to_string(kTakeWithinMs));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(other.run("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), "exclusive");
    return timer.elapsed();
  }

  std::uintmax_t walSize() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(databasePath("alice") + "-wal", ec);
    return ec ? 0 : size;
  }

  static std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
      if (!item.empty()) out.push_back(item);
    return out;
  }

  // ---- the operator's hands ------------------------------------------

  std::string now() const { return formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"); }
  void at(int hour, int minute) { clock_->set(localTime(2026, 12, 14, hour, minute, 0)); }

  // The send list emptied, then the contacts [first, first + count) pasted.
  void pasteNumbers(int first, int count) {
    trigger(*window_, "N6");
    std::string pasted;
    for (int i = first; i < first + count; ++i) pasted += number(i) + "\r\n";
    clipboard_->setText(pasted);
    trigger(*window_, "N26");
    ASSERT_EQ(window_->sendList().count(), static_cast<std::size_t>(count));
  }

  // 发送 with the question answered Yes, until the button is back; the rows
  // the service is to accept are noted with the send's time.
  void sendSms(const std::function<std::string(int)>& textOf, int first, int count) {
    const std::string time = now();
    for (int i = first; i < first + count; ++i) outbox_.insert(number(i) + "|" + time + "|" + textOf(i));
    sentSms_ += static_cast<std::size_t>(count);
    prompt_->nextAnswer(PromptService::Answer::Yes);
    auto* button = child<QPushButton>(*window_, "btSend");
    button->click();
    ASSERT_FALSE(button->isEnabled()) << prompt_->lastMessage();
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs));
  }

  // The outbox window lists today's rows: the rows the day wrote, newest first.
  void outboxShows(std::size_t rows) {
    bool opened = false;
    onModal<TTSendForm>([&](TTSendForm& outbox) {
      opened = true;
      EXPECT_EQ(static_cast<std::size_t>(outbox.rows().rowCount()), rows);
      outbox.reject();
    });
    child<QToolButton>(*window_, "RzGroup3Items0")->click();
    EXPECT_TRUE(opened);
  }

  void choose(bool local) {
    onModal<TBackAndRestoreForm>([local](TBackAndRestoreForm& form) {
      (local ? form.rbclient() : form.rbserver())->setChecked(true);
      form.Button1()->click();
    });
  }
  void backupTo(const std::string& file) {
    choose(true);
    prompt_->nextFile(file);
    trigger(*window_, "ItemBackup");
    backedUp_ = outbox_;
    backedUpMms_ = mmsRows_;
  }
  // What a restore brings back is what the backup held.
  void restoreFrom(const std::string& file) {
    choose(true);
    prompt_->nextFile(file);
    trigger(*window_, "ItemRestore");
    outbox_ = backedUp_;
    mmsRows_ = backedUpMms_;
  }

  void inComposer(const std::function<void(Tformmmssend&)>& work) {
    bool opened = false;
    onModal<Tformmmssend>([&](Tformmmssend& composer) {
      opened = true;
      work(composer);
      child<QPushButton>(composer, "closebtn")->click();
    });
    child<QToolButton>(*window_, "RzGroup3Items3")->click();
    EXPECT_TRUE(opened);
  }
  void sendMms(Tformmmssend& composer) {
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(composer, "Button10")->click();
    ASSERT_TRUE(composer.sending()) << prompt_->lastMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, kWaitMs));
  }

  std::shared_ptr<FixedClock> clock_;
  FakeAccount* inbox_ = nullptr;
  std::mutex mmsMutex_;
  int mmsCallsSeen_ = 0;
  std::vector<std::string> mmsAccepted_;  // the numbers of each accepted call
  std::size_t sentSms_ = 0;               // numbers the service was sent, each once
  std::multiset<std::string> outbox_;     // phone|sendtime|text, as the outbox is to hold them
  std::multiset<std::string> mmsRows_;    // phone|phonenum of each mmssend row
  std::multiset<std::string> backedUp_, backedUpMms_;
  std::uintmax_t largestWal_ = 0;
  std::vector<std::string> figures_;
};

TEST_F(OperatorDayTest, AnOperatorsWholeDayInOneRunOfTheProgram) {
  QElapsedTimer day;
  day.start();
  const std::string backup = appPath() + "day.dbk";

  step("log in",
       [&] {
         window_ = openAs("alice");
         window_->show();
         ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
       },
       {});

  const std::string workbook = appPath() + "contacts.xlsx";
  {
    std::string sheet;
    for (int i = 0; i < kContacts; ++i) {
      const std::string r = std::to_string(i + 1);
      sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + number(i) + "</v></c><c r=\"B" + r +
               "\" t=\"inlineStr\"><is><t>" + name(i) + "</t></is></c><c r=\"C" + r +
               "\" t=\"inlineStr\"><is><t>" + kCities[i / kPerGroup] + "</t></is></c></row>";
    }
    writeXlsx(workbook, xlsxParts(sheet));
  }
  step("import 10,000 contacts from an .xlsx into a tree of groups",
       [&] {
         clickGroup("所有分组");
         onModal<TMemberLxForm>([](TMemberLxForm& dialog) {
           dialog.editLb()->setText("客户");
           dialog.Button1()->click();
         });
         trigger(*window_, "N11");
         clickGroup("客户");
         onModal<TTImportForm>([&](TTImportForm& wizard) {
           wizard.button("Button1")->click();
           wizard.editfilename()->setText(QString::fromStdString(workbook));
           wizard.button("Button3")->click();
           ASSERT_EQ(wizard.PageControl1()->currentIndex(), 2) << prompt_->lastMessage();
           wizard.setColumnFor("手机号码", "F1");
           wizard.setColumnFor("姓名", "F2");
           wizard.setColumnFor("组名", "F3");
           wizard.button("Button7")->click();
           ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.PageControl1()->currentIndex() == 3; }, kWaitMs));
           wizard.button("btnfinish")->click();
         });
         trigger(*window_, "N29");
         QString tree = "所有分组\n  客户[]\n";
         for (const char* city : kCities) tree += QString("    %1[%2]\n").arg(city).arg(kPerGroup);
         EXPECT_EQ(drawn(), tree);
         EXPECT_EQ(GMyADO().QueryValue("select count(*) from member"), std::to_string(kContacts));
       },
       {"添加成功", "导入成功"});

  step("an SMS to the 1,000 contacts of one group",
       [&] {
         at(10, 0);
         clickGroup("北京");
         ASSERT_EQ(rows().rowCount(), kPerGroup);
         trigger(*window_, "N14");
         trigger(*window_, "N10");
         ASSERT_EQ(window_->sendList().count(), static_cast<std::size_t>(kPerGroup));
         memo(*window_)->setPlainText("周末特价，欢迎光临");
         sendSms([](int) { return "周末特价，欢迎光临"; }, firstOf(0), kPerGroup);
         EXPECT_EQ(service_.requests("smssend.aspx").size(), 10u);
         outboxShows(outbox_.size());
       },
       {"确定要发送短信？", "发送完成!"});

  step("personalised texts to 100 of them",
       [&] {
         at(10, 30);
         pasteNumbers(firstOf(1), 100);
         memo(*window_)->setPlainText("尊敬的{姓名}，您好");
         child<QCheckBox>(*window_, "cbDynamic")->setChecked(true);
         sendSms([](int i) { return "尊敬的" + name(i) + "，您好"; }, firstOf(1), 100);
         child<QCheckBox>(*window_, "cbDynamic")->setChecked(false);
         outboxShows(outbox_.size());
       },
       {"确定要发送短信？", "发送完成!"});

  const auto mmsNumbers = [](int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += (i > from ? "," : "") + number(firstOf(2) + i);
    return out;
  };
  step("an MMS to 120 whose second call is refused",
       [&] {
         at(11, 0);
         pasteNumbers(firstOf(2), 120);
         inComposer([&](Tformmmssend& composer) {
           child<QLineEdit>(composer, "editsubject")->setText("周末特价");
           child<QPlainTextEdit>(composer, "mmsmemo")->setPlainText("欢迎光临");
           child<QPushButton>(composer, "createmmsbtn")->click();
           sendMms(composer);
         });
         mmsRows_.insert(mmsNumbers(0, 50) + "|50");
         EXPECT_EQ(mmsCalls(service_).size(), 2u);
       },
       {"生成成功!", "确定要发送短信？",
        "彩信发送失败：彩信服务报告错误：服务器忙（soap:Server）\n已发送 50 个号码，共 120 "
        "个；再次点击“发送”将从第 51 "
        "个号码继续，已发送的号码不会重复发送。"});

  step("the composer opened again and the MMS send resumed",
       [&] {
         at(11, 10);
         inComposer([&](Tformmmssend& composer) {
           child<QPushButton>(composer, "createmmsbtn")->click();
           prompt_->nextAnswer(PromptService::Answer::Yes);
           sendMms(composer);
           bool listed = false;
           onModal<Tfrmmmslist>([&](Tfrmmmslist& sent) {
             listed = true;
             EXPECT_EQ(sent.rows().rowCount(), 3);
             sent.reject();
           });
           child<QPushButton>(composer, "Button1")->click();
           EXPECT_TRUE(listed);
         });
         mmsRows_.insert(mmsNumbers(50, 100) + "|50");
         mmsRows_.insert(mmsNumbers(100, 120) + "|20");
         EXPECT_EQ(mmsCalls(service_).size(), 4u);
       },
       {"生成成功!", "确定要发送短信？",
        "该彩信上次发送到第 50 个号码时中断（共 120 个）。是否从第 51 个号码继续发送？",
        "发送完成\n本次发送了第 51-120 个号码（共 70 个）。"});

  step("an inbox fetch",
       [&] {
         at(12, 0);
         for (int i = 0; i < 5; ++i)
           inbox_->deliver({number(firstOf(0) + i), "收到，谢谢" + std::to_string(i),
                            "2026-12-14 11:5" + std::to_string(i) + ":00"});
         bool opened = false;
         onModal<TReceiveListForm>([&](TReceiveListForm& inbox) {
           opened = true;
           const std::size_t before = prompt_->messages().size();
           inbox.Button2()->click();
           EXPECT_TRUE(QTest::qWaitFor([&] { return prompt_->messages().size() > before; }, kWaitMs));
           EXPECT_TRUE(QTest::qWaitFor([&] { return inbox.Button2()->isEnabled(); }, kWaitMs));
           EXPECT_EQ(inbox.rows().rowCount(), 5);
           inbox.reject();
         });
         child<QToolButton>(*window_, "RzGroup3Items1")->click();
         EXPECT_TRUE(opened);
         EXPECT_EQ(GMyADO().QueryValue("select count(*) from receive"), "5");
       },
       {InboxFetch::DoneMessage});

  step("a local backup, then a restore of it",
       [&] {
         at(13, 0);
         backupTo(backup);
         restoreFrom(backup);
         outboxShows(outbox_.size());
       },
       {"备份成功", "还原成功!"});

  step("another SMS send, then a restore again",
       [&] {
         at(14, 0);
         pasteNumbers(firstOf(3), 200);
         memo(*window_)->setPlainText("新品上市");
         sendSms([](int) { return "新品上市"; }, firstOf(3), 200);
         outboxShows(outbox_.size());
         restoreFrom(backup);
         // The restore brought the outbox back as it was at the backup.
         outboxShows(outbox_.size());
         EXPECT_EQ(GMyADO().QueryValue("select count(*) from receive"), "5");
       },
       {"确定要发送短信？", "发送完成!", "还原成功!"});

  step("an online backup and restore",
       [&] {
         at(15, 0);
         choose(false);
         child<QToolButton>(*window_, "RzGroup5Items1")->click();
         choose(false);
         prompt_->nextAnswer(PromptService::Answer::Yes);
         trigger(*window_, "ItemRestore");
         outboxShows(outbox_.size());
       },
       {"上传完成", "是否马上下载?下载后将覆盖现有资料", "下载完成!"});

  step("a repair", [&] { trigger(*window_, "N40"); }, {"修复完成!"});

  step("a re-login",
       [&] {
         accept();
         onLoginWindow([](TFormLogin& form) { typeAndLogin(form, "alice", "pw"); });
         child<QToolButton>(*window_, "RzGroup5Items4")->click();
         EXPECT_EQ(GSetting("LoginName"), "alice");
         EXPECT_EQ(GMyADO().QueryValue("select count(*) from member"), std::to_string(kContacts));
         outboxShows(outbox_.size());
       },
       {});

  step("quit",
       [&] {
         window_->close();
         window_.reset();
       },
       {});

  std::printf(
      "[ day      ] %lld ms in all; %zu outbox rows, %zu mmssend rows, %d contacts; largest -wal %ju bytes\n",
      static_cast<long long>(day.elapsed()), outbox_.size(), mmsRows_.size(), kContacts, largestWal_);
  for (const auto& figure : figures_) std::printf("[ day      ]   %s\n", figure.c_str());
}

}  // namespace
}  // namespace velqa::test
