/*
 * Dialog whose Button1 accepts and Button2 rejects; criteria() turns only the ticked boxes into
 * fields of a SearchCriteria and leaves each unticked criterion unset.
 */
#include "contacts/Tsearchform.h"

#include "ui_Tsearchform.h"

namespace velqa {

Tsearchform::Tsearchform(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::Tsearchform>()) {
  ui_->setupUi(this);
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

Tsearchform::~Tsearchform() = default;

QLineEdit* Tsearchform::editphone() const { return ui_->editphone; }
QCheckBox* Tsearchform::checkphone() const { return ui_->checkphone; }
QLineEdit* Tsearchform::editname() const { return ui_->editname; }
QCheckBox* Tsearchform::checkname() const { return ui_->checkname; }
QDateEdit* Tsearchform::DateTimePicker1() const { return ui_->DateTimePicker1; }
QCheckBox* Tsearchform::checkbirth() const { return ui_->checkbirth; }

MemberCommands::SearchCriteria Tsearchform::criteria() const {
  MemberCommands::SearchCriteria criteria;
  if (ui_->checkphone->isChecked()) criteria.phone = ui_->editphone->text().toStdString();
  if (ui_->checkname->isChecked()) criteria.name = ui_->editname->text().toStdString();
  if (ui_->checkbirth->isChecked())
    criteria.birthday = ui_->DateTimePicker1->date().toString("MM-dd").toStdString();
  return criteria;
}

}  // namespace velqa
