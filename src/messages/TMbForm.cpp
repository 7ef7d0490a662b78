/*
 * Runs the template library window: a tree of categories and a RecordModel table of templates.
 * Each tree node carries its stored category id under kIdRole, with 0 for the root. Clicking a
 * node or searching fills the table. Two popup menus send category commands (add, rename, delete,
 * refresh) and template commands (edit, add, delete, check all, invert, hand back) to the N*Click
 * methods. Commands that change categories rebuild the tree through InitTree. After Button2Click
 * accepts, the opener reads the picked template through selectedText.
 */
#include "messages/TMbForm.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>

#include "data/PublicOperate.h"
#include "data/RowId.h"
#include "desktop/ShowFailure.h"
#include "desktop/TFormPublic.h"
#include "desktop/WindowCommand.h"
#include "messages/TAddMbForm.h"
#include "messages/TMbAddForm.h"
#include "messages/TRecordListForm.h"
#include "platform/PromptService.h"
#include "ui_TMbForm.h"

namespace velqa {

namespace {

// Item data role under which InitTree stores each node's category id, for nodeId to read back.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

TMbForm::TMbForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TMbForm>()) {
  ui_->setupUi(this);
  templates_ = new RecordModel(GMyADO(), TemplateLibrary::Labels(), this);
  templates_->showIn(*ui_->listviewMb, {64, 235, 68});
  // Left releases on the list's viewport reach eventFilter, which turns them into check toggles
  // through the model's clickAt.
  ui_->listviewMb->viewport()->installEventFilter(this);

  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->setObjectName("PopupMenu1");
  AddCommand(*PopupMenu1_, "N1", "添加新分组", [this] { N1Click(); });
  AddCommand(*PopupMenu1_, "N2", "修改分组", [this] { N2Click(); });
  AddCommand(*PopupMenu1_, "N3", "删除分组", [this] { N3Click(); });
  AddCommand(*PopupMenu1_, "N10", "刷新", [this] { N10Click(); });
  PopupMenu2_ = new QMenu(this);
  PopupMenu2_->setObjectName("PopupMenu2");
  AddCommand(*PopupMenu2_, "N8", "修改", [this] { N8Click(); });
  AddCommand(*PopupMenu2_, "N4", "添加", [this] { N4Click(); });
  AddCommand(*PopupMenu2_, "N5", "删除", [this] { N5Click(); });
  AddCommand(*PopupMenu2_, "N6", "全选", [this] { N6Click(); });
  AddCommand(*PopupMenu2_, "N7", "反选", [this] { N7Click(); });
  AddCommand(*PopupMenu2_, "N9", "添加至发送内容", [this] { Button2Click(); });
  connect(ui_->vsmbtree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click selects and focuses the node under it, as a left click does.
    if (QTreeWidgetItem* node = ui_->vsmbtree->itemAt(at)) ui_->vsmbtree->setCurrentItem(node);
    PopupMenu1_->popup(ui_->vsmbtree->viewport()->mapToGlobal(at));
  });
  connect(ui_->listviewMb, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu2_->popup(ui_->listviewMb->viewport()->mapToGlobal(at)); });
  // A click on a node lists that category's templates through vsmbtreeClick.
  connect(ui_->vsmbtree, &QTreeWidget::itemClicked, this,
          [this] { RunCommand([this] { vsmbtreeClick(); }); });
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  OnClick(*ui_->Button2, [this] { Button2Click(); });
  // The tree is filled once here. InitTree leaves nothing selected, so the list stays empty until
  // a node is clicked or a search runs.
  RunCommand([this] { InitTree(); });
}

TMbForm::~TMbForm() = default;

QLineEdit* TMbForm::Edit1() const { return ui_->Edit1; }
QPushButton* TMbForm::Button1() const { return ui_->Button1; }
QPushButton* TMbForm::Button2() const { return ui_->Button2; }
QTreeWidget* TMbForm::vsmbtree() const { return ui_->vsmbtree; }
QTableView* TMbForm::listviewMb() const { return ui_->listviewMb; }

std::int64_t TMbForm::nodeId(const QTreeWidgetItem& node) { return node.data(0, kIdRole).toLongLong(); }

bool TMbForm::eventFilter(QObject* watched, QEvent* event) {
  // Only left-button releases on the viewport are acted on. Every event still goes on to QDialog's
  // filter, so none is swallowed.
  if (watched == ui_->listviewMb->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QPoint at = mouse->position().toPoint();
      RunCommand([this, at] { templates_->clickAt(*ui_->listviewMb, at); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Rebuilds the tree from scratch: the root (id 0) under RootCaption, then one child per stored
// category. It ends with no current item and no selection.
void TMbForm::InitTree() {
  QTreeWidget& tree = *ui_->vsmbtree;
  tree.clear();
  auto* root = new QTreeWidgetItem(&tree, QStringList{TemplateLibrary::RootCaption});
  root->setData(0, kIdRole, QVariant::fromValue<qlonglong>(0));
  for (const TMyMbTree& category : TemplateLibrary(GMyADO()).Categories()) {
    auto* node = new QTreeWidgetItem(root, QStringList{QString::fromStdString(category.Caption)});
    node->setData(0, kIdRole, QVariant::fromValue<qlonglong>(category.Id));
  }
  root->setExpanded(true);
  tree.setCurrentItem(nullptr);
  tree.clearSelection();
}

void TMbForm::vsmbtreeClick() {
  // Uses the first selected node. With none selected it returns and the list keeps its rows. The
  // root's id 0 is passed on like any other id.
  const auto selected = ui_->vsmbtree->selectedItems();
  if (selected.isEmpty()) return;
  LoadData(TemplateLibrary::CategoryTemplates(nodeId(*selected.first())));
}

void TMbForm::LoadData(const RecordQuery& query) { templates_->load(query); }

// An empty keyword only prompts. Otherwise the list is replaced by the search result, whatever
// node is selected in the tree.
void TMbForm::Button1Click() {
  const std::string keyword = ui_->Edit1->text().toStdString();
  if (keyword.empty()) {
    prompts().information("请输入要查询的内容");
    return;
  }
  LoadData(TemplateLibrary::Search(keyword));
}

// Returns the first selected row of the list, or -1 when nothing is selected. selectedText and
// Button2Click test for that -1.
int TMbForm::selectedRow() const {
  const auto rows = ui_->listviewMb->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

std::string TMbForm::selectedText() const {
  const int row = selectedRow();
  return row < 0 ? std::string() : templates_->text(row, "内容");
}

// Needs a selected row, not a checked one. accept() lets the opener read selectedText().
void TMbForm::Button2Click() {
  if (selectedRow() < 0) {
    prompts().information("选择要发送的内容!");
    return;
  }
  accept();
}

void TMbForm::N1Click() {
  TMbAddForm dialog(this);
  // TMbAddForm accepts only once the category was stored, so the tree is rebuilt only after a real
  // addition.
  if (dialog.exec() == QDialog::Accepted) {
    prompts().information("添加成功!");
    InitTree();
  }
}

void TMbForm::N2Click() {
  // Works from the current item, which the right-click handler sets, unlike N3Click, which reads
  // the selection.
  QTreeWidgetItem* node = ui_->vsmbtree->currentItem();
  // The root stands for no stored category: there is nothing to rename.
  if (!node || nodeId(*node) == 0) {
    prompts().information("没有选择任何类别");
    return;
  }
  const std::int64_t id = nodeId(*node);
  TFormPublic dialog(this);
  if (dialog.exec() == QDialog::Accepted) {
    const auto renamed = TemplateLibrary(GMyADO()).RenameCategory(id, dialog.text().toStdString());
    if (renamed.check == TemplateLibrary::NameCheck::Empty) prompts().information("不能为空!");
    if (renamed.check == TemplateLibrary::NameCheck::Exists) prompts().information("已经存在该分组!");
    ShowFailure(renamed.stored);
    if (renamed.ok()) prompts().information("修改成功!");
  }
  // The tree is rebuilt however the rename dialog ended, including a cancel or a refused name.
  InitTree();
}

void TMbForm::N3Click() {
  const auto selected = ui_->vsmbtree->selectedItems();
  // Id 0 would take every template stored without a category with it.
  if (selected.isEmpty() || nodeId(*selected.first()) == 0) {
    prompts().information("没有选择任何类别");
    return;
  }
  QTreeWidgetItem* node = selected.first();
  const ExecResult deleted = TemplateLibrary(GMyADO()).DeleteCategory(nodeId(*node));
  ShowFailure(deleted, "删除失败：");
  // The node leaves the tree only after the delete succeeded. On failure the tree keeps it and is
  // not reloaded.
  if (deleted) delete node;
}

void TMbForm::N10Click() { InitTree(); }

void TMbForm::N4Click() {
  {
    TAddMbForm dialog(this);
    dialog.exec();
  }
  InitTree();
  vsmbtreeClick();
  ui_->listviewMb->viewport()->update();
}

void TMbForm::N8Click() {
  const int row = selectedRow();
  // No selected row and a 编号 that ParseRowId rejects both end at the same prompt.
  const auto id = row < 0 ? std::nullopt : ParseRowId(templates_->text(row, "编号"));
  if (!id) {
    prompts().information("请选择一行");
    return;
  }
  {
    TAddMbForm dialog(this);
    // The dialog gets the template's id and current text. Afterwards vsmbtreeClick reloads the
    // selected category so the new text shows.
    dialog.editTemplate(*id, QString::fromStdString(templates_->text(row, "内容")));
    dialog.exec();
  }
  vsmbtreeClick();
}

// Uses the history lists' delete: it asks with the checked count, then deletes through the model.
void TMbForm::N5Click() { TRecordListForm::DeleteChecked(*templates_); }
void TMbForm::N6Click() { templates_->checkAll(); }
void TMbForm::N7Click() { templates_->invertAll(); }

}  // namespace velqa
