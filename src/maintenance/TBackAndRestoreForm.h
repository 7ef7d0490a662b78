#pragma once

#include <QDialog>
#include <memory>

class QPushButton;
class QRadioButton;

namespace Ui {
class TBackAndRestoreForm;
}

namespace velqa {

// Asks whether the copy lives on the local disk (rbclient, checked at start)
// or on the server (rbserver); 确定 closes with OK, 取消 with Cancel. The
// caller reads onLocalDisk() after OK.
class TBackAndRestoreForm : public QDialog {
  Q_OBJECT

 public:
  explicit TBackAndRestoreForm(QWidget* parent = nullptr);
  ~TBackAndRestoreForm() override;

  QRadioButton* rbclient() const;
  QRadioButton* rbserver() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;

  // Whether the operator chose the local disk (rbclient) over the server.
  bool onLocalDisk() const;

 private:
  std::unique_ptr<Ui::TBackAndRestoreForm> ui_;
};

}  // namespace velqa
