// Another copy of the program on the same program directory ($VELQA_HOME),
// for tests that need a second process: the real main window, offscreen,
// logged in against the service that login.ini names, driven as an operator
// would.
//
//   velqa_second_copy send <account> <numbers> [<bytes>]
//     logs in, pastes that many numbers, types a text and presses 发送 (the
//     question answered Yes); waits for the end of the send and prints every
//     message shown, each between a line "<<message>>" and a line "<<end>>",
//     then a line "<<done>>". With <bytes>, no file
//     may grow beyond the account database's size (or its log's) plus that
//     many bytes once the send starts: a disk that fills up.
//   velqa_second_copy relogin <account> <times>
//     logs in and closes the window, that many times.
//   velqa_second_copy mms <account> <numbers>
//     logs in, pastes that many numbers, opens the MMS composer, composes an
//     MMS of one text frame, generates it and presses 发送, answering Yes to
//     every question; prints the messages as `send` does.
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "data/PublicOperate.h"
#include "messages/Mmssend.h"
#include "platform/Clipboard.h"
#include "platform/PasswordStore.h"
#include "platform/ScriptedPrompt.h"
#include "sending/SendList.h"
#include "support/WindowDriver.h"

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "velqa_second_copy: %s\n", why.c_str());
  return 2;
}

void limitFileSize(std::uintmax_t extra) {
  namespace fs = std::filesystem;
  const std::string db = velqa::GConnectionString();
  std::error_code ec;
  std::uintmax_t largest = fs::file_size(db, ec);
  if (const auto log = fs::file_size(db + "-wal", ec); !ec) largest = std::max(largest, log);
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails as on a full disk
  const rlimit limit{static_cast<rlim_t>(largest + extra), static_cast<rlim_t>(largest + extra)};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The main window logged in, with that many numbers pasted into the send list.
std::unique_ptr<velqa::TMainFrom> withNumbers(const std::string& account, int count,
                                              const std::shared_ptr<velqa::Clipboard>& clipboard) {
  auto window = velqa::test::loggedInWindow(account, "pw", clipboard);
  if (!window) return nullptr;
  std::string pasted;
  for (int i = 0; i < count; ++i) pasted += std::to_string(13900000000LL + i) + ",";
  clipboard->setText(pasted);
  window->findChild<QAction*>("N26")->trigger();
  if (window->sendList().count() != static_cast<std::size_t>(count)) return nullptr;
  return window;
}

void printMessages(const velqa::ScriptedPrompt& prompt) {
  for (const std::string& message : prompt.messages())
    std::printf("<<message>>\n%s\n<<end>>\n", message.c_str());
  std::printf("<<done>>\n");
  std::fflush(stdout);
}

int send(const std::string& account, int count, std::uintmax_t extra, velqa::ScriptedPrompt& prompt) {
  auto clipboard = velqa::Clipboard::memory();
  auto window = withNumbers(account, count, clipboard);
  if (!window) return fail("the login or the paste did not succeed");
  window->findChild<QPlainTextEdit*>("mmcontent")->setPlainText("会议通知：明天上午十点");
  if (extra > 0) limitFileSize(extra);

  velqa::test::sendAndWaitForTheEnd(*window, prompt);
  printMessages(prompt);
  return 0;
}

int sendMms(const std::string& account, int count, velqa::ScriptedPrompt& prompt) {
  auto clipboard = velqa::Clipboard::memory();
  auto window = withNumbers(account, count, clipboard);
  if (!window) return fail("the login or the paste did not succeed");
  velqa::Tformmmssend composer(clipboard, window.get());
  composer.MmsPhoneList = &window->sendList();
  composer.show();
  composer.findChild<QLineEdit*>("editsubject")->setText("周末特价");
  composer.findChild<QPlainTextEdit*>("mmsmemo")->setPlainText("欢迎光临");
  composer.findChild<QPushButton*>("createmmsbtn")->click();
  prompt.clear();
  for (int i = 0; i < 4; ++i) prompt.nextAnswer(velqa::PromptService::Answer::Yes);
  QEventLoop loop;
  QObject::connect(&composer, qOverload<>(&velqa::Tformmmssend::sendEnded), &loop, &QEventLoop::quit);
  composer.findChild<QPushButton*>("Button10")->click();
  if (composer.sending()) loop.exec();
  printMessages(prompt);
  return 0;
}

int relogin(const std::string& account, int times) {
  auto clipboard = velqa::Clipboard::memory();
  for (int i = 0; i < times; ++i) {
    auto window = velqa::test::loggedInWindow(account, "pw", clipboard);
    if (!window) return fail("the login did not succeed");
    window->close();
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto prompt = std::make_shared<velqa::ScriptedPrompt>();
  velqa::setPromptService(prompt);
  velqa::setPasswordStore(std::make_shared<velqa::MemoryPasswordStore>());
  const std::string mode = argc > 1 ? argv[1] : "";
  int rc = 2;
  if (mode == "send" && argc >= 4)
    rc = send(argv[2], std::stoi(argv[3]), argc > 4 ? std::stoull(argv[4]) : 0, *prompt);
  else if (mode == "mms" && argc == 4)
    rc = sendMms(argv[2], std::stoi(argv[3]), *prompt);
  else if (mode == "relogin" && argc == 4)
    rc = relogin(argv[2], std::stoi(argv[3]));
  else
    rc = fail(
        "usage: send <account> <numbers> [<bytes>] | relogin <account> <times> | mms <account> <numbers>");
  velqa::setPromptService(nullptr);
  velqa::setPasswordStore(nullptr);
  return rc;
}
