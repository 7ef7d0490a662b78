// The send list of the main window: the numbers of the next send, their view
// and the commands of its popup menu.
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>
#include <optional>

#include "app/MainForm.h"
#include "contacts/GroupTreeModel.h"
#include "contacts/MemberCommands.h"
#include "contacts/MemberListModel.h"
#include "contacts/NumbersIntoGroup.h"
#include "contacts/TFormAddMember.h"
#include "data/PublicOperate.h"
#include "data/RowId.h"
#include "desktop/ModalTask.h"
#include "desktop/SendListModel.h"
#include "desktop/SendListView.h"
#include "desktop/ShowFailure.h"
#include "desktop/TFormPublic.h"
#include "desktop/WindowCommand.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "sending/Blacklist.h"
#include "sending/SendList.h"
#include "sending/SendListCommands.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// Each handler builds a fresh command object over the list. The blacklist goes in as a loader, so
// Blacklist::load reads it only when the commands call that lambda.
SendListCommands commandsFor(SendList& list) {
  return SendListCommands(list, [] { return Blacklist::load(GMyADO()); });
}

// The number the operator picked in the send list, or nothing after telling
// that none is picked.
std::optional<QString> pickedNumber(const QAbstractItemView& view, const SendListModel& model) {
  // The view is in single selection, so the first selected index is the only one; the model turns
  // its row into a number.
  const QModelIndexList selected = view.selectionModel()->selectedIndexes();
  if (selected.isEmpty()) {
    prompts().information("没有选择任何号码");
    return std::nullopt;
  }
  return model.numberAt(selected.first().row());
}

// Takes every drag onto the send list and hands a drop to the window.
class DropOnSendList : public QObject {
 public:
  DropOnSendList(QObject* parent, std::function<void(const QMimeData*)> dropped)
      : QObject(parent), dropped_(std::move(dropped)) {}

 protected:
  // Drag enter and move must be accepted, or Qt never delivers the drop. Returning true keeps the
  // viewport's own drag handling out, and all other events go to the base filter.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
        static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
        return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        drop->acceptProposedAction();
        dropped_(drop->mimeData());
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<void(const QMimeData*)> dropped_;
};

}  // namespace

void TMainFrom::connectSending() {
  sendList_ = std::make_unique<SendList>();
  sendListModel_ = std::make_unique<SendListModel>(*sendList_);
  SendListView& view = *ui_->vsttreePhone;
  // Single selection is what pickedNumber and N5Click rely on when they take the first selected
  // index.
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setModel(sendListModel_.get());

  enableItem("N5", &TMainFrom::N5Click);
  enableItem("N6", &TMainFrom::N6Click);
  enableItem("N16", &TMainFrom::N16Click);
  enableItem("N25", &TMainFrom::N25Click);
  enableItem("N26", &TMainFrom::N26Click);
  enableItem("N27", &TMainFrom::N27Click);
  enableItem("N37", &TMainFrom::N37Click);
  enableItem("N38", &TMainFrom::N38Click);
  enableItem("N39", &TMainFrom::N39Click);
  enableItem("N47", &TMainFrom::N47Click);
  enableItem("N53", &TMainFrom::SearchPhoneClick);

  ui_->editphone->setEnabled(true);
  ui_->btSend->setEnabled(true);
  // Each text change of the number edit runs editphoneChange, and each change of the message runs
  // mmcontentChange, both through RunCommand.
  connect(ui_->editphone, &QLineEdit::textChanged, this,
          [this] { RunCommand([this] { editphoneChange(); }); });
  OnClick(*ui_->btSend, [this] { btSendClick(); });
  connect(ui_->mmcontent, &QPlainTextEdit::textChanged, this,
          [this] { RunCommand([this] { mmcontentChange(); }); });
  connectSendFromContacts();
  GetStatus();
}

// Both arguments are ignored: the model is only told that one row was appended, so the caller must
// have just added exactly one entry at the end.
void TMainFrom::AddphoneNode(int, const std::string&) { sendListModel_->appendedRows(1); }

// The count is ignored and the whole model is refreshed, for changes that may insert, remove or
// reorder rows anywhere.
void TMainFrom::InitCount(int) { sendListModel_->refresh(); }

void TMainFrom::AddPickedNumbers() {
  const auto picked = TakeGPickedNumbers();
  if (!picked) return;
  auto commands = commandsFor(*sendList_);
  // The model is told of as many rows at the end as addPicked reports.
  sendListModel_->appendedRows(commands.addPicked(*picked));
  GetStatus();
}

void TMainFrom::typedNumber(bool onEnter) {
  auto commands = commandsFor(*sendList_);
  const std::string text = ui_->editphone->text().toStdString();
  // onEnter only chooses typedOnEnter over typedOnChange. The first try refuses blacklisted
  // numbers; a Blacklisted result asks the operator, and Yes repeats the call with blacklistedToo
  // set.
  const auto typed = [&](bool blacklistedToo) {
    return onEnter ? commands.typedOnEnter(text, blacklistedToo)
                   : commands.typedOnChange(text, blacklistedToo);
  };
  auto result = typed(false);
  if (result == SendListCommands::Typed::Invalid) prompts().information(SendListCommands::NotANumber);
  if (result == SendListCommands::Typed::Blacklisted &&
      prompts().message(SendListCommands::BlacklistedQuestion, SendListCommands::BlacklistedCaption,
                        PromptService::Buttons::YesNo,
                        PromptService::Icon::Question) == PromptService::Answer::Yes)
    result = typed(true);
  // On Added the new number is the list's last entry, which is what the single appended row of
  // AddphoneNode assumes.
  if (result == SendListCommands::Typed::Added)
    AddphoneNode(-1, std::string((*sendList_)[sendList_->count() - 1]));
  if (SendListCommands::clearsEdit(result)) {
    // Clearing emits textChanged, so typedNumber runs once more with empty text.
    ui_->editphone->clear();
    GetStatus();
  }
}

void TMainFrom::editphoneChange() { typedNumber(false); }

void TMainFrom::editphoneKeyUp() { typedNumber(true); }

void TMainFrom::N5Click() {
  const QModelIndexList selected = ui_->vsttreePhone->selectionModel()->selectedIndexes();
  // Unlike the commands that use pickedNumber, an empty selection here removes nothing and shows
  // no prompt. Removal goes through the model, so the view drops the row.
  if (!selected.isEmpty()) sendListModel_->removeNumberAt(selected.first().row());
  GetStatus();
}

void TMainFrom::N6Click() {
  // Cleared through the model, so the view resets with the list.
  sendListModel_->clear();
  GetStatus();
}

void TMainFrom::N16Click() {
  const auto path = prompts().openFile(SendListCommands::importFileRequest());
  if (!path) return;
  auto commands = commandsFor(*sendList_);
  // A large workbook (or a file that never ends) is read behind the progress
  // window, whose 取消 ends the reading.
  const auto imported =
      commands.importChosen(*path, [this](const auto& step) { ModalTask::Run(this, "导入号码文件", step); });
  // An error is shown even when some numbers came in. The whole view is refreshed because a sorted
  // list may place imported numbers anywhere.
  if (!imported.error.empty()) prompts().error(imported.error);
  if (!imported.added) return;  // cancelled: the list and its view stay as they were
  InitCount(static_cast<int>(sendList_->count()));
  GetStatus();
}

void TMainFrom::N25Click() {
  const auto number = pickedNumber(*ui_->vsttreePhone, *sendListModel_);
  if (!number) return;
  clipboard_->clear();
  clipboard_->setText(number->toStdString());
}

void TMainFrom::N26Click() {
  auto commands = commandsFor(*sendList_);
  // The clipboard text is handed to paste as it is, and the view is refreshed as a whole, since it
  // is not known here where the numbers went.
  commands.paste(clipboard_->text());
  InitCount(static_cast<int>(sendList_->count()));
  GetStatus();
}

void TMainFrom::N27Click() {
  clipboard_->clear();
  // The whole list goes to the clipboard as SendList::text builds it, with each number followed by
  // CRLF.
  clipboard_->setText(sendList_->text());
}

namespace {

// Shared by the four carrier items. Numbers of one kind are removed wherever they stand, so the
// view is refreshed rather than told of single rows.
void deleteKind(TMainFrom& window, SendList& list, SendListCommands::Kind kind) {
  auto commands = commandsFor(list);
  commands.deleteKind(kind);
  window.InitCount(static_cast<int>(list.count()));
  window.GetStatus();
}

}  // namespace

void TMainFrom::N37Click() { deleteKind(*this, *sendList_, SendListCommands::Kind::ChinaMobile); }
void TMainFrom::N38Click() { deleteKind(*this, *sendList_, SendListCommands::Kind::ChinaUnicom); }
void TMainFrom::N39Click() { deleteKind(*this, *sendList_, SendListCommands::Kind::ChinaTelecom); }
void TMainFrom::N47Click() { deleteKind(*this, *sendList_, SendListCommands::Kind::Phs); }

void TMainFrom::SearchPhoneClick() {
  TFormPublic dialog(this);
  dialog.setWords("查询号码", "输入要查询的号码:");
  if (dialog.exec() != QDialog::Accepted) return;
  auto commands = commandsFor(*sendList_);
  bool missing = false;
  // Absence and a row to show are handled apart: the prompt follows missing only, and the
  // selection follows the returned row only.
  const auto row = commands.find(dialog.text().toStdString(), missing);
  if (missing) prompts().information(SendListCommands::NotInList);
  if (!row) return;
  // Selected and brought into sight, so a number deep in a long list is seen.
  const QModelIndex index = sendListModel_->index(static_cast<int>(*row));
  ui_->vsttreePhone->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  ui_->vsttreePhone->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

// From and into the contact book.

void TMainFrom::connectSendFromContacts() {
  enableItem("N10", &TMainFrom::N10Click);
  enableItem("N48", &TMainFrom::N48Click);
  enableItem("N49", &TMainFrom::N49Click);
  enableItem("N50", &TMainFrom::N50Click);
  enableItem("N51", &TMainFrom::N51Click);
  enableItem("N30", &TMainFrom::N30Click);
  enableItem("N31", &TMainFrom::N31Click);
  enableButton(ui_->ToolButton1, &TMainFrom::ToolButton1Click);
  // The filter sits on the viewport because an item view's drag and drop events arrive there. It
  // is parented to this window, and each drop runs vsttreePhoneDragDrop through RunCommand.
  ui_->vsttreePhone->viewport()->installEventFilter(new DropOnSendList(
      this, [this](const QMimeData* data) { RunCommand([this, data] { vsttreePhoneDragDrop(data); }); }));
}

void TMainFrom::N10Click() {
  auto commands = commandsFor(*sendList_);
  // forEachChecked hands the checked member rows' values of the named column to take.
  // addContactNumbers adds them in sorted order and returns how many were new.
  const std::size_t added =
      commands.addContactNumbers([this](const auto& take) { FMemberRows->forEachChecked("手机号码", take); },
                                 SendListCommands::Order::Sorted);
  // The list was put in order even when nothing came in, so the view follows.
  InitCount(static_cast<int>(sendList_->count()));
  GetStatus();
  if (added == 0) prompts().information("没有新的号码需要添加!");
}

void TMainFrom::ToolButton1Click() { N10Click(); }
void TMainFrom::N48Click() { N10Click(); }

// N49Click, N50Click and N51Click each run another handler first and then N10Click, in that order.
void TMainFrom::N49Click() {
  N33Click();
  N10Click();
}

void TMainFrom::N50Click() {
  N34Click();
  N10Click();
}

void TMainFrom::N51Click() {
  N35Click();
  N10Click();
}

void TMainFrom::vsttreePhoneDragDrop(const QMimeData* data) {
  // A drop with no data or no formats only beeps. Any other drop that lacks the group format is
  // ignored silently.
  if (!data || data->formats().isEmpty()) {
    QApplication::beep();
    return;
  }
  // The group tree's own drag: the group it shows selected is what is added.
  if (!data->hasFormat(GroupTreeModel::GroupMimeType)) return;
  const auto group = selectedGroup();
  if (!group) return;
  // AddDropNode appends, so the model is told of that many rows at the end. When nothing was
  // added, a prompt is shown and the view is left alone.
  const int added = AddDropNode(group);
  if (added == 0) {
    prompts().information("没有新的号码需要加入!");
    return;
  }
  sendListModel_->appendedRows(static_cast<std::size_t>(added));
  GetStatus();
}

int TMainFrom::AddDropNode(const std::optional<TMyTree>& group) {
  if (!group) return 0;
  const GroupTree& tree = groupTree_->tree();
  // An id that does not parse becomes 0. When find gives a negative node, only that id is used,
  // without subgroups.
  const std::int64_t id = ParseRowId(group->Id).value_or(0);
  const int node = tree.find(id);
  // Depth first: each group's own numbers before those of its subgroups.
  std::vector<std::int64_t> groups = node < 0 ? std::vector<std::int64_t>{id} : tree.subtreeIds(node);
  auto commands = commandsFor(*sendList_);
  // Order::Appended keeps the new numbers at the end, which the caller's appendedRows needs.
  return static_cast<int>(commands.addContactNumbers(
      SendListCommands::groupNumbers(GMyADO(), std::move(groups)), SendListCommands::Order::Appended));
}

void TMainFrom::N30Click() {
  if (sendList_->empty()) {
    prompts().information("没有号码需要保存");
    return;
  }
  const auto group = selectedGroup();
  if (!group) {
    prompts().information(MemberCommands::kNoGroupToSaveInto);
    return;
  }
  // Saving needs a non-empty list and a selected group, each refused with its own prompt. On
  // failure the message is shown with a prefix and the tree is not reloaded.
  if (const ExecResult saved = SaveNumbersIntoGroup(GMyADO(), *sendList_, ParseRowId(group->Id).value_or(0),
                                                    formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"));
      !saved) {
    ShowFailure(saved, "保存失败：");
    return;
  }
  InitTree();
}

void TMainFrom::N31Click() {
  const auto number = pickedNumber(*ui_->vsttreePhone, *sendListModel_);
  if (!number) return;
  auto group = selectedGroup();
  if (!group) {
    prompts().information("您没有选择任何分组，号码资料将保存在根目录下");
    // With no group picked, the root node's data is used, so the member dialog still gets a group.
    group = groupTree_->tree().node(GroupTree::Root).data;
  }
  TFormAddMember dialog(GMyADO(), this);
  dialog.setMobilePhone(*number);
  dialog.setGroup(ParseRowId(group->Id).value_or(0), QString::fromStdString(group->Caption));
  dialog.exec();
  // exec's result is not checked, so the tree is reloaded whether the dialog was accepted or not.
  InitTree();
}

}  // namespace velqa
