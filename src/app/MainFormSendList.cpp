// The send list of the main window: the numbers of the next send, their view
// and the commands of its popup menu.
#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

#include "app/MainForm.h"
#include "contacts/TFormPublic.h"
#include "data/PublicOperate.h"
#include "desktop/SendListModel.h"
#include "desktop/SendListView.h"
#include "desktop/WindowCommand.h"
#include "platform/PromptService.h"
#include "sending/Blacklist.h"
#include "sending/SendList.h"
#include "sending/SendListCommands.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

SendListCommands commandsFor(SendList& list) {
  return SendListCommands(list, [] { return Blacklist::load(GMyADO()); });
}

}  // namespace

void TMainFrom::connectSending() {
  sendList_ = std::make_unique<SendList>();
  sendListModel_ = std::make_unique<SendListModel>(*sendList_);
  SendListView& view = *ui_->vsttreePhone;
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
  connect(ui_->editphone, &QLineEdit::textChanged, this,
          [this] { runCommand([this] { editphoneChange(); }); });
  connect(ui_->btSend, &QPushButton::clicked, this, [this] { runCommand([this] { btSendClick(); }); });
  connect(ui_->mmcontent, &QPlainTextEdit::textChanged, this, &TMainFrom::mmcontentChange);
  GetStatus();
}

void TMainFrom::runCommand(const std::function<void()>& command) { RunCommand(command); }

void TMainFrom::AddphoneNode(int, const std::string&) { sendListModel_->appendedRows(1); }

void TMainFrom::InitCount(int) { sendListModel_->refresh(); }

void TMainFrom::AddPickedNumbers() {
  const auto picked = TakeGPickedNumbers();
  if (!picked) return;
  auto commands = commandsFor(*sendList_);
  sendListModel_->appendedRows(commands.addPicked(*picked));
  GetStatus();
}

void TMainFrom::typedNumber(bool onEnter) {
  auto commands = commandsFor(*sendList_);
  const std::string text = ui_->editphone->text().toStdString();
  const auto result = onEnter ? commands.typedOnEnter(text) : commands.typedOnChange(text);
  if (result == SendListCommands::Typed::Added)
    AddphoneNode(-1, std::string((*sendList_)[sendList_->count() - 1]));
  if (SendListCommands::clearsEdit(result)) {
    ui_->editphone->clear();
    GetStatus();
  }
}

void TMainFrom::editphoneChange() { typedNumber(false); }

void TMainFrom::editphoneKeyUp() { typedNumber(true); }

void TMainFrom::N5Click() {
  const QModelIndexList selected = ui_->vsttreePhone->selectionModel()->selectedIndexes();
  if (!selected.isEmpty()) sendListModel_->removeNumberAt(selected.first().row());
  GetStatus();
}

void TMainFrom::N6Click() {
  sendListModel_->clear();
  GetStatus();
}

void TMainFrom::N16Click() {
  auto commands = commandsFor(*sendList_);
  if (!commands.chooseAndImport()) return;  // cancelled: the list and its view stay as they were
  InitCount(static_cast<int>(sendList_->count()));
  GetStatus();
}

void TMainFrom::N25Click() {
  const QModelIndexList selected = ui_->vsttreePhone->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) {
    prompts().information("没有选择任何号码");
    return;
  }
  clipboard_->clear();
  clipboard_->setText(sendListModel_->numberAt(selected.first().row()).toStdString());
}

void TMainFrom::N26Click() {
  auto commands = commandsFor(*sendList_);
  commands.paste(clipboard_->text());
  InitCount(static_cast<int>(sendList_->count()));
  GetStatus();
}

void TMainFrom::N27Click() {
  clipboard_->clear();
  clipboard_->setText(sendList_->text());
}

namespace {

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
  const auto row = commands.find(dialog.text().toStdString());
  if (!row) return;
  // Selected and brought into sight, so a number deep in a long list is seen.
  const QModelIndex index = sendListModel_->index(static_cast<int>(*row));
  ui_->vsttreePhone->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  ui_->vsttreePhone->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

}  // namespace velqa
