// A send of 100,000 numbers through the real main window (offscreen: logged
// in against the fake service, the list pasted, the text typed, 发送 pressed,
// timed until the end message, every outbox row written by then) beside the
// least the same work can cost: the bare send job posting the same numbers to
// the same fake, marking its first request before it goes and then, in one
// commit per request, that request's outbox rows (same table, columns and
// values, as many to a statement as the program puts) with the next request's
// mark, on a connection of the same settings to a copy of the same account
// database, each commit flushed to disk before the next request as the
// window's are. The job alone, without rows, is printed for reference.
//
// The target of 1.25 leaves room over the 1.00-1.16 measured pinned to two
// CPUs of a busy machine: the window's own cost (its refreshes, the reading of
// the job's counters, a connection opened per send) is small beside that
// machine's noise.
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Median.h"
#include "app/MainForm.h"
#include "data/MyADO.h"
#include "data/PublicOperate.h"
#include "fakes/FakeService.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Clipboard.h"
#include "platform/IniFile.h"
#include "platform/PasswordStore.h"
#include "platform/ScriptedPrompt.h"
#include "platform/SettingKeys.h"
#include "sending/MessageCount.h"
#include "sending/SendList.h"
#include "sending/SendRecords.h"
#include "sending/SendReport.h"
#include "support/TempHome.h"
#include "support/WindowDriver.h"

namespace {

using bench::median;

constexpr int kNumbers = 100000;
constexpr int kRounds = 5;
const char* const kText = "会议通知：明天上午 10:00 在三楼会议室";

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_window_send: %s\n", why.c_str());
  std::exit(1);
}

std::string number(int i) { return std::to_string(13900000000LL + i); }

// Presses 发送 and runs the event loop until the end message.
double sendThroughWindow(velqa::TMainFrom& window, velqa::ScriptedPrompt& prompt) {
  const auto start = Clock::now();
  velqa::test::sendAndWaitForTheEnd(window, prompt);
  const double took = seconds(start);
  if (prompt.lastMessage() != velqa::SendReport::AllSent)
    fail("the send ended with: " + prompt.lastMessage());
  return took;
}

std::size_t counter(const velqa::StringList& list, std::string_view name) {
  const std::string v = list.value(name);
  return v.empty() ? 0 : std::stoul(v);
}

// The log's copying as the window's writer has it: a second connection on a
// thread of its own copies the log (PASSIVE) every 64 commits while the next
// request is out, and the writing connection copies it itself past 4000 pages.
// Without it the bare side would copy and flush on the send thread, and be
// slower than the program.
class BareCheckpoints {
 public:
  explicit BareCheckpoints(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~BareCheckpoints() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // After each commit, on the send thread.
  void committed() {
    if (++commits_ < 64) return;
    commits_ = 0;
    {
      const std::lock_guard lock(mutex_);
      due_ = true;
    }
    wake_.notify_all();
  }

 private:
  void run() {
    velqa::TMyADO db(path_);
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return due_ || stopping_; });
      if (stopping_) return;
      due_ = false;
      lock.unlock();
      try {
        db.QueryValue("PRAGMA wal_checkpoint(PASSIVE)");
      } catch (const velqa::DatabaseError&) {
      }
    }
  }

  const std::string path_;
  int commits_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// The bare job's OnBatchDone: that request's rows, as the outbox holds them,
// and the next request's mark (the numbers it is about to post, as the
// program's mark holds them) in one commit before the next request goes out.
// The rows go in as the program's own do, many to a statement: a statement
// per row costs more than the rows, and would leave the bare side the slower.
class BareRows {
 public:
  BareRows(velqa::TMyADO& db, BareCheckpoints& checkpoints, const velqa::StringList& numbers,
           std::string sendTime, int messages)
      : db_(db),
        checkpoints_(checkpoints),
        numbers_(numbers),
        sendTime_(std::move(sendTime)),
        messages_(messages) {}

  // Before the first request: its mark.
  void start(velqa::TSmsSend& sender) {
    std::size_t batch = 0;
    {
      const auto lock = sender.lockLists();
      batch = static_cast<std::size_t>(std::stoul(sender.GetList(velqa::ListSettings)->value("分批数量")));
    }
    try {
      velqa::TMyADO::Transaction tx(db_);
      markFrom(0, batch);
      tx.Commit();
    } catch (const velqa::DatabaseError& e) {
      fail(std::string("the bare mark: ") + e.what());
    }
  }

  void write(velqa::TSmsSend& sender) {
    std::size_t batch = 0;
    std::size_t sent = 0;
    std::string codetext;
    {
      const auto lock = sender.lockLists();
      batch = counter(*sender.GetList(velqa::ListProgress), velqa::CounterBatch);
      sent = counter(*sender.GetList(velqa::ListProgress), velqa::CounterSent);
      codetext = sender.GetList(velqa::ListResult)->value(velqa::ReplyKey::CodeText);
    }
    if (batch > sent || sent > numbers_.count()) fail("the job's counters do not fit its numbers");
    try {
      velqa::TMyADO::Transaction tx(db_);
      for (std::size_t first = sent - batch; first < sent; first += velqa::SendRecords::kRowsPerInsert) {
        const std::size_t rows = std::min(velqa::SendRecords::kRowsPerInsert, sent - first);
        values_.clear();
        for (std::size_t i = first; i < first + rows; ++i) {
          values_.emplace_back(numbers_[i]);
          values_.emplace_back(sendTime_);
          values_.emplace_back(kText);
          values_.emplace_back(codetext);
          values_.emplace_back(messages_);
        }
        statement(rows).Run(values_);
      }
      markFrom(sent, batch);
      tx.Commit();
    } catch (const velqa::DatabaseError& e) {
      fail(std::string("the bare rows: ") + e.what());
    }
    checkpoints_.committed();
  }

 private:
  // The mark of the numbers [first, first + size), or none past the end.
  void markFrom(std::size_t first, std::size_t size) {
    const std::size_t last = std::min(numbers_.count(), first + size);
    if (first >= last) {
      clear_->Run({});
      return;
    }
    std::string next = numbers_[first];
    for (std::size_t i = first + 1; i < last; ++i) next.append(",").append(numbers_[i]);
    mark_->Run({"sms", "bare", "owner", static_cast<std::int64_t>(first), static_cast<std::int64_t>(last),
                static_cast<std::int64_t>(numbers_.count()), sendTime_, std::move(next)});
  }

  // One prepared statement per number of rows, made once.
  velqa::TMyADO::Statement& statement(std::size_t rows) {
    if (inserts_.size() < rows) inserts_.resize(rows);
    auto& insert = inserts_[rows - 1];
    if (!insert) {
      std::string sql = velqa::SendRecords::InsertSql;
      for (std::size_t i = 1; i < rows; ++i) sql += ", (?, ?, ?, ?, ?)";
      insert = std::make_unique<velqa::TMyADO::Statement>(db_, sql);
    }
    return *insert;
  }

  velqa::TMyADO& db_;
  BareCheckpoints& checkpoints_;
  const velqa::StringList& numbers_;
  const std::string sendTime_;
  const int messages_;
  velqa::SqlParams values_;
  std::vector<std::unique_ptr<velqa::TMyADO::Statement>> inserts_;
  std::unique_ptr<velqa::TMyADO::Statement> mark_ = std::make_unique<velqa::TMyADO::Statement>(
      db_,
      "insert or replace into sendinflight (kind, sendkey, owner, first, last, total, sendtime, numbers) "
      "values (?, ?, ?, ?, ?, ?, ?, ?)");
  std::unique_ptr<velqa::TMyADO::Statement> clear_ = std::make_unique<velqa::TMyADO::Statement>(
      db_, "delete from sendinflight where kind='sms' and sendkey='bare'");
};

std::string rowCount(velqa::TMyADO& db) { return db.QueryValue("select count(*) from send").value_or("?"); }

double bareJob(velqa::TSmsSend& client) {
  client.GetList(velqa::ListProgress)->clear();
  const auto start = Clock::now();
  client.Send();
  return seconds(start);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velqa::test::TempHome home;
  QApplication app(argc, argv);
  auto prompt = std::make_shared<velqa::ScriptedPrompt>();
  velqa::setPromptService(prompt);
  velqa::setPasswordStore(std::make_shared<velqa::MemoryPasswordStore>());

  velqa::test::FakeService svc;
  svc.start();
  svc.setRecording(false);
  svc.reply("default.aspx", velqa::StringList{"errcode=0", "codetext=登陆成功", "count=0"});
  velqa::IniFile(home.path() + "login.ini").writeString("ServiceAddress", "address", svc.baseAddress());

  auto clipboard = velqa::Clipboard::memory();
  auto window = velqa::test::loggedInWindow("benchmark", "secret", clipboard);
  if (!window) fail("the login did not succeed");
  std::string pasted;
  for (int i = 0; i < kNumbers; ++i) pasted += number(i) + ",";
  clipboard->setText(pasted);
  window->findChild<QAction*>("N26")->trigger();
  if (window->sendList().count() != kNumbers) fail("the paste did not fill the send list");
  window->findChild<QPlainTextEdit*>("mmcontent")->setPlainText(kText);

  // The bare job: the same numbers, text, batch size and service; once with
  // the rows, once without.
  const velqa::StringList numbers = window->sendList().toStringList();
  velqa::TSmsSend client(svc.baseAddress(), [] { return velqa::GSettings(); });
  client.SendMode = velqa::SendModeMass;
  *client.GetList(velqa::ListNumbers) = numbers;
  *client.GetList(velqa::ListSettings) = {std::string("发送内容=") + kText,
                                          "分批数量=" + std::string(velqa::SendBatchSize)};
  velqa::TSmsSend rowsClient(svc.baseAddress(), [] { return velqa::GSettings(); });
  rowsClient.SendMode = client.SendMode;
  *rowsClient.GetList(velqa::ListNumbers) = numbers;
  *rowsClient.GetList(velqa::ListSettings) = *client.GetList(velqa::ListSettings);

  // The bare rows go to a copy of the account database made by the engine,
  // opened as the window's writer opens its own: WAL, every commit flushed
  // (synchronous=FULL), the same busy timeout and the same copying of the log.
  const std::string copyPath = home.path() + "bare-rows.db";
  if (!velqa::GMyADO().ExecSQL("vacuum into ?", {copyPath})) fail("the account database could not be copied");
  velqa::TMyADO bareDb(copyPath);
  if (!bareDb.IsOpen()) fail("the copy did not open: " + bareDb.OpenResult().error());
  bareDb.SetBusyTimeout(std::chrono::milliseconds(1000));
  if (!bareDb.SyncEveryCommit()) fail("the copy does not flush its commits");
  bareDb.QueryValue("PRAGMA wal_autocheckpoint=4000");
  BareCheckpoints checkpoints(copyPath);
  const std::string bareRowsBefore = rowCount(bareDb);
  const std::string windowRowsBefore = rowCount(velqa::GMyADO());
  const int messages =
      velqa::MessageCount::of(kText, velqa::GSetting(velqa::SettingKey::MessageLength)).messages;
  const std::string sendTime = "2026-01-01 09:00:00";
  BareRows bareWriter(bareDb, checkpoints, numbers, sendTime, messages);
  rowsClient.OnStarting = [&](velqa::TSmsSend& sender) { bareWriter.start(sender); };
  rowsClient.OnBatchDone = [&](velqa::TSmsSend& sender) { bareWriter.write(sender); };

  // Paired runs, alternating which side goes first, so that whatever else
  // the machine does weighs on both; the median of the pairs' ratios is the
  // figure. The job without rows runs between them.
  std::vector<double> windowTimes, rowsTimes, jobTimes, ratios, plainRatios;
  for (int round = 0; round < kRounds; ++round) {
    double w = 0, r = 0, j = 0;
    if (round % 2 == 0) {
      w = sendThroughWindow(*window, *prompt);
      j = bareJob(client);
      r = bareJob(rowsClient);
    } else {
      r = bareJob(rowsClient);
      j = bareJob(client);
      w = sendThroughWindow(*window, *prompt);
    }
    windowTimes.push_back(w);
    rowsTimes.push_back(r);
    jobTimes.push_back(j);
    ratios.push_back(w / r);
    plainRatios.push_back(w / j);
  }

  const long long expected = static_cast<long long>(kNumbers) * kRounds;
  const auto written = [&](velqa::TMyADO& db, const std::string& before) {
    return std::stoll(rowCount(db)) - std::stoll(before);
  };
  const long long windowRows = written(velqa::GMyADO(), windowRowsBefore);
  const long long bareRows = written(bareDb, bareRowsBefore);
  if (windowRows != expected) fail("outbox rows of the window: " + std::to_string(windowRows));
  if (bareRows != expected) fail("outbox rows of the bare job: " + std::to_string(bareRows));
  const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("numbers per send: %d in batches of %s; outbox rows written: %lld (window), %lld (bare)\n",
              kNumbers, velqa::SendBatchSize, windowRows, bareRows);
  std::printf("main window:        median %.3f s, best %.3f s (%d runs)\n", median(windowTimes),
              best(windowTimes), kRounds);
  std::printf("bare job with rows: median %.3f s, best %.3f s (%d runs)\n", median(rowsTimes),
              best(rowsTimes), kRounds);
  std::printf("bare job alone:     median %.3f s, best %.3f s (%d runs)\n", median(jobTimes), best(jobTimes),
              kRounds);
  std::printf("ratio window_send: %.2f (target <= 1.25)\n", median(ratios));
  std::printf("window/job without rows: %.2f\n", median(plainRatios));
  window.reset();
  velqa::setPromptService(nullptr);
  velqa::setPasswordStore(nullptr);
  return 0;
}
