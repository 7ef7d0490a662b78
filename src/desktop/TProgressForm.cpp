/*
 * A progress dialog in which the cancel button, Escape and any close request all end in reject.
 * reject emits cancelRequested at most once. The window itself stays open until its owner closes
 * it when the step ends.
 */
#include "desktop/TProgressForm.h"

#include <QCloseEvent>

#include "ui_TProgressForm.h"

namespace velqa {

TProgressForm::TProgressForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TProgressForm>()) {
  ui_->setupUi(this);
  // With CustomizeWindowHint and only the title hint, the title bar has no close button or other
  // buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  connect(ui_->Button1, &QPushButton::clicked, this, &TProgressForm::reject);
}

TProgressForm::~TProgressForm() = default;

QLabel* TProgressForm::Label1() const { return ui_->Label1; }
QProgressBar* TProgressForm::ProgressBar1() const { return ui_->ProgressBar1; }
QPushButton* TProgressForm::Button1() const { return ui_->Button1; }

void TProgressForm::setStage(const QString& text) {
  // Once cancel has been pressed (button visible but disabled), the cancelling text stays in
  // place. The bar still turns busy.
  if (ui_->Button1->isEnabled() || ui_->Button1->isHidden()) ui_->Label1->setText(text);
  // A range of 0..0 shows a busy bar with no fraction.
  ui_->ProgressBar1->setRange(0, 0);
}

void TProgressForm::setPercent(int value) {
  ui_->ProgressBar1->setRange(0, 100);
  ui_->ProgressBar1->setValue(value);
}

void TProgressForm::setCancellable(bool cancellable) { ui_->Button1->setVisible(cancellable); }

void TProgressForm::reject() {
  // Only a visible, enabled button can cancel. So a second press, Escape or close emits nothing,
  // and a form that is not cancellable never emits.
  if (ui_->Button1->isHidden() || !ui_->Button1->isEnabled()) return;
  ui_->Button1->setEnabled(false);
  ui_->Label1->setText(QStringLiteral("正在取消…"));
  emit cancelRequested();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; the close becomes a cancel request instead.
  event->ignore();
  reject();
}

}  // namespace velqa
