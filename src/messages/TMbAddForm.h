#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui {
class TMbAddForm;
}

namespace velqa {

// Asks for the name of a new template category and stores it unless the
// name is empty or taken. Accepted only when the category was stored.
class TMbAddForm : public QDialog {
  Q_OBJECT

 public:
  explicit TMbAddForm(QWidget* parent = nullptr);
  ~TMbAddForm() override;

  QLineEdit* editLb() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;

  // Button1 «确定»: stores the category and closes with OK.
  void Button1Click();

 private:
  std::unique_ptr<Ui::TMbAddForm> ui_;
};

}  // namespace velqa
