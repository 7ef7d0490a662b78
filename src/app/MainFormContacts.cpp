// The contact book of the main window: the group tree, the contact list and
// the commands of their menus. The handlers are thin: the rules, statements
// and dialogs live in src/contacts and get the database from here.
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/MainForm.h"
#include "contacts/GroupCommands.h"
#include "contacts/GroupTreeModel.h"
#include "contacts/MemberCommands.h"
#include "contacts/MemberExport.h"
#include "contacts/MemberFieldLabels.h"
#include "contacts/MemberListModel.h"
#include "contacts/TFormAddMember.h"
#include "contacts/TMemberLxForm.h"
#include "contacts/TMemberShowField.h"
#include "contacts/TMoveGroup.h"
#include "contacts/TTImportForm.h"
#include "contacts/TfrmFieldManager.h"
#include "contacts/Tsearchform.h"
#include "data/LoginSettings.h"
#include "data/PublicOperate.h"
#include "data/RowId.h"
#include "desktop/ModalTask.h"
#include "desktop/ShowFailure.h"
#include "desktop/TFormPublic.h"
#include "desktop/WindowCommand.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// The columns a list shows before an account's own are read.
const StringList kDefaultShowFields{"手机号码", "姓名"};
// The group tree's width when the window opens, and its least.
constexpr int kTreeWidth = 160;

// Timestamp text in local time, in the pattern given, which the group and member commands store
// with their changes.
std::string now() { return formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"); }

// A node whose Id does not parse counts as 0, which is the id N2Click refuses to rename as the
// root.
std::int64_t idOf(const TMyTree& node) { return ParseRowId(node.Id).value_or(0); }

// Tells the operator what became of a group command: a failure in the
// database's own words, and a command done says `done` if anything.
void report(const RowChange& change, const char* done, const char* refused = "") {
  // Done with an empty `done` shows nothing, so commands that only need the tree redrawn stay
  // silent. Gone and Failed use the common texts and the database's own failure.
  switch (change.outcome) {
    case Outcome::Done:
      if (*done) prompts().information(done);
      break;
    case Outcome::Gone:
      prompts().warning(GroupCommands::kGroupGone);
      break;
    case Outcome::Refused:
      prompts().information(refused);
      break;
    case Outcome::Failed:
      ShowFailure(change.failure);
      break;
  }
}

// The selected group; without one the operator is told `missing`.
std::optional<TMyTree> chosenGroup(const TMainFrom& window, const char* missing) {
  auto group = window.selectedGroup();
  if (!group) prompts().information(missing);
  return group;
}

// The mouse shows the program busy while a long command runs.
class BusyCursor {
 public:
  // The override cursor is restored in the destructor, so it comes back even when the command
  // throws. Copying is deleted so that each set has exactly one restore.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs a command's database work under the busy cursor; gives back its result.
template <class Work>
auto busy(Work&& work) {
  BusyCursor cursor;
  return work();
}

}  // namespace

// Sets up the group tree and the contact list with their models and column behaviour, then enables
// each contact command on its menu item or button.
void TMainFrom::connectContacts() {
  groupTree_ = new GroupTreeModel(this);
  groupTree_->setNodeIcon(style()->standardIcon(QStyle::SP_DirIcon));
  QTreeView& tree = *ui_->vstreemember;
  tree.setModel(groupTree_);
  tree.setSelectionMode(QAbstractItemView::SingleSelection);
  tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A caption is never cut short: its column is as wide as the widest shown
  // caption and the tree scrolls sideways; the splitter lets the operator
  // widen the tree, which starts 160 pixels wide and keeps that width when
  // the window grows. Until the operator moves the splitter, each rebuild
  // and each opened branch widen the tree to its captions where the contact
  // list keeps room.
  tree.header()->setStretchLastSection(false);
  tree.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  ui_->Splitter1->setStretchFactor(0, 0);
  ui_->Splitter1->setStretchFactor(1, 1);
  // The tree pane starts at 160 pixels. The list gets the splitter's current width, and the
  // splitter fits both sizes into the room it has.
  ui_->Splitter1->setSizes({kTreeWidth, ui_->Splitter1->width()});
  // Any drag of the splitter marks the width as chosen by hand; from then on fitTreeToCaptions
  // leaves it alone.
  connect(ui_->Splitter1, &QSplitter::splitterMoved, this, [this] { treeSizedByHand_ = true; });
  connect(&tree, &QTreeView::expanded, this, [this] { RunCommand([this] { fitTreeToCaptions(); }); });
  // The tree's events also pass through this window's eventFilter.
  tree.installEventFilter(this);
  connect(&tree, &QTreeView::clicked, this, [this] { RunCommand([this] { vstreememberClick(); }); });

  FMemberRows = new MemberListModel(this);
  QTableView& list = *ui_->listMember;
  list.setModel(FMemberRows);
  list.setSelectionMode(QAbstractItemView::SingleSelection);
  list.setWordWrap(false);
  list.verticalHeader()->hide();
  // Long lists: every row has the same height and is never measured.
  list.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row is one line of the list font plus 6 pixels, e.g. a 14-pixel font gives 20-pixel
  // rows.
  list.verticalHeader()->setDefaultSectionSize(list.fontMetrics().height() + 6);
  list.horizontalHeader()->setSectionsClickable(true);
  list.horizontalHeader()->setHighlightSections(false);
  connect(list.horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { RunCommand([this, column] { listMemberColumnClick(column); }); });

  enableItem("N43", &TMainFrom::N43Click);
  enableItem("N1", &TMainFrom::N1Click);
  enableItem("N2", &TMainFrom::N2Click);
  enableItem("N11", &TMainFrom::N11Click);
  enableItem("N13", &TMainFrom::N13Click);
  enableItem("N41", &TMainFrom::N41Click);
  enableItem("N44", &TMainFrom::N44Click);
  enableItem("N8", &TMainFrom::N8Click);
  enableItem(ui_->ItemAddMember, &TMainFrom::RzGroup2Items0Click);
  enableItem(ui_->ItemAddMemberLb, &TMainFrom::RzGroup2Items1Click);
  enableButton(ui_->RzGroup2Items0, &TMainFrom::RzGroup2Items0Click);
  enableButton(ui_->RzGroup2Items1, &TMainFrom::RzGroup2Items1Click);

  enableItem("N9", &TMainFrom::N9Click);
  enableItem("N14", &TMainFrom::N14Click);
  enableItem("N15", &TMainFrom::N15Click);
  enableItem("N28", &TMainFrom::N28Click);
  enableItem("N32", &TMainFrom::N32Click);
  enableItem("N33", &TMainFrom::N33Click);
  enableItem("N34", &TMainFrom::N34Click);
  enableItem("N35", &TMainFrom::N35Click);
  enableItem("N36", &TMainFrom::N36Click);
  enableItem("y1", &TMainFrom::y1Click);
  enableItem("N45", &TMainFrom::N45Click);
  enableItem("N59", &TMainFrom::N59Click);
  enableItem(ui_->N21, &TMainFrom::RzGroup2Items2Click);
  enableItem("N29", &TMainFrom::N29Click);
  enableButton(ui_->RzGroup2Items2, &TMainFrom::RzGroup2Items2Click);
  enableItem("N12", &TMainFrom::N12Click);
  enableItem("N55", &TMainFrom::N55Click);
  enableItem(ui_->N24, &TMainFrom::RzGroup2Items3Click);
  enableButton(ui_->RzGroup2Items3, &TMainFrom::RzGroup2Items3Click);
  enableButton(ui_->ToolButton3, &TMainFrom::ToolButton3Click);
  enableButton(ui_->ToolButton4, &TMainFrom::ToolButton4Click);
  ui_->CheckBox1->setEnabled(true);
  ui_->CheckBox2->setEnabled(true);
  // The tick boxes are not commands with a QAction, so they are wired with OnClick instead of
  // enableButton.
  OnClick(*ui_->CheckBox1, [this] { CheckBox1Click(); });
  OnClick(*ui_->CheckBox2, [this] { CheckBox2Click(); });
}

// Clearing also resets the sort toggle, so the next header click sorts ascending, and goes back to
// the two default columns at 96 and 90 pixels.
void TMainFrom::clearContacts() {
  FSortDescending = 0;
  groupTree_->clear();
  FMemberRows->clearRows();
  FMemberRows->setShowFields(kDefaultShowFields);
  ui_->listMember->setColumnWidth(0, 96);
  ui_->listMember->setColumnWidth(1, 90);
}

// The tree is reloaded from the account database, and its root is opened before fitting so that
// the first level counts towards the caption width.
void TMainFrom::InitTree() {
  groupTree_->clear();
  groupTree_->setTree(GroupTree::Load(GMyADO(), true));
  ui_->vstreemember->expand(groupTree_->rootIndex());
  fitTreeToCaptions();
}

// Worked example: captions of 300, a frame of 1 and a 16-pixel scroll bar need 318; a total of 800
// allows up to 400, so the tree becomes 318. With a total of 280 the limit is max(160, 140) = 160,
// and captions needing 68 are also raised to 160.
void TMainFrom::fitTreeToCaptions() {
  QTreeView& tree = *ui_->vstreemember;
  // A tree not shown yet has no measures; its showing fits it.
  if (treeSizedByHand_ || !tree.isVisible()) return;
  QSplitter& splitter = *ui_->Splitter1;
  const QList<int> sizes = splitter.sizes();
  // The fit only works on the two panes, tree and list.
  if (sizes.size() != 2) return;
  // Lays the items out now so that the column, which sizes itself to its contents, reports the
  // width of the captions shown at this moment.
  tree.doItemsLayout();
  const int captions = tree.header()->sectionSize(0);
  int needed = captions + 2 * tree.frameWidth() + tree.verticalScrollBar()->sizeHint().width();
  // The contact list keeps at least its share beside a 160-pixel tree.
  const int total = sizes[0] + sizes[1];
  needed = std::clamp(needed, kTreeWidth, std::max(kTreeWidth, total / 2));
  // An unchanged width does not call setSizes again.
  if (needed == sizes[0]) return;
  splitter.setSizes({needed, total - needed});
}

// The columns are read from the operator's saved choice for the account, falling back to number
// and name, and each gets 100 pixels.
void TMainFrom::InitMemberList() {
  StringList fields = LoginSettings().readShownColumns(GSetting(SettingKey::LoginName));
  if (fields.empty()) fields = kDefaultShowFields;
  FMemberRows->setShowFields(fields);
  for (int column = 0; column < FMemberRows->columnCount(); ++column)
    ui_->listMember->setColumnWidth(column, 100);
  // The first column holds the tick box besides its 100 pixels of text.
  ui_->listMember->setColumnWidth(0, 100 + style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                         2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin));
}

// The tree allows a single selection, so the first selected index is the group; its record is
// looked up in the model.
std::optional<TMyTree> TMainFrom::selectedGroup() const {
  const QModelIndexList selected = ui_->vstreemember->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return std::nullopt;
  return groupTree_->record(selected.first());
}

// Every load hides the sort arrow; listMemberColumnClick shows it again after its own load.
void TMainFrom::LoadData(const std::string& clause, const std::vector<SqlValue>& params) {
  // Only a header click's own load is shown as sorted.
  ui_->listMember->horizontalHeader()->setSortIndicatorShown(false);
  FMemberRows->LoadData(GMyADO(), clause, params);
}

// The group id goes both to the clause builder and as the query's bound parameter.
void TMainFrom::vstreememberClick() {
  if (const auto group = selectedGroup())
    LoadData(GroupMembersClause(GMyADO(), idOf(*group)), {idOf(*group)});
}

// FSortDescending alternates between 0 and 1. The first click on any column sorts ascending and
// the next one descending, because the toggle is shared across all columns. An empty list leaves
// the toggle unchanged.
void TMainFrom::listMemberColumnClick(int column) {
  if (FMemberRows->rowCount() == 0) return;
  // Columns are in showFields order, so the clicked section's index names its caption.
  const std::string caption = FMemberRows->showFields()[static_cast<std::size_t>(column)];
  const bool descending = FSortDescending == 1;
  const std::string order = MemberSortClause(caption, descending);
  FSortDescending = 1 - FSortDescending;
  const auto group = selectedGroup();
  if (!group) return;
  LoadData(GroupMembersClause(GMyADO(), idOf(*group), order), {idOf(*group)});
  QHeaderView* header = ui_->listMember->horizontalHeader();
  // When MemberSortClause gives no order for the caption, the list is loaded unsorted and no arrow
  // is shown.
  header->setSortIndicatorShown(!order.empty());
  header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TMainFrom::N43Click() { InitTree(); }

// Deletes the group after a Yes. Only a successful delete empties the contact list, since its rows
// may belong to the deleted group.
void TMainFrom::N1Click() {
  const auto group = chosenGroup(*this, "选择要删除的节点");
  if (!group) return;
  if (prompts().message("确定要删除该分组码，该分组及其子分组和分组下的号码都将被删除?", "删除分组",
                        PromptService::Buttons::YesNo,
                        PromptService::Icon::Question) != PromptService::Answer::Yes)
    return;
  const ExecResult deleted = GroupCommands::DeleteGroup(GMyADO(), idOf(*group));
  // The tree is rebuilt whatever became of the delete.
  InitTree();
  if (!deleted) {
    ShowFailure(deleted, "");
    return;
  }
  FMemberRows->clearRows();
}

// The root (id 0) cannot be renamed. The tree is rebuilt even when the dialog is cancelled.
void TMainFrom::N2Click() {
  const auto group = chosenGroup(*this, "没有选择任何类别");
  if (!group) return;
  if (idOf(*group) == 0) {
    prompts().information(GroupCommands::kRootNotRenamed);
    return;
  }
  TFormPublic dialog(this);
  if (dialog.exec() == QDialog::Accepted)
    report(GroupCommands::RenameGroup(GMyADO(), idOf(*group), dialog.text().toStdString()),
           GroupCommands::kRenamed);
  InitTree();
}

void TMainFrom::N11Click() { MemberLbAdd(); }
void TMainFrom::RzGroup2Items1Click() { MemberLbAdd(); }

// The dialog gets the selected group as parent and the next free group order, and it writes the
// new group itself; the tree is rebuilt only on Accept.
void TMainFrom::MemberLbAdd() {
  const auto group = chosenGroup(*this, "先选择一个分组");
  if (!group) return;
  TMemberLxForm dialog(GMyADO(), this);
  dialog.setParentAndOrder(idOf(*group), GroupCommands::NextGroupOrder(GMyADO()));
  if (dialog.exec() == QDialog::Accepted) InitTree();
}

// Gives no prompt when nothing is selected; a refused move is explained as the root not being
// movable.
void TMainFrom::N41Click() {
  const auto group = selectedGroup();
  if (!group) return;
  report(GroupCommands::MoveGroupUp(GMyADO(), idOf(*group), now()), "", "您选择的是根目录，根目录不能移动");
}

// A move onto itself is refused and leaves the tree as it is; any other outcome, including a
// failure, rebuilds it.
void TMainFrom::N44Click() {
  const auto group = chosenGroup(*this, "请选择要移动的类比!");
  if (!group) return;
  TMoveGroup dialog(GMyADO(), this);
  if (dialog.exec() != QDialog::Accepted || !dialog.chosenGroup()) return;
  const RowChange change = GroupCommands::MoveGroup(GMyADO(), idOf(*group), *dialog.chosenGroup(), now());
  report(change, GroupCommands::kMoved, GroupCommands::kMoveOntoItself);
  if (change.outcome != Outcome::Refused) InitTree();
}

// With no selection, the contact goes under the tree's root node, after the operator is told so.
void TMainFrom::MemberAdd() {
  auto group = selectedGroup();
  if (!group) {
    prompts().information("您没有选择任何分组，号码资料将添加在根目录下");
    group = groupTree_->tree().node(GroupTree::Root).data;
  }
  TFormAddMember dialog(GMyADO(), this);
  dialog.setGroup(idOf(*group), QString::fromStdString(group->Caption));
  dialog.exec();
}

// The tree is rebuilt whatever the dialog ended with.
void TMainFrom::N13Click() {
  MemberAdd();
  InitTree();
}

void TMainFrom::RzGroup2Items0Click() { N13Click(); }

// The contact is found by the 编号 value of the selected row; a row whose 编号 does not parse does
// nothing.
void TMainFrom::N8Click() {
  const QModelIndexList selected = ui_->listMember->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const auto id = ParseRowId(FMemberRows->value(selected.first().row(), "编号"));
  if (!id) return;
  TFormAddMember dialog(GMyADO(), this);
  dialog.editMember(*id);
  if (dialog.exec() == QDialog::Rejected) vstreememberClick();
}

// The question carries the count, e.g. 3 ticked contacts ask "3条记录将被删除,是否继续?". The ticked rows
// leave the list only after the database delete succeeds, so the list matches the database without
// a reload.
void TMainFrom::N9Click() {
  const auto ids = MemberCommands::CheckedIds(*FMemberRows);
  if (ids.empty()) {
    prompts().information(MemberCommands::kNothingToDelete);
    return;
  }
  char question[64];
  std::snprintf(question, sizeof question, "%d条记录将被删除,是否继续?", static_cast<int>(ids.size()));
  if (prompts().message(question, "删除记录", PromptService::Buttons::YesNo, PromptService::Icon::Question) !=
      PromptService::Answer::Yes)
    return;
  if (const auto deleted = busy([&] { return MemberCommands::DeleteMembers(GMyADO(), ids); }); !deleted) {
    ShowFailure(deleted, "删除失败：");
    return;
  }
  FMemberRows->removeChecked();
  prompts().information(MemberCommands::kDeleted);
  InitTree();
}

void TMainFrom::ToolButton4Click() { N9Click(); }

void TMainFrom::N14Click() { FMemberRows->setAllChecked(true); }

void TMainFrom::N15Click() { FMemberRows->invertChecked(); }

void TMainFrom::CheckBox1Click() { FMemberRows->setAllChecked(ui_->CheckBox1->isChecked()); }

void TMainFrom::CheckBox2Click() { N15Click(); }

// A typed text that is not a count is shown back in the error, and no tick changes.
void TMainFrom::N28Click() {
  TFormPublic dialog(this);
  dialog.setWords("选择数量", "输入选择数量:");
  if (dialog.exec() != QDialog::Accepted) return;
  const std::string typed = dialog.text().toStdString();
  const auto n = MemberCommands::ParseTickCount(typed);
  if (!n) {
    prompts().error(MemberCommands::NotACount(typed));
    return;
  }
  MemberCommands::TickFirst(*FMemberRows, *n);
}

void TMainFrom::N32Click() { MemberCommands::TickByRule(*FMemberRows, MemberCommands::TickRule::Invalid); }
void TMainFrom::N33Click() {
  MemberCommands::TickByRule(*FMemberRows, MemberCommands::TickRule::ChinaMobile);
}
void TMainFrom::N34Click() {
  MemberCommands::TickByRule(*FMemberRows, MemberCommands::TickRule::ChinaUnicom);
}
void TMainFrom::N35Click() {
  MemberCommands::TickByRule(*FMemberRows, MemberCommands::TickRule::ChinaTelecom);
}
void TMainFrom::N36Click() { MemberCommands::TickByRule(*FMemberRows, MemberCommands::TickRule::Phs); }

// The ticked contacts go to the group chosen in the dialog. Cancelling, or closing without a
// group, does nothing; a success removes them from the list shown.
void TMainFrom::y1Click() {
  const auto ids = MemberCommands::CheckedIds(*FMemberRows);
  if (ids.empty()) {
    prompts().information(MemberCommands::kNothingToMove);
    return;
  }
  TMoveGroup dialog(GMyADO(), this);
  if (dialog.exec() != QDialog::Accepted || !dialog.chosenGroup()) return;
  const std::int64_t target = *dialog.chosenGroup();
  if (const auto moved = busy([&] { return MemberCommands::MoveMembers(GMyADO(), ids, target, now()); });
      !moved) {
    ShowFailure(moved, "移动失败：");
    return;
  }
  FMemberRows->removeChecked();
  prompts().information(MemberCommands::kMoved);
  InitTree();
}

// Numbers the listed rows in the 预约号 column. Each refusal has its own message, and only a
// completed numbering rebuilds the tree.
void TMainFrom::N45Click() {
  const auto result = busy([&] { return MemberCommands::WriteAppointmentNumbers(GMyADO(), *FMemberRows); });
  switch (result.outcome) {
    case MemberCommands::Numbering::Failed:
      ShowFailure(result.failure, "产生预约号失败：");
      break;
    case MemberCommands::Numbering::NoRows:
      prompts().information(MemberCommands::kNoRows);
      break;
    case MemberCommands::Numbering::TooManyRows:
      prompts().information(MemberCommands::kTooManyRows);
      break;
    case MemberCommands::Numbering::NoColumn:
      prompts().warning(MemberCommands::kNoAppointmentColumn);
      break;
    case MemberCommands::Numbering::Done:
      prompts().information(MemberCommands::kNumbered);
      InitTree();
      break;
  }
}

// A search that gives no clause leaves the list as it was.
void TMainFrom::ToolButton3Click() {
  Tsearchform dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (const auto query = MemberCommands::SearchClause(dialog.criteria()))
    LoadData(query->clause, query->params);
}

void TMainFrom::RzGroup2Items3Click() { ExportMemberData(); }

void TMainFrom::ExportMemberData() {
  auto path = prompts().saveFile(MemberExport::SaveRequest(GAppPath(), clock().now()));
  if (!path) return;
  // A name typed without an extension still opens as a workbook.
  if (std::filesystem::path(*path).extension().empty()) *path += ".xlsx";
  // The step reads through a connection of its own.
  TMyADO db(GConnectionString());
  // A file that cannot be opened is told once, not again as a failed export.
  if (const ExecResult opened = db.OpenResult(); !opened) {
    ShowFailure(opened);
    return;
  }
  try {
    // Worked example: 250 of 1000 contacts written shows 25%. When done reaches total (at once
    // when there are no contacts), only the saving stage is shown, so there is no division by
    // zero. Returning false after a cancel ends the export with Cancelled, which is caught without
    // any message.
    ModalTask::Run(this, "导出数据", [&](TaskProgress& progress) {
      progress.stage("正在导出联系人...");
      MemberExport::Write(db, *path, MemberExport::kSheetRows,
                          [&progress](std::size_t done, std::size_t total) {
                            // Packing the workbook after the last contact takes a time not known.
                            if (done >= total) {
                              progress.stage("正在保存文件...");
                            } else {
                              progress.percent(static_cast<int>(done * 100 / total));
                            }
                            return !progress.cancelled();
                          });
    });
  } catch (const MemberExport::Cancelled&) {
  } catch (const std::exception& e) {
    prompts().error(std::string("导出失败：") + e.what());
  }
}

// The clipboard's text is stored as contacts of the selected group with the current time. A
// failure stops there; otherwise the tree is rebuilt.
void TMainFrom::N59Click() {
  const auto group = chosenGroup(*this, MemberCommands::kNoGroupToSaveInto);
  if (!group) return;
  const std::string text = clipboard_->text();
  if (const auto pasted =
          busy([&] { return MemberCommands::PasteNumbers(GMyADO(), text, idOf(*group), now()); });
      !pasted.failure) {
    ShowFailure(pasted.failure, "粘贴号码失败：");
    return;
  }
  InitTree();
}

// Imports into the selected group. After an accepted import, both the tree and the shown columns
// are read again.
void TMainFrom::RzGroup2Items2Click() {
  const auto group = chosenGroup(*this, "请先选择一个分组!");
  if (!group) return;
  TTImportForm wizard(GMyADO(), this);
  wizard.setGroup(idOf(*group));
  if (wizard.exec() != QDialog::Accepted) return;
  InitTree();
  InitMemberList();
}

void TMainFrom::N29Click() { RzGroup2Items2Click(); }

// The column choice is saved per account by the dialog; accepting it re-reads the columns for the
// list.
void TMainFrom::N12Click() {
  TMemberShowField dialog(GMyADO(), GSetting(SettingKey::LoginName), this);
  if (dialog.exec() == QDialog::Accepted) InitMemberList();
}

// The custom columns are changed in the dialog; the list and its columns are not refreshed
// afterwards.
void TMainFrom::N55Click() {
  TfrmFieldManager dialog(GMyADO(), this);
  dialog.exec();
}

}  // namespace velqa
