// Whole sends through the real main window: log in against the fake service,
// fill the send list and the text as an operator does, press 发送, and check
// what the service received, the outbox rows, the counters and the report.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MainWindowFixture.h"
#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Clock.h"
#include "sending/SendList.h"
#include "sending/SendReport.h"
#include "support/SendRows.h"
#include "support/SqliteShell.h"
#include "support/SyncCountingVfs.h"

namespace velqa::test {
namespace {

constexpr int kWaitMs = 20000;

class SendEndToEndTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    clock_ = std::make_shared<FixedClock>(localTime(2026, 12, 14, 15, 0, 0));
    setClock(clock_);
  }
  void TearDown() override {
    setClock(std::make_shared<SystemClock>());
    MainWindowFixture::TearDown();
  }

  static std::string number(int i) { return std::to_string(13800000000LL + i); }

  // Types the first number, pastes the others from the clipboard.
  void fillNumbers(TMainFrom& window, int count) {
    child<QLineEdit>(window, "editphone")->setText(QString::fromStdString(number(0)));
    std::string pasted;
    for (int i = 1; i < count; ++i) pasted += number(i) + (i % 2 ? ",\r\n" : " ");
    clipboard_->setText(pasted);
    trigger(window, "N26");
  }

  // Presses 发送 with the confirmation answered Yes and waits for the end of
  // the send (the button enabled again).
  // `during` runs while the send is under way.
  void sendAndWait(TMainFrom& window, const std::function<void()>& during = {}) {
    prompt_->nextAnswer(PromptService::Answer::Yes);
    auto* button = child<QPushButton>(window, "btSend");
    button->click();
    ASSERT_FALSE(button->isEnabled()) << prompt_->lastMessage();
    if (during) during();
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, kWaitMs));
  }

  // Starts a send of `count` numbers whose requests the service holds for a
  // while, and returns once the first request has arrived.
  void startHeldSend(TMainFrom& window, int count, std::chrono::milliseconds hold) {
    fillNumbers(window, count);
    memo(window)->setPlainText("通知");
    service_.stall("smssend.aspx", hold);
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(window, "btSend")->click();
    ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 1, std::chrono::seconds(10)));
  }

  // Contacts for some of the numbers (number index, name), the send list,
  // the text, and 动态短信 ticked.
  void preparePersonalSend(TMainFrom& window, const std::vector<std::pair<int, std::string>>& contacts,
                           int count, const QString& text) {
    TMyADO book(databasePath("alice"));
    for (const auto& [i, name] : contacts)
      ASSERT_TRUE(book.ExecSQL("insert into member(name,mobilephone,lb) values(?,?,0)", {name, number(i)}));
    fillNumbers(window, count);
    memo(window)->setPlainText(text);
    child<QCheckBox>(window, "cbDynamic")->setChecked(true);
  }

  StringList rows(const std::string& account = "alice") const {
    return test::sendRows(databasePath(account));
  }

  static QString label(TMainFrom& window, const char* name) { return child<QLabel>(window, name)->text(); }

  std::shared_ptr<FixedClock> clock_;
};

TEST_F(SendEndToEndTest, MassSendGoesInBatchesOfAHundredWithOneRowPerNumber) {
  auto window = openAs("alice");
  fillNumbers(*window, 250);
  ASSERT_EQ(label(*window, "labzs"), "250");
  memo(*window)->setPlainText("  周末特价，欢迎光临 \n");  // sent trimmed
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=第一批"}));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=第二批"}));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=第三批"}));

  sendAndWait(*window);

  const auto requests = service_.requests("smssend.aspx");
  ASSERT_EQ(requests.size(), 3u);
  const std::pair<int, int> batches[] = {{0, 100}, {100, 200}, {200, 250}};
  for (std::size_t b = 0; b < 3; ++b) {
    std::string phones;
    for (int i = batches[b].first; i < batches[b].second; ++i)
      phones += (phones.empty() ? "" : ",") + number(i);
    EXPECT_EQ(requests[b].fields, (StringList{"account=alice", "password=pw",
                                              "smstype=", "content=周末特价，欢迎光临", "phone=" + phones}))
        << "request " << b;
  }

  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  const std::string prefix = "|2026-12-14 15:00:00|周末特价，欢迎光临|";
  for (int i = 0; i < 250; ++i) {
    const char* codetext = i < 100 ? "第一批" : i < 200 ? "第二批" : "第三批";
    ASSERT_EQ(r[i], number(i) + prefix + codetext + "|1") << i;
  }

  EXPECT_EQ(label(*window, "labzs"), "250");
  EXPECT_EQ(label(*window, "labcg"), "250");
  EXPECT_EQ(label(*window, "labtextsize"), "9");
  EXPECT_EQ(label(*window, "labts"), "1条");
  EXPECT_EQ(child<QProgressBar>(*window, "ProgressBar1")->value(), 0);
  EXPECT_EQ(prompt_->lastMessage(), "发送完成!");
  const auto settings = window->smsSend()->snapshot(ListSettings);
  EXPECT_EQ(settings.value("分批数量"), "100");
  EXPECT_EQ(settings.indexOfName("短信类型"), -1);
  EXPECT_EQ(settings.indexOfName("定时时间"), -1);
}

TEST_F(SendEndToEndTest, EachSendIsJudgedOnItsOwnTotals) {
  auto window = openAs("alice");
  fillNumbers(*window, 250);
  memo(*window)->setPlainText("it's " + QString(71, 'x'));  // two messages of 60
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=成功"}));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=9", "codetext=余额不足"}));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=成功"}));

  sendAndWait(*window);

  // The report says why on a second line: the last refused request's text.
  EXPECT_EQ(prompt_->lastMessage(), "部分号码发送失败，请查看发件箱!\n余额不足");
  EXPECT_EQ(label(*window, "labcg"), "150");
  EXPECT_EQ(label(*window, "labts"), "2条");
  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  const std::string text = "it's " + std::string(71, 'x');
  EXPECT_EQ(r[99], number(99) + "|2026-12-14 15:00:00|" + text + "|成功|2");
  EXPECT_EQ(r[100], number(100) + "|2026-12-14 15:00:00|" + text + "|余额不足|2");
  EXPECT_EQ(r[199], number(199) + "|2026-12-14 15:00:00|" + text + "|余额不足|2");
  EXPECT_EQ(r[200], number(200) + "|2026-12-14 15:00:00|" + text + "|成功|2");

  // The next send starts from zero; a service that cannot be reached fails
  // every number, each with the client's own reply text.
  trigger(*window, "N6");
  fillNumbers(*window, 3);
  clock_->advance(std::chrono::seconds(90));
  window->smsSend()->setServiceAddress(FakeService::refusedAddress());
  sendAndWait(*window);
  const std::string report = prompt_->lastMessage();
  EXPECT_EQ(report.rfind("发送失败!\n", 0), 0u) << report;
  EXPECT_NE(report.find("Couldn't connect to server"), std::string::npos) << report;
  EXPECT_EQ(label(*window, "labcg"), "0");
  const StringList second = rows();
  ASSERT_EQ(second.count(), 253u);
  for (std::size_t i = 250; i < 253; ++i) {
    // phone|time|content|the client's error text|count
    const std::string head = number(static_cast<int>(i - 250)) + "|2026-12-14 15:01:30|" + text + "|";
    ASSERT_EQ(second[i].rfind(head, 0), 0u) << second[i];
    EXPECT_GT(second[i].size(), head.size() + 2) << second[i];
    EXPECT_EQ(second[i].substr(second[i].size() - 2), "|2") << second[i];
  }
}

TEST_F(SendEndToEndTest, CountersFollowTheSendWhileTheListMayChange) {
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  memo(*window)->setPlainText("通知");
  FakeReply held = FakeReply::pairs({"errcode=0", "codetext=ok"});
  held.kind = FakeReply::Kind::Stall;  // answers once released
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=ok"}));
  service_.queue("smssend.aspx", held);
  sendAndWait(*window, [&] {
    auto* bar = child<QProgressBar>(*window, "ProgressBar1");
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->value() == 100 * 100 / 120; }, kWaitMs));
    EXPECT_EQ(label(*window, "labcg"), "100");
    // The first batch's rows land while the second request is still out.
    EXPECT_TRUE(QTest::qWaitFor([this] { return rows().count() == 100u; }, kWaitMs));
    trigger(*window, "N6");  // the job works on the numbers it was given
    EXPECT_EQ(label(*window, "labzs"), "0");
    ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 2, std::chrono::milliseconds(kWaitMs)));
    service_.release();
  });
  EXPECT_EQ(service_.requestCount("smssend.aspx"), 2u);
  EXPECT_EQ(rows().count(), 120u);
  EXPECT_EQ(label(*window, "labcg"), "120");
  EXPECT_EQ(prompt_->lastMessage(), "发送完成!");
}

TEST_F(SendEndToEndTest, ScheduledSendCarriesItsTime) {
  auto window = openAs("alice");
  fillNumbers(*window, 1);
  memo(*window)->setPlainText("生日快乐");
  child<QCheckBox>(*window, "cb_AtTime")->click();
  child<QDateEdit>(*window, "dtp_AtDate")->setDate(QDate(2012, 5, 1));
  child<QTimeEdit>(*window, "dtp_AtTime")->setTime(QTime(8, 30, 0));
  prompt_->nextAnswer(PromptService::Answer::Yes);  // the time is right

  sendAndWait(*window);

  const auto requests = service_.requests("smssend.aspx");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fields,
            (StringList{"account=alice", "password=pw", "smstype=", "sendtime=2012-05-01 08:30:00",
                        "content=生日快乐", "phone=" + number(0)}));
  const auto shown = prompt_->shown();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[shown.size() - 3].text, "请再检查一遍定时时间是否正确？");
  EXPECT_EQ(shown[shown.size() - 3].caption, "定时时间");
  EXPECT_EQ(shown[shown.size() - 2].text, "确定要发送短信？");
  EXPECT_EQ(shown[shown.size() - 2].caption, "发送短信");
  EXPECT_EQ(shown.back().text, "发送完成!");
}

TEST_F(SendEndToEndTest, RefusalsSendNothing) {
  struct Case {
    const char* name;
    int numbers;
    QString text;
    bool scheduled;
    std::vector<PromptService::Answer> answers;
    std::vector<std::string> shown;
  };
  using A = PromptService::Answer;
  const Case cases[] = {
      {"empty list", 0, "你好", false, {}, {"没有填写接收号码"}},
      {"blank text", 2, " \r\n\t ", false, {}, {"发送内容不能为空。"}},
      {"schedule not confirmed", 2, "你好", true, {A::No}, {"请再检查一遍定时时间是否正确？"}},
      {"send not confirmed", 2, "你好", false, {A::No}, {"确定要发送短信？"}},
      {"emoji", 2, "你好😀", false, {}, {"短信内容中的字符“😀”无法发送，请删除后再试。"}},
  };
  auto window = openAs("alice");
  auto* button = child<QPushButton>(*window, "btSend");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trigger(*window, "N6");
    if (c.numbers) fillNumbers(*window, c.numbers);
    memo(*window)->setPlainText(c.text);
    child<QCheckBox>(*window, "cb_AtTime")->setChecked(c.scheduled);
    prompt_->clear();
    for (const A a : c.answers) prompt_->nextAnswer(a);
    button->click();
    EXPECT_EQ(prompt_->messages(), c.shown);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(window->smsSend()->snapshot(ListSettings).indexOfName("发送内容"), -1);
  }
  EXPECT_FALSE(service_.waitForRequests("smssend.aspx", 1, std::chrono::milliseconds(100)));
  EXPECT_TRUE(rows().empty());
}

// A request leaves only once the commit that marks it as out, with the rows
// of the requests before it, is flushed to disk: after an OS crash or a
// power cut the next login still finds which numbers went out.
TEST_F(SendEndToEndTest, EachRequestLeavesOnceItsMarkAndTheRowsBeforeItAreOnDisk) {
  SyncCountingVfs disk;
  auto window = openAs("alice");  // every connection of the send goes through the counting layer
  fillNumbers(*window, 1000);
  memo(*window)->setPlainText("通知");
  SqliteShell other(databasePath("alice"));
  std::mutex mutex;
  std::vector<std::string> seen;
  service_.handle("smssend.aspx", [&](const RecordedRequest& request) {
    const std::string phone = request.fields.value("phone");
    const std::string state =
        std::to_string(disk.unsynced("-wal")) + " unsynced, " + other.run("select count(*) from send;") +
        " rows, " +
        (other.run("select numbers from sendinflight where kind = 'sms';") == phone ? "marked"
                                                                                    : "not marked");
    const std::lock_guard lock(mutex);
    seen.push_back(state);
    return FakeReply::pairs({"errcode=0", "codetext=ok"});
  });

  sendAndWait(*window);

  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) expected.push_back("0 unsynced, " + std::to_string(i * 100) + " rows, marked");
  EXPECT_EQ(seen, expected);
  EXPECT_GE(disk.syncs("-wal"), 10u);
  EXPECT_EQ(rows().count(), 1000u);
  EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");
}

// Another program holds the database (a write of its own under way) as a
// send starts: the first request waits for its mark, however long the lock
// lasts, and leaves marked once the lock goes.
TEST_F(SendEndToEndTest, ASendStartingUnderAnotherProgramsLockWaitsForItsMark) {
  auto window = openAs("alice");
  fillNumbers(*window, 300);
  memo(*window)->setPlainText("通知");
  SqliteShell reader(databasePath("alice"));
  std::mutex mutex;
  std::vector<std::string> marks;  // as each request found them
  service_.handle("smssend.aspx", [&](const RecordedRequest& request) {
    const bool marked =
        reader.run("select numbers from sendinflight where kind = 'sms';") == request.fields.value("phone");
    const std::lock_guard lock(mutex);
    marks.push_back(marked ? "marked" : "not marked");
    return FakeReply::pairs({"errcode=0", "codetext=ok"});
  });
  SqliteShell holder(databasePath("alice"));
  ASSERT_EQ(holder.run("begin exclusive; insert into receive(phone) values('holder');"), "");

  sendAndWait(*window, [&] {
    EXPECT_FALSE(
        service_.waitForRequests("smssend.aspx", 1, std::chrono::seconds(3)));  // three busy timeouts
    EXPECT_EQ(holder.run("commit;"), "");
  });

  EXPECT_EQ(prompt_->lastMessage(), "发送完成!");
  EXPECT_EQ(marks, std::vector<std::string>(3, "marked"));
  EXPECT_EQ(rows().count(), 300u);
  EXPECT_EQ(reader.run("select count(*) from sendinflight;"), "0");
}

// A database that takes no mark sends nothing; one that takes the mark but
// refuses the rows stops the send before its next request, and the report
// names the numbers that went out without a record. Having been told, they
// are not left marked for the next login to tell again as a crash.
TEST_F(SendEndToEndTest, RecordsThatCannotBeWrittenStopTheSendBeforeItsNextRequest) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::size_t requests;
    std::string report;
  };
  const Case cases[] = {
      {"nothing can open the database",
       [this] {
         std::filesystem::remove(databasePath("alice"));
         std::filesystem::create_directory(databasePath("alice"));
       },
       0, SendReport::NotStarted},
      {"the rows are refused",
       [this] {
         ASSERT_TRUE(TMyADO(databasePath("alice"))
                         .ExecSQL("create trigger refuse before insert on send begin "
                                  "select raise(abort, 'refused'); end"));
       },
       1,
       std::string(SendReport::SendStoppedHeading) +
           "\n第 1-100 个号码已发出，发送记录没有写入发件箱（refused）\n第 101-250 个号码没有发送"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove_all(databasePath("alice") + end);
    prompt_->clear();
    service_.clearRequests();
    auto window = openAs("alice");
    fillNumbers(*window, 250);
    memo(*window)->setPlainText("通知");
    c.spoil();

    sendAndWait(*window);

    EXPECT_EQ(service_.requestCount("smssend.aspx"), c.requests);
    const auto messages = prompt_->messages();
    ASSERT_EQ(messages.size(), 2u);  // the question, the report
    EXPECT_EQ(messages[1].rfind(c.report, 0), 0u) << messages[1];
    EXPECT_TRUE(child<QPushButton>(*window, "btSend")->isEnabled());
    if (c.requests > 0) {
      EXPECT_EQ(SqliteShell(databasePath("alice")).run("select count(*) from sendinflight;"), "0");
    }
  }
}

TEST_F(SendEndToEndTest, QuittingDuringASendFinishesTheCurrentBatchAndKeepsItsRows) {
  auto window = openAs("alice");
  window->show();
  startHeldSend(*window, 250, std::chrono::seconds(30));  // held until released

  // The window keeps handling events while it waits: a timer releases the reply.
  QTimer::singleShot(20, [this] { service_.release(); });
  QElapsedTimer closing;
  closing.start();
  EXPECT_TRUE(window->close());
  EXPECT_LT(closing.elapsed(), 20000);

  EXPECT_FALSE(window->smsSend()->isSending());
  EXPECT_EQ(service_.requestCount("smssend.aspx"), 1u);
  EXPECT_EQ(rows().count(), 100u);
  EXPECT_EQ(label(*window, "labcg"), "100");
  EXPECT_EQ(prompt_->lastMessage(), "确定要发送短信？");  // no report while quitting
}

// Closing during a send waits, showing what it waits for, until the send
// has ended or the operator gives up; giving up says which rows were not
// saved. The window's destruction afterwards neither waits nor tells again.
TEST_F(SendEndToEndTest, QuittingWaitsUntilTheOperatorGivesUpAndThenSaysWhichRowsWereNotSaved) {
  struct Case {
    const char* name;
    bool locked;  // the first request answers, its rows wait for another process's lock
    const char* awaited;
    const char* lost;
  };
  const Case cases[] = {
      {"a request that does not answer", false, "等待服务器回复第 1-100 个号码的发送结果",
       "已放弃等待，100 条发送记录没有保存：\n第 1 批（第 1-100 个号码）：已发出，没有等到服务器回复"},
      {"rows held off by a lock", true, "正在保存发送记录（还有 100 条）",
       "已放弃等待，100 条发送记录没有保存：\n第 1 批（第 1-100 个号码）：发送记录没有写入发件箱"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt_->clear();
    service_.clearRequests();
    auto window = openAs("alice");
    window->show();
    std::shared_ptr<TSmsSend> job = window->smsSendShared();
    std::unique_ptr<SqliteShell> other;
    startHeldSend(*window, 250, std::chrono::seconds(0));  // held until released
    if (c.locked) {
      // The first request went out marked; its rows meet the lock.
      other = std::make_unique<SqliteShell>(databasePath("alice"));
      ASSERT_EQ(other->run("begin exclusive; insert into receive(phone) values('holder');"), "");
      service_.release();
    }
    std::vector<QString> waits;
    QObject::connect(window.get(), &TMainFrom::waitingToQuit,
                     [&](const QString& awaited) { waits.push_back(awaited); });
    QString shown;
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
      auto* box = window->findChild<QProgressDialog*>("QuitWait");
      if (!box || !box->isVisible() || box->labelText().indexOf(c.awaited) < 0) return;
      watch->stop();
      shown = box->labelText();
      auto* giveUp = box->findChild<QPushButton*>();
      ASSERT_NE(giveUp, nullptr);
      EXPECT_EQ(giveUp->text(), "放弃");
      giveUp->click();
    });
    watch->start(5);

    EXPECT_TRUE(window->close());
    EXPECT_NE(shown.indexOf(c.awaited), -1) << shown.toStdString();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(prompt_->lastMessage().rfind(c.lost, 0), 0u) << prompt_->lastMessage();
    const std::size_t told = prompt_->messages().size();
    window.reset();  // as after the event loop has ended
    EXPECT_EQ(prompt_->messages().size(), told);

    // The job, left to itself, ends after that request.
    if (other) {
      EXPECT_EQ(other->run("commit;"), "");
    }
    service_.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !job->isSending(); }, kWaitMs));
    EXPECT_EQ(service_.requestCount("smssend.aspx"), 1u);
    // What the box named is what the outbox holds: the reply that came later
    // wrote nothing. Having been told, the numbers are not left marked for
    // the next login to tell again as a crash; but a mark that the lock kept
    // from going while the send ended stays, and is told again.
    EXPECT_EQ(rows().count(), 0u);
    EXPECT_EQ(SqliteShell(databasePath("alice")).run("select count(*) from sendinflight;"),
              c.locked ? "1" : "0");
  }
}

// Closing while another process holds the database: the quit window shows
// the rows that wait, and once the lock goes they are in and the window
// closes without a word.
TEST_F(SendEndToEndTest, QuittingWaitsForRowsHeldOffByAnotherProcess) {
  auto window = openAs("alice");
  window->show();
  startHeldSend(*window, 250, std::chrono::seconds(0));  // held until released
  SqliteShell other(databasePath("alice"));
  ASSERT_EQ(other.run("begin exclusive; insert into receive(phone) values('holder');"), "");
  service_.release();
  QString shown;
  auto* watch = new QTimer(window.get());
  QObject::connect(watch, &QTimer::timeout, [&, watch] {
    auto* box = window->findChild<QProgressDialog*>("QuitWait");
    if (!box || !box->isVisible() || box->labelText().indexOf("正在保存发送记录（还有 100 条）") < 0) return;
    watch->stop();
    shown = box->labelText();
    EXPECT_EQ(other.run("commit;"), "");
  });
  watch->start(5);

  EXPECT_TRUE(window->close());

  EXPECT_FALSE(shown.isEmpty());
  EXPECT_FALSE(window->smsSend()->isSending());
  EXPECT_EQ(service_.requestCount("smssend.aspx"), 1u);
  EXPECT_EQ(rows().count(), 100u);
  EXPECT_EQ(prompt_->lastMessage(), "确定要发送短信？");  // nothing lost, nothing to tell
}

// The rows that quitting waits for cannot be written: the send stops, and
// quitting says so, whether the window is closed or only destroyed.
TEST_F(SendEndToEndTest, QuittingTellsOfRowsThatCouldNotBeSaved) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "destroyed");
    prompt_->clear();
    service_.clearRequests();
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove_all(databasePath("alice") + end);
    auto window = openAs("alice");
    window->show();
    startHeldSend(*window, 250, std::chrono::milliseconds(0));  // held until released
    std::filesystem::remove(databasePath("alice"));
    std::filesystem::create_directory(databasePath("alice"));  // nothing can open it

    // The reply comes while quitting waits, or (either way the same) just before.
    if (closed) {
      QTimer::singleShot(20, [this] { service_.release(); });
      EXPECT_TRUE(window->close());
      window.reset();
    } else {
      std::thread reply([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        service_.release();
      });
      window.reset();
      reply.join();
    }

    EXPECT_EQ(service_.requestCount("smssend.aspx"), 1u);
    const std::string told = prompt_->lastMessage();
    EXPECT_EQ(told.rfind(std::string(SendReport::SendStoppedHeading) +
                             "\n第 1-100 个号码已发出，发送记录没有写入发件箱（",
                         0),
              0u)
        << told;
    EXPECT_NE(told.find("）\n第 101-250 个号码没有发送"), std::string::npos) << told;
    EXPECT_EQ(prompt_->messages().size(), 2u);  // the question, and this once
  }
}

TEST_F(SendEndToEndTest, ClosingTheWindowWithoutTheEventLoopStillWaitsForTheBatch) {
  auto window = openAs("alice");
  startHeldSend(*window, 250, std::chrono::milliseconds(150));

  window.reset();  // as after the event loop has ended

  EXPECT_EQ(service_.requestCount("smssend.aspx"), 1u);
  EXPECT_EQ(rows().count(), 100u);
  QTest::qWait(20);  // what the job posted to the window is dropped with it
}

// Giving up while a request is out: its reply may still come, and the job
// outlives the window, but what the box said is what the outbox holds when
// the program ends.
TEST_F(SendEndToEndTest, AfterGivingUpAReplyThatArrivesWritesNothingSoTheReportStaysTrue) {
  auto window = openAs("alice");
  window->setQuitWait(std::chrono::milliseconds(20));
  std::shared_ptr<TSmsSend> job = window->smsSendShared();
  startHeldSend(*window, 250, std::chrono::seconds(30));  // held until released

  window.reset();  // gives up waiting: the request hangs
  EXPECT_EQ(prompt_->lastMessage(),
            "已放弃等待，100 条发送记录没有保存：\n第 1 批（第 1-100 个号码）：已发出，没有等到服务器回复\n" +
                std::string(SendReport::NothingMoreWritten));

  service_.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !job->isSending(); }, kWaitMs));
  EXPECT_EQ(service_.requestCount("smssend.aspx"), 1u);
  EXPECT_EQ(rows().count(), 0u);  // as told: 100 numbers went out, none of their rows is kept
}

TEST_F(SendEndToEndTest, PersonalisedSendGivesEachNumberItsOwnTextAndRow) {
  auto window = openAs("alice");
  preparePersonalSend(*window, {{0, "张三"}, {2, "李四"}}, 3,
                      "尊敬的{姓名}，您好：{手机号码}" + QString(60, 'x'));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=成功"}));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=7", "codetext=号码无效"}));
  service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=成功"}));

  sendAndWait(*window);

  // One request per number, each with the number's own text; a number that is
  // not in the contact book gets the template as written.
  const std::string texts[] = {"尊敬的张三，您好：" + number(0) + std::string(60, 'x'),
                               "尊敬的{姓名}，您好：{手机号码}" + std::string(60, 'x'),
                               "尊敬的李四，您好：" + number(2) + std::string(60, 'x')};
  const auto requests = service_.requests("smssend.aspx");
  ASSERT_EQ(requests.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].fields.value("phone"), number(i));
    EXPECT_EQ(requests[i].fields.value("content"), texts[i]);
  }
  // Each row carries its number's text and that text's own message count.
  const StringList r = rows();
  ASSERT_EQ(r.count(), 3u);
  EXPECT_EQ(r[0], number(0) + "|2026-12-14 15:00:00|" + texts[0] + "|成功|2");
  EXPECT_EQ(r[1], number(1) + "|2026-12-14 15:00:00|" + texts[1] + "|号码无效|2");
  EXPECT_EQ(r[2], number(2) + "|2026-12-14 15:00:00|" + texts[2] + "|成功|2");
  EXPECT_EQ(label(*window, "labcg"), "2");
  EXPECT_EQ(prompt_->lastMessage().rfind("部分号码发送失败，请查看发件箱!", 0), 0u) << prompt_->lastMessage();
}

TEST_F(SendEndToEndTest, APersonalisedTextTheServiceCannotCarryStopsTheSendBeforeItsFirstRequest) {
  auto window = openAs("alice");
  preparePersonalSend(*window, {{0, "张三"}, {1, "小明😀"}}, 2, "{姓名}，您好");

  sendAndWait(*window);

  EXPECT_EQ(service_.requestCount("smssend.aspx"), 0u);
  EXPECT_EQ(rows().count(), 0u);
  const std::string message = prompt_->lastMessage();
  EXPECT_NE(message.find(number(1)), std::string::npos) << message;
  EXPECT_NE(message.find("😀"), std::string::npos) << message;
  EXPECT_EQ(label(*window, "labcg"), "0");
  EXPECT_TRUE(child<QPushButton>(*window, "btSend")->isEnabled());
}

}  // namespace
}  // namespace velqa::test
