/*
 * A dialog that adds one contact group. setParentAndOrder sets the parent and the sort order.
 * Button1Click stores the name typed in editLb with those values and a timestamp through
 * GroupCommands::AddGroup, then closes.
 */
#include "contacts/TMemberLxForm.h"

#include "contacts/GroupCommands.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "ui_TMemberLxForm.h"

namespace velqa {

TMemberLxForm::TMemberLxForm(TMyADO& db, QWidget* parent)
    : QDialog(parent), db_(db), ui_(std::make_unique<Ui::TMemberLxForm>()) {
  ui_->setupUi(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TMemberLxForm::~TMemberLxForm() = default;

QLineEdit* TMemberLxForm::editLb() const { return ui_->editLb; }
QLineEdit* TMemberLxForm::Edit1() const { return ui_->Edit1; }
QLineEdit* TMemberLxForm::Edit2() const { return ui_->Edit2; }
QPushButton* TMemberLxForm::Button1() const { return ui_->Button1; }
QPushButton* TMemberLxForm::Button2() const { return ui_->Button2; }

// Edit1 and Edit2 only mirror the values; Button1Click reads parent_ and order_, not the edits.
void TMemberLxForm::setParentAndOrder(std::int64_t parent, std::int64_t order) {
  parent_ = parent;
  order_ = order;
  ui_->Edit1->setText(QString::number(parent));
  ui_->Edit2->setText(QString::number(order));
}

void TMemberLxForm::Button1Click() {
  // Unlike the contact dialog, the group is stamped with a time down to the second.
  const std::string now = formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss");
  const ExecResult added =
      GroupCommands::AddGroup(db_, ui_->editLb->text().toStdString(), parent_, order_, now);
  ShowFailure(added);
  if (added) prompts().information("添加成功");
  // accept() runs after a failed insert as well, so the caller rebuilds its tree either way.
  accept();
}

}  // namespace velqa
