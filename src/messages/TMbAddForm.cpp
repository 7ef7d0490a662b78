/*
 * Builds the dialog that names a new template category. Button1 hands the typed name to
 * TemplateLibrary on the shared connection, and Button2 rejects. An empty or taken name is
 * reported, and a storage failure goes to ShowFailure. The dialog closes accepted only when the
 * category was stored.
 */
#include "messages/TMbAddForm.h"

#include "data/PublicOperate.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "messages/TemplateLibrary.h"
#include "platform/PromptService.h"
#include "ui_TMbAddForm.h"

namespace velqa {

TMbAddForm::TMbAddForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TMbAddForm>()) {
  ui_->setupUi(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TMbAddForm::~TMbAddForm() = default;

QLineEdit* TMbAddForm::editLb() const { return ui_->editLb; }
QPushButton* TMbAddForm::Button1() const { return ui_->Button1; }
QPushButton* TMbAddForm::Button2() const { return ui_->Button2; }

void TMbAddForm::Button1Click() {
  TemplateLibrary library(GMyADO());
  const auto added = library.AddCategory(ui_->editLb->text().toStdString());
  if (added.check == TemplateLibrary::NameCheck::Empty) prompts().information("不能为空!");
  if (added.check == TemplateLibrary::NameCheck::Exists) prompts().information("已经存在该分组!");
  ShowFailure(added.stored);
  // Every outcome closes the dialog. The opener reloads its tree only on an accepted close.
  if (added.ok())
    accept();
  else
    reject();
}

}  // namespace velqa
