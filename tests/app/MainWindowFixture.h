// The real main window after a start-up login against the fake service, and
// the small helpers its tests share: widgets by name, commands by name, and a
// modal dialog answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "LoginTestSupport.h"
#include "app/MainForm.h"
#include "platform/Clipboard.h"

namespace velqa::test {

class MainWindowFixture : public LoginFixture {
 protected:
  // The main window after a start-up login as `account`, with an in-memory
  // clipboard and a terminate hook that only counts.
  std::unique_ptr<TMainFrom> openAs(const std::string& account) {
    auto window = std::make_unique<TMainFrom>();
    window->setClipboard(clipboard_);
    window->setTerminate([this] { ++terminated_; });
    accept();
    onLoginWindow([account](TFormLogin& form) { typeAndLogin(form, account, "pw"); });
    EXPECT_TRUE(window->FormCreate());
    return window;
  }

  template <typename T>
  static T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(name);
    if (!found) throw std::runtime_error(std::string("no ") + name);
    return found;
  }
  static QPlainTextEdit* memo(TMainFrom& window) { return child<QPlainTextEdit>(window, "mmcontent"); }
  static void trigger(TMainFrom& window, const char* action) { child<QAction>(window, action)->trigger(); }

  // Runs `step` on the next modal dialog of type T (see test::onModal).
  template <typename T>
  void onModal(std::function<void(T&)> step) {
    test::onModal<T>(watchers_.get(), std::move(step));
  }

  std::shared_ptr<Clipboard> clipboard_ = Clipboard::memory();
  int terminated_ = 0;
};

}  // namespace velqa::test
