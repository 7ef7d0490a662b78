#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;

namespace Ui {
class TMemberShowField;
}

namespace velqa {

class TMyADO;

// Chooses the columns of member that the contact list shows: one box per
// column but id and lb, ticked from the account's 显示属性. 确定 merges the
// ticks into the key and ends with OK; a key that cannot be written keeps the
// dialog open and the key as it was.
class TMemberShowField : public QDialog {
  Q_OBJECT

 public:
  TMemberShowField(TMyADO& db, std::string account, QWidget* parent = nullptr);
  ~TMemberShowField() override;

  QPushButton* Button1() const;
  QPushButton* Button2() const;
  // The boxes "check1", "check2"... in column order.
  const std::vector<QCheckBox*>& boxes() const { return boxes_; }

  void FormCreate();
  // Button1 «确定»: stores which columns the contact list shows and closes with OK.
  void Button1Click();

 private:
  TMyADO& db_;
  std::string account_;
  std::unique_ptr<Ui::TMemberShowField> ui_;
  std::vector<QCheckBox*> boxes_;
};

}  // namespace velqa
