#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class TMemberLxForm;
}

namespace velqa {

class TMyADO;

// Adds one contact group under the parent the caller sets with the order the
// caller sets (both 0 unless set; the hidden Edit1 and Edit2 show them). Ends
// with OK once the insert was tried, so that the caller rebuilds the tree.
class TMemberLxForm : public QDialog {
  Q_OBJECT

 public:
  explicit TMemberLxForm(TMyADO& db, QWidget* parent = nullptr);
  ~TMemberLxForm() override;

  QLineEdit* editLb() const;
  QLineEdit* Edit1() const;
  QLineEdit* Edit2() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;

  void setParentAndOrder(std::int64_t parent, std::int64_t order);
  // Button1 «添加»: stores the new group under the parent and closes with OK.
  void Button1Click();

 private:
  TMyADO& db_;
  std::unique_ptr<Ui::TMemberLxForm> ui_;
  std::int64_t parent_ = 0;
  std::int64_t order_ = 0;
};

}  // namespace velqa
