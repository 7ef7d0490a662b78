#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFormPublic;
}

namespace velqa {

// The one-line text input: the caller sets the caption and the prompt when it
// needs other words (setWords), shows it modally and reads text() after OK.
class TFormPublic : public QDialog {
  Q_OBJECT

 public:
  explicit TFormPublic(QWidget* parent = nullptr);
  ~TFormPublic() override;

  QLabel* Label1() const;
  QLineEdit* Edit1() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;

  // Sets caption and prompt, in the order callers usually need them.
  void setWords(const QString& caption, const QString& prompt);
  // The typed text, as typed.
  QString text() const;

 private:
  std::unique_ptr<Ui::TFormPublic> ui_;
};

}  // namespace velqa
