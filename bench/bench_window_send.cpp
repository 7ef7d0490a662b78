// A send of 100,000 numbers through the real main window (offscreen: logged
// in against the fake service, the list pasted, the text typed, 发送 pressed,
// timed until the end message, every outbox row written by then) beside the
// bare send job posting the same numbers to the same fake in the same run.
// Prints both times and their ratio (window / job).
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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
#include "sending/SendList.h"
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

  // The bare job: the same numbers, text, batch size and service.
  velqa::TSmsSend client(svc.baseAddress(), [] { return velqa::GSettings(); });
  client.SendMode = velqa::SendModeMass;
  *client.GetList(velqa::ListNumbers) = window->sendList().toStringList();
  *client.GetList(velqa::ListSettings) = {std::string("发送内容=") + kText,
                                          "分批数量=" + std::string(velqa::SendBatchSize)};

  // Paired runs, alternating which side goes first, so that whatever else
  // the machine does weighs on both; the median of the pairs' ratios is the figure.
  std::vector<double> windowTimes, jobTimes, ratios;
  for (int round = 0; round < kRounds; ++round) {
    double w = 0, j = 0;
    if (round % 2 == 0) {
      w = sendThroughWindow(*window, *prompt);
      j = bareJob(client);
    } else {
      j = bareJob(client);
      w = sendThroughWindow(*window, *prompt);
    }
    windowTimes.push_back(w);
    jobTimes.push_back(j);
    ratios.push_back(w / j);
  }

  const auto rows = velqa::GMyADO().QueryValue("select count(*) from send").value_or("0");
  if (rows != std::to_string(static_cast<long long>(kNumbers) * kRounds)) fail("outbox rows: " + rows);
  std::printf("numbers per send: %d in batches of %s; outbox rows written: %s\n", kNumbers,
              velqa::SendBatchSize, rows.c_str());
  std::printf("main window: median %.3f s, best %.3f s (%d runs)\n", median(windowTimes),
              *std::min_element(windowTimes.begin(), windowTimes.end()), kRounds);
  std::printf("bare job:    median %.3f s, best %.3f s (%d runs)\n", median(jobTimes),
              *std::min_element(jobTimes.begin(), jobTimes.end()), kRounds);
  std::printf("ratio window/job: %.2f (target <= 2.5)\n", median(ratios));
  window.reset();
  velqa::setPromptService(nullptr);
  velqa::setPasswordStore(nullptr);
  return 0;
}
