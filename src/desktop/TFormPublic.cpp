/*
 * A modal one-line input dialog built from its designer form. Button1 accepts and Button2 rejects,
 * so exec() tells which one was pressed, and text() then reads the edit. The accessors hand out
 * the form's widgets, which the dialog owns.
 */
#include "desktop/TFormPublic.h"

#include "ui_TFormPublic.h"

namespace velqa {

TFormPublic::TFormPublic(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TFormPublic>()) {
  ui_->setupUi(this);
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFormPublic::~TFormPublic() = default;

QLabel* TFormPublic::Label1() const { return ui_->Label1; }
QLineEdit* TFormPublic::Edit1() const { return ui_->Edit1; }
QPushButton* TFormPublic::Button1() const { return ui_->Button1; }
QPushButton* TFormPublic::Button2() const { return ui_->Button2; }

// The caption becomes the window title and the prompt goes to Label1.
void TFormPublic::setWords(const QString& caption, const QString& prompt) {
  setWindowTitle(caption);
  ui_->Label1->setText(prompt);
}

QString TFormPublic::text() const { return ui_->Edit1->text(); }

}  // namespace velqa
