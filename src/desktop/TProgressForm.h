#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class TProgressForm;
}

namespace velqa {

// The modal progress window of a long step: a stage text, a bar (moving
// without a fraction until one is known) and 取消. Closing it or pressing
// Escape only asks to stop: the window stays until the step has ended, so
// the window behind it cannot be used meanwhile.
class TProgressForm : public QDialog {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* parent = nullptr);
  ~TProgressForm() override;

  QLabel* Label1() const;
  QProgressBar* ProgressBar1() const;
  QPushButton* Button1() const;

  void setStage(const QString& text);
  void setPercent(int value);
  // Whether 取消 is offered at all.
  void setCancellable(bool cancellable);

 signals:
  void cancelRequested();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<Ui::TProgressForm> ui_;
};

}  // namespace velqa
