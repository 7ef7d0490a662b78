#pragma once

#include <QDialog>
#include <memory>

#include "app/LoginController.h"
#include "desktop/ServiceCall.h"

namespace Ui {
class TFormLogin;
}

namespace velqa {

// The modal login window every run begins with. Its result is its answer:
// Accepted (1) = logged in, Rejected (2) = not. A re-login window captions
// Button2 "取消" and never compacts the database the program has open.
class TFormLogin : public QDialog {
  Q_OBJECT

 public:
  // The contact text of 联系我们.
  static constexpr const char* ContactMessage = "充值请联系官方客服：电话 400-000-0000，QQ 100000000";

  enum class Purpose { StartUp, ReLogin };
  explicit TFormLogin(Purpose purpose = Purpose::StartUp, QWidget* parent = nullptr);
  ~TFormLogin() override;

  Ui::TFormLogin* ui() const { return ui_.get(); }

  void FormCreate();
  // combousername and comservice, on change: shows the chosen account's remembered login.
  void combousernameChange();
  // Button1 «登陆»: logs in with the typed account, password and proxy.
  void Button1Click();
  // Button2 «退出» («取消» at re-login): ends a login under way and closes without one.
  void Button2Click();
  // Button3 «清除历史»: forgets the listed accounts.
  void Button3Click();
  // Button4 «保存»: stores the service address and the proxy settings.
  void Button4Click();
  // FlatCheckBox2 «打开高级设置»: shows or hides the service and proxy settings.
  void FlatCheckBox2Click();
  // StaticText1 «联系我们»: shows how to reach the service's support.
  void StaticText1Click();

  // Every way of leaving does what Button2 does.
  void reject() override;

 protected:
  // Enter logs in on the key press only: the release of an Enter that
  // dismissed a message box arrives here too and must not log in again.
  // Escape cancels a login under way and otherwise leaves.
  void keyPressEvent(QKeyEvent* event) override;
  // The account box selects its whole text when it takes the focus from
  // another control, so that what the operator types replaces the
  // remembered account instead of being added to it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ProxySettings proxyFromEdits() const;

  Purpose purpose_;
  std::unique_ptr<Ui::TFormLogin> ui_;
  std::unique_ptr<LoginController> controller_;
  // The login request runs off the window thread; Button2 ends it.
  ServiceCall call_;
  bool leaving_ = false;
  QString passwordAccount_;        // the account the password field was filled or typed for
  bool passwordRecalled_ = false;  // filled from the keyring, not typed
  bool busy_ = false;
  bool selectOnRelease_ = false;  // the account box took the focus with a click still under way
};

}  // namespace velqa
