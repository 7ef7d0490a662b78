#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QLineEdit;
class QPushButton;

namespace Ui {
class TTPassChangeForm;
}

namespace velqa {

// "修改密码": the old and the new password, both typed masked. It ends with
// OK only when both are filled in and the old one is the logged-in
// account's, so that a password change is never asked for by someone who
// does not know the password.
class TTPassChangeForm : public QDialog {
  Q_OBJECT

 public:
  // currentPassword: the password of the logged-in account.
  TTPassChangeForm(std::string currentPassword, QWidget* parent = nullptr);
  ~TTPassChangeForm() override;

  static constexpr const char* EmptyMessage = "密码不能为空";
  static constexpr const char* WrongOldMessage = "旧密码不正确，请重新输入。";

  QLineEdit* Edit1() const;  // the old password
  QLineEdit* Edit2() const;  // the new password
  QPushButton* Button1() const;
  QPushButton* Button2() const;
  std::string newPassword() const;

  // Button1 «确定»: checks both passwords and closes with OK when the old one is right.
  void Button1Click();

 private:
  std::unique_ptr<Ui::TTPassChangeForm> ui_;
  std::string currentPassword_;
};

}  // namespace velqa
