#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "data/LoginSettings.h"

namespace Ui {
class TfrmRemaind;
}

namespace velqa {

// The account's reminder settings in login.ini: the birthday reminder, and a
// balance reminder whose group stays hidden. They apply from the next login.
class TfrmRemaind : public QDialog {
  Q_OBJECT

 public:
  // Reads the account's four keys with the dialog's defaults.
  TfrmRemaind(QWidget* parent, const std::string& account, LoginSettings settings = LoginSettings());
  ~TfrmRemaind() override;

  void FormCreate();
  // Button1 «确定»: writes the four keys and closes with OK; a value that
  // cannot be stored is reported and nothing is written.
  void Button1Click();
  // Button2 «关闭»: closes without writing.
  void Button2Click();

 private:
  std::unique_ptr<Ui::TfrmRemaind> ui_;
  std::string account_;
  LoginSettings settings_;
};

}  // namespace velqa
