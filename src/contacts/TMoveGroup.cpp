/*
 * A dialog that shows the group tree from GroupTree::Load in a GroupTreeModel and lets the
 * operator pick a target group. Button1Click turns the selected node's Id text into chosen_ and
 * closes with OK. The caller reads the id through chosenGroup().
 */
#include "contacts/TMoveGroup.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "contacts/GroupTreeModel.h"
#include "data/RowId.h"
#include "desktop/WindowCommand.h"
#include "platform/PromptService.h"
#include "ui_TMoveGroup.h"

namespace velqa {

TMoveGroup::TMoveGroup(TMyADO& db, QWidget* parent)
    : QDialog(parent), db_(db), ui_(std::make_unique<Ui::TMoveGroup>()), model_(new GroupTreeModel(this)) {
  ui_->setupUi(this);
  ui_->vstreemember->setModel(model_);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
  InitTree();
}

TMoveGroup::~TMoveGroup() = default;

QTreeView* TMoveGroup::vstreemember() const { return ui_->vstreemember; }
QLineEdit* TMoveGroup::editsjid() const { return ui_->editsjid; }
QPushButton* TMoveGroup::Button1() const { return ui_->Button1; }
QPushButton* TMoveGroup::Button2() const { return ui_->Button2; }

void TMoveGroup::InitTree() {
  model_->setTree(GroupTree::Load(db_, false));
  // Expanding the root shows the top-level groups without a click.
  ui_->vstreemember->expand(model_->rootIndex());
}

void TMoveGroup::Button1Click() {
  // The highlighted node: a view may hold a current index nobody chose.
  const QModelIndexList selected = ui_->vstreemember->selectionModel()->selectedIndexes();
  // The model may give no record for an index, which is handled like an empty selection.
  const auto chosen = selected.isEmpty() ? std::nullopt : model_->record(selected.first());
  if (!chosen) {
    prompts().information("没有选择任何类别");
    return;
  }
  // An Id that ParseRowId cannot read falls back to 0, the root.
  chosen_ = ParseRowId(chosen->Id).value_or(0);
  ui_->editsjid->setText(QString::number(*chosen_));
  accept();
}

}  // namespace velqa
