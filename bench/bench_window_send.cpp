// A send of 100,000 numbers through the real main window (offscreen: logged
// in against the fake service, the list pasted, the text typed, 发送 pressed,
// timed until the end message, every outbox row written by then) beside the
// least the same work can cost: the bare send job posting the same numbers to
// the same fake, its OnBatchDone writing that request's outbox rows (same
// table, columns and values) with one prepared insert in one transaction per
// request, on a connection of the same settings to a copy of the same account
// database, each commit flushed to disk before the next request as the
// window's are. The job alone, without rows, is printed for reference.
//
// The target of 1.25 leaves room over the 0.7-1.0 measured on a busy machine
// pinned to two CPUs: the window's own cost (its refreshes, the reading of the
// job's counters, a connection opened per send) is lost in that machine's noise.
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
// in before the next request goes out.
void writeRows(velqa::TSmsSend& sender, velqa::TMyADO& db, BareCheckpoints& checkpoints,
               const velqa::StringList& numbers, const std::string& sendTime, int messages) {
  std::size_t batch = 0;
  std::size_t sent = 0;
  std::string codetext;
  {
    const auto lock = sender.lockLists();
    batch = counter(*sender.GetList(velqa::ListProgress), "本批数量");
    sent = counter(*sender.GetList(velqa::ListProgress), "已发数量");
    codetext = sender.GetList(velqa::ListResult)->value("codetext");
  }
  if (batch > sent || sent > numbers.count()) fail("the job's counters do not fit its numbers");
  try {
    velqa::TMyADO::Transaction tx(db);
    velqa::TMyADO::Statement insert(db, velqa::SendRecords::InsertSql);
    for (std::size_t i = sent - batch; i < sent; ++i)
      insert.Run({numbers[i], sendTime, kText, codetext, messages});
    tx.Commit();
  } catch (const velqa::DatabaseError& e) {
    fail(std::string("the bare rows: ") + e.what());
  }
  checkpoints.committed();
}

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
  const int messages = velqa::MessageCount::of(kText, velqa::GSetting("短信长度")).messages;
  const std::string sendTime = "2026-01-01 09:00:00";
  rowsClient.OnBatchDone = [&](velqa::TSmsSend& sender) {
    writeRows(sender, bareDb, checkpoints, numbers, sendTime, messages);
  };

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
