// The main window driven as an operator would, for the programs beside the
// tests that have no fixture: the benchmarks and a second copy of the program.
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>

#include "app/LoginForm.h"
#include "app/MainForm.h"
#include "platform/Clipboard.h"
#include "platform/ScriptedPrompt.h"

namespace velqa::test {

// The main window after the start-up login, typed into the login window as
// account and password; null when the login did not succeed.
inline std::unique_ptr<TMainFrom> loggedInWindow(const std::string& account, const std::string& password,
                                                 const std::shared_ptr<Clipboard>& clipboard) {
  auto window = std::make_unique<TMainFrom>();
  window->setClipboard(clipboard);
  QTimer typing;
  QObject::connect(&typing, &QTimer::timeout, [&] {
    if (auto* login = qobject_cast<TFormLogin*>(QApplication::activeModalWidget())) {
      typing.stop();
      login->findChild<QComboBox*>("combousername")->setEditText(QString::fromStdString(account));
      login->findChild<QLineEdit*>("editpass")->setText(QString::fromStdString(password));
      login->findChild<QPushButton*>("Button1")->click();
    }
  });
  typing.start(5);
  if (!window->FormCreate()) return nullptr;
  window->show();
  return window;
}

// Presses 发送 with the question answered Yes, and runs the event loop as the
// program's does until the end message has been shown.
inline void sendAndWaitForTheEnd(TMainFrom& window, ScriptedPrompt& prompt) {
  auto* button = window.findChild<QPushButton*>("btSend");
  prompt.clear();
  prompt.nextAnswer(PromptService::Answer::Yes);
  // A light timer looks for the end.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (button->isEnabled() && prompt.messages().size() >= 2) loop.quit();
  });
  poll.start(2);
  button->click();
  loop.exec();
}

}  // namespace velqa::test
