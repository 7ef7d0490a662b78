/*
 * Lists the custom columns of member in ListBox1 and adds, drops or renames them through
 * CustomColumns, each change written to the database at once. Each button handler reads the name
 * in editkey and the list's selection, answers a refusal with a message and goes no further, and
 * hands the ExecResult of a change to ShowFailure. FormCreate reloads the list after every
 * successful change.
 */
#include "contacts/TfrmFieldManager.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "contacts/CustomColumns.h"
#include "data/MyADO.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "platform/PromptService.h"
#include "ui_TfrmFieldManager.h"

namespace velqa {

TfrmFieldManager::TfrmFieldManager(TMyADO& db, QWidget* parent)
    : QDialog(parent), db_(db), ui_(std::make_unique<Ui::TfrmFieldManager>()) {
  ui_->setupUi(this);
  OnClick(*ui_->Button4, [this] { Button4Click(); });
  OnClick(*ui_->Button5, [this] { Button5Click(); });
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  // Fills the list before the dialog is shown, so it opens on the current columns.
  FormCreate();
}

TfrmFieldManager::~TfrmFieldManager() = default;

QLineEdit* TfrmFieldManager::editkey() const { return ui_->editkey; }
QListWidget* TfrmFieldManager::ListBox1() const { return ui_->ListBox1; }
QPushButton* TfrmFieldManager::Button1() const { return ui_->Button1; }
QPushButton* TfrmFieldManager::Button4() const { return ui_->Button4; }
QPushButton* TfrmFieldManager::Button5() const { return ui_->Button5; }

void TfrmFieldManager::FormCreate() {
  // Cleared first so that a reload does not add the names a second time; if reading fails, the
  // list stays empty and the error is shown.
  ui_->ListBox1->clear();
  try {
    for (const auto& name : CustomColumns::List(db_)) ui_->ListBox1->addItem(QString::fromStdString(name));
  } catch (const DatabaseError& e) {
    prompts().error(std::string("读取自定义属性失败：") + e.what());
  }
}

std::string TfrmFieldManager::selected() const {
  const QListWidgetItem* item = ui_->ListBox1->currentItem();
  // A current item can exist without being selected, so isSelected is checked too; the empty text
  // means nothing is selected to the callers.
  return item && item->isSelected() ? item->text().toStdString() : std::string();
}

bool TfrmFieldManager::acceptable(const std::string& name, const std::string& renamed) {
  // RefuseName gives the reason a name may not be used, or nothing; renamed stays empty when a
  // column is being added.
  if (const auto refused = CustomColumns::RefuseName(db_, name, renamed)) {
    prompts().warning(*refused);
    return false;
  }
  return true;
}

void TfrmFieldManager::Button4Click() {
  const std::string name = ui_->editkey->text().toStdString();
  // An empty name adds nothing, but the list is still reloaded below, whether or not the add
  // succeeded.
  if (!name.empty() && acceptable(name)) {
    const ExecResult added = CustomColumns::Add(db_, name);
    ShowFailure(added);
    if (added) prompts().information("添加成功");
  }
  FormCreate();
}

void TfrmFieldManager::Button5Click() {
  if (ui_->ListBox1->count() == 0) {
    prompts().information("没有要删除的属性");
    return;
  }
  const std::string name = selected();
  if (name.empty()) {
    prompts().information("先选择要删除的属性!");
    return;
  }
  const ExecResult dropped = CustomColumns::Drop(db_, name);
  ShowFailure(dropped);
  // On a failed drop the list is left as it was, without a reload.
  if (!dropped) return;
  prompts().information("删除成功");
  FormCreate();
}

void TfrmFieldManager::Button1Click() {
  const std::string name = ui_->editkey->text().toStdString();
  if (name.empty()) {
    prompts().information("属性名字不能为空字符");
    return;
  }
  if (ui_->ListBox1->count() == 0) {
    prompts().information("没有属性需要修改");
    return;
  }
  const std::string from = selected();
  if (from.empty()) {
    prompts().information("请选择要修改的属性!");
    return;
  }
  // The typed name is checked with the selected column given as the one it renames.
  if (!acceptable(name, from)) return;
  const ExecResult renamed = CustomColumns::Rename(db_, from, name);
  ShowFailure(renamed);
  if (!renamed) return;
  prompts().information("修改成功!");
  FormCreate();
}

}  // namespace velqa
