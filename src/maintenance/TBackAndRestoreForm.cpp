/*
 * Binds the designer form to the dialog, wires Button1 to accept and Button2 to reject, and
 * exposes the widgets along with the operator's choice.
 */
#include "maintenance/TBackAndRestoreForm.h"

#include "ui_TBackAndRestoreForm.h"

namespace velqa {

TBackAndRestoreForm::TBackAndRestoreForm(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TBackAndRestoreForm>()) {
  ui_->setupUi(this);
  // System menu and minimise box only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TBackAndRestoreForm::~TBackAndRestoreForm() = default;

QRadioButton* TBackAndRestoreForm::rbclient() const { return ui_->rbclient; }
QRadioButton* TBackAndRestoreForm::rbserver() const { return ui_->rbserver; }
QPushButton* TBackAndRestoreForm::Button1() const { return ui_->Button1; }
QPushButton* TBackAndRestoreForm::Button2() const { return ui_->Button2; }

// Only rbclient is read: when neither radio button is checked, the answer is the server.
bool TBackAndRestoreForm::onLocalDisk() const { return ui_->rbclient->isChecked(); }

}  // namespace velqa
