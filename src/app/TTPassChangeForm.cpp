#include "app/TTPassChangeForm.h"

#include "desktop/WindowCommand.h"
#include "platform/Cp936.h"
#include "platform/PromptService.h"
#include "ui_TTPassChangeForm.h"

namespace velqa {

TTPassChangeForm::TTPassChangeForm(std::string currentPassword, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TTPassChangeForm>()),
      currentPassword_(std::move(currentPassword)) {
  ui_->setupUi(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
  if (parent) move(parent->geometry().center() - rect().center());
}

TTPassChangeForm::~TTPassChangeForm() = default;

QLineEdit* TTPassChangeForm::Edit1() const { return ui_->Edit1; }
QLineEdit* TTPassChangeForm::Edit2() const { return ui_->Edit2; }
QPushButton* TTPassChangeForm::Button1() const { return ui_->Button1; }
QPushButton* TTPassChangeForm::Button2() const { return ui_->Button2; }
std::string TTPassChangeForm::newPassword() const { return ui_->Edit2->text().toStdString(); }

void TTPassChangeForm::Button1Click() {
  // Blanks count as text: a password is taken as typed.
  if (ui_->Edit1->text().isEmpty() || ui_->Edit2->text().isEmpty()) {
    prompts().warning(EmptyMessage);
    return;
  }
  // The service takes code page 936: a character it cannot carry is named
  // here, where the operator can change it, not lost in a failed request.
  if (const auto bad = cp936::firstUnrepresentable(newPassword())) {
    prompts().warning("新密码中的字符“" + *bad + "”无法发送，请删除后再试。");
    ui_->Edit2->setFocus();
    return;
  }
  if (ui_->Edit1->text().toStdString() != currentPassword_) {
    prompts().warning(WrongOldMessage);
    ui_->Edit1->selectAll();
    ui_->Edit1->setFocus();
    return;
  }
  accept();
}

}  // namespace velqa
