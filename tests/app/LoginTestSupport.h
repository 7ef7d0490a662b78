// A program directory of its own, a scripted operator, an in-memory keyring
// and a fake service for every login and main-window test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/LoginForm.h"
#include "data/LoginSettings.h"
#include "data/PublicOperate.h"
#include "fakes/FakeService.h"
#include "platform/AppPath.h"
#include "platform/IniFile.h"
#include "platform/PasswordStore.h"
#include "platform/PromptService.h"
#include "platform/ScriptedPrompt.h"
#include "support/OnModal.h"

namespace velqa::test {

// The login window's widgets, found by their names.
struct LoginUi {
  // Looks up every widget by its object name as soon as it is built, so a renamed or missing
  // widget fails the test at once. The pointers are borrowed from the form and hold only while
  // that form is alive.
  explicit LoginUi(QWidget& form)
      : combousername(find<QComboBox>(form, "combousername")),
        comservice(find<QComboBox>(form, "comservice")),
        editpass(find<QLineEdit>(form, "editpass")),
        editproxyservice(find<QLineEdit>(form, "editproxyservice")),
        editproxyport(find<QLineEdit>(form, "editproxyport")),
        editproxyname(find<QLineEdit>(form, "editproxyname")),
        editproxypass(find<QLineEdit>(form, "editproxypass")),
        FlatCkauto(find<QCheckBox>(form, "FlatCkauto")),
        FlatCheckBox2(find<QCheckBox>(form, "FlatCheckBox2")),
        flatcheckproxy(find<QCheckBox>(form, "flatcheckproxy")),
        Button1(find<QPushButton>(form, "Button1")),
        Button2(find<QPushButton>(form, "Button2")),
        Button3(find<QPushButton>(form, "Button3")),
        Button4(find<QPushButton>(form, "Button4")),
        Panel1(find<QWidget>(form, "Panel1")) {}

  template <typename T>
  static T* find(QWidget& form, const char* name) {
    // findChild searches the whole child tree by default, so the widgets may sit inside panels.
    T* widget = form.findChild<T*>(name);
    // Throws instead of returning null, which turns a lookup failure into a clear test error that
    // names the widget.
    if (!widget) throw std::runtime_error(std::string("no widget ") + name);
    return widget;
  }

  QComboBox* combousername;
  QComboBox* comservice;
  QLineEdit* editpass;
  QLineEdit* editproxyservice;
  QLineEdit* editproxyport;
  QLineEdit* editproxyname;
  QLineEdit* editproxypass;
  QCheckBox* FlatCkauto;
  QCheckBox* FlatCheckBox2;
  QCheckBox* flatcheckproxy;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QWidget* Panel1;
};
// Builds a new LoginUi on every call, repeating all fifteen lookups, so a result is never kept
// past the form it came from.
inline LoginUi ui(QWidget& form) { return LoginUi(form); }

class LoginFixture : public testing::Test {
 protected:
  // The order matters. The new home is exported and resetAppPath runs before anything reads
  // appPath(). The shared state is reset before the account database is checked, and the fake
  // services are installed before any window is opened. A failed ASSERT here ends SetUp, and gtest
  // then skips the test body.
  void SetUp() override {
    char pattern[] = "/tmp/velqa-login-XXXXXX";
    // mkdtemp writes the unique name into pattern in place, so pattern becomes the directory's
    // path.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("VELQA_HOME", home_.c_str(), 1);
    resetAppPath();
    ResetSharedState();
    ASSERT_TRUE(std::filesystem::exists(appPath() + "DataBase/smsdata.mdb"));
    // The fixture keeps its own shared pointers to the prompt and the keyring, so tests can read
    // what was shown and stored through them.
    prompt_ = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt_);
    keyring_ = std::make_shared<MemoryPasswordStore>();
    setPasswordStore(keyring_);
    service_.start();
    // Points login.ini at the fake service, so every login in a test reaches it.
    ini().writeString("ServiceAddress", "address", service_.baseAddress());
    // The file host and the update server are the fake too.
    setenv("VELQA_FILE_HOST", service_.baseAddress().c_str(), 1);
    setenv("VELQA_UPDATE_SERVER", service_.baseAddress().c_str(), 1);
  }

  void TearDown() override {
    // The watcher owner is destroyed first. Qt then deletes its children, which are any onModal
    // steps a test left unused, before the service stops and the shared state is reset.
    watchers_.reset();
    service_.stop();
    ResetSharedState();
    setPromptService(nullptr);
    setPasswordStore(nullptr);
    unsetenv("VELQA_FILE_HOST");
    unsetenv("VELQA_UPDATE_SERVER");
    unsetenv("VELQA_HOME");
    resetAppPath();
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing out of TearDown.
    std::filesystem::remove_all(home_, ec);
  }

  // Opens login.ini afresh under the current appPath() on each call, so it always follows the home
  // set for this test.
  IniFile ini() const { return IniFile(appPath() + "login.ini"); }
  std::string databasePath(const std::string& account) const {
    return appPath() + "DataBase/" + account + ".mdb";
  }

  // The service accepts the next login with these Item lines.
  void accept(const StringList& items = {}) {
    // Lines are numbered from 1, and count always equals the number of items. For example,
    // accept({"a=1"}) gives errcode=0, codetext, count=1 and Item1=a=1.
    StringList reply{"errcode=0", "codetext=登陆成功", "count=" + std::to_string(items.count())};
    for (std::size_t i = 0; i < items.count(); ++i)
      reply.add("Item" + std::to_string(i + 1) + "=" + items[i]);
    service_.reply("default.aspx", reply);
  }
  void refuse(const std::string& codetext) {
    service_.reply("default.aspx", StringList{"errcode=1", "codetext=" + codetext});
  }

  // Types into an open login window and presses 登陆.
  static void typeAndLogin(TFormLogin& form, const std::string& account, const std::string& password,
                           bool remember = false) {
    ui(form).combousername->setEditText(QString::fromStdString(account));
    ui(form).editpass->setText(QString::fromStdString(password));
    // Sets the remember box explicitly, so an unticked login really clears it even if the window
    // opened ticked.
    ui(form).FlatCkauto->setChecked(remember);
    ui(form).Button1->click();
  }

  // A whole successful login of the start-up kind, outside any main window.
  void loginAs(const std::string& account, const std::string& password = "pw", bool remember = false) {
    accept();
    TFormLogin form;
    typeAndLogin(form, account, password, remember);
    // The click is handled synchronously, so the dialog's result is already set when typeAndLogin
    // returns.
    ASSERT_EQ(form.result(), QDialog::Accepted) << prompt_->lastMessage();
  }

  // A watcher a test left unused must not act on the next test's windows.
  void onLoginWindow(std::function<void(TFormLogin&)> step);

  std::string home_;
  // Parent of every watcher this fixture arms, so those watchers end with the test.
  std::unique_ptr<QObject> watchers_ = std::make_unique<QObject>();
  std::shared_ptr<ScriptedPrompt> prompt_;
  std::shared_ptr<MemoryPasswordStore> keyring_;
  FakeService service_;
};

inline void onLoginWindow(QObject* owner, std::function<void(TFormLogin&)> step) {
  // Ties the modal step to owner, so the step is destroyed along with owner if it never runs.
  onModal<TFormLogin>(owner, std::move(step));
}

inline void LoginFixture::onLoginWindow(std::function<void(TFormLogin&)> step) {
  velqa::test::onLoginWindow(watchers_.get(), std::move(step));
}

}  // namespace velqa::test
