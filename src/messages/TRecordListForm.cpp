/*
 * Builds the shared history-list window. The constructor shapes the one layout from the member's
 * Design: caption, size, and which edits, buttons and count label show. It then binds a
 * RecordModel over the table's shown columns, and FormCreate sets the pickers and runs the first
 * load. Queries go through LoadSendData, which replaces every row, and left clicks on the viewport
 * toggle checks through eventFilter. Members add their popup with addPopup and reuse the
 * checked-row and focused-row helpers, which end by prompting, asking or accepting.
 */
#include "messages/TRecordListForm.h"

#include <QAction>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <chrono>
#include <cstdio>

#include "data/PublicOperate.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "ui_TRecordListForm.h"

namespace velqa {

namespace {

// Turn a picked day into the texts HistoryTable compares with, as the lower and upper bound of the
// range.
std::string startOf(const QDate& d) { return HistoryTable::StartText(d.year(), d.month(), d.day()); }
std::string endOf(const QDate& d) { return HistoryTable::EndText(d.year(), d.month(), d.day()); }

// Formats the time point in local time through formatLocal and parses that text back, so the
// pickers get the local calendar day.
QDate localDate(Clock::TimePoint t) {
  return QDate::fromString(QString::fromStdString(formatLocal(t, "yyyy-mm-dd")), "yyyy-MM-dd");
}

}  // namespace

TRecordListForm::TRecordListForm(const HistoryTable& table, const Design& design,
                                 std::shared_ptr<Clipboard> clipboard, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TRecordListForm>()),
      table_(table),
      design_(design),
      clipboard_(std::move(clipboard)) {
  ui_->setupUi(this);
  // Design holds UTF-8 C strings. A null field hides its widget rather than showing it empty.
  setWindowTitle(QString::fromUtf8(design.caption));
  resize(design.size);
  ui_->listMember->setObjectName(design.listName);
  // The filter label and edit show together, and only when the design names a filter.
  ui_->Label3->setVisible(design.filterLabel != nullptr);
  ui_->editphone->setVisible(design.filterLabel != nullptr);
  if (design.filterLabel) ui_->Label3->setText(QString::fromUtf8(design.filterLabel));
  ui_->Button1->setText(QString::fromUtf8(design.button1));
  ui_->Button2->setVisible(design.button2 != nullptr);
  if (design.button2) ui_->Button2->setText(QString::fromUtf8(design.button2));
  ui_->Button3->setVisible(design.button3 != nullptr);
  if (design.button3) ui_->Button3->setText(QString::fromUtf8(design.button3));
  ui_->labNum->setVisible(design.showCount);
  // Edit1 stays hidden. chooseFocused writes the hand-back into it.
  ui_->Edit1->hide();

  rows_ = new RecordModel(GMyADO(), table.shownLabels(), this);
  rows_->showIn(*ui_->listMember, table.shownWidths());
  ui_->listMember->viewport()->installEventFilter(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  // FormCreate runs last because its first load needs rows_ to exist.
  FormCreate();
}

TRecordListForm::~TRecordListForm() = default;

QDateEdit* TRecordListForm::DateTimePicker1() const { return ui_->DateTimePicker1; }
QDateEdit* TRecordListForm::DateTimePicker2() const { return ui_->DateTimePicker2; }
QLineEdit* TRecordListForm::editphone() const { return ui_->editphone; }
QPushButton* TRecordListForm::Button1() const { return ui_->Button1; }
QPushButton* TRecordListForm::Button2() const { return ui_->Button2; }
QPushButton* TRecordListForm::Button3() const { return ui_->Button3; }
QLabel* TRecordListForm::labNum() const { return ui_->labNum; }
QLineEdit* TRecordListForm::Edit1() const { return ui_->Edit1; }
QTableView* TRecordListForm::list() const { return ui_->listMember; }

std::string TRecordListForm::startText() const { return startOf(ui_->DateTimePicker1->date()); }
std::string TRecordListForm::endText() const { return endOf(ui_->DateTimePicker2->date()); }

void TRecordListForm::FormCreate() {
  const auto now = clock().now();
  ui_->DateTimePicker1->setDate(localDate(now));
  // The end picker gets the day after now. For example, opened at 23:00 on the 5th, it shows the
  // 5th to the 6th.
  ui_->DateTimePicker2->setDate(localDate(now + std::chrono::hours(24)));
  // The first load uses the table's own first query, built from the start date alone, not the end
  // picker.
  RunCommand([this] { LoadSendData(table_.firstLoad(startText())); });
}

void TRecordListForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // When the design asks for it, the window is centred on its screen's available area each time it
  // is shown.
  if (design_.centreOnDesktop && screen()) move(screen()->availableGeometry().center() - rect().center());
}

bool TRecordListForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->listMember->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QPoint at = mouse->position().toPoint();
      RunCommand([this, at] { listMemberClick(at); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

QMenu& TRecordListForm::addPopup(bool wholeWindow) {
  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  // With wholeWindow, right clicks anywhere in the dialog open the same menu, mapped from the
  // dialog's coordinates. The list's requests map from its viewport.
  if (wholeWindow) setContextMenuPolicy(Qt::CustomContextMenu);
  const auto show = [this](QWidget* from, const QPoint& at) { popup_->popup(from->mapToGlobal(at)); };
  connect(ui_->listMember, &QWidget::customContextMenuRequested, this,
          [this, show](const QPoint& at) { show(ui_->listMember->viewport(), at); });
  if (wholeWindow)
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, show](const QPoint& at) { show(this, at); });
  return *popup_;
}

void TRecordListForm::Button1Click() {
  // Without a filter in the design the edit is hidden and an empty filter is passed.
  const std::string filter = design_.filterLabel ? ui_->editphone->text().toStdString() : "";
  LoadSendData(table_.query(startText(), endText(), filter));
}

void TRecordListForm::LoadSendData(const RecordQuery& query) {
  rows_->load(query);
  // The count label is updated only for designs with showCount.
  if (design_.showCount) ui_->labNum->setText(QString("记录数量：%1").arg(rows_->rowCount()));
}

void TRecordListForm::listMemberClick(const QPoint& at) {
  rows_->clickAt(*ui_->listMember, at);
  // Repaints the viewport so a toggled check shows at once.
  ui_->listMember->viewport()->update();
}

void TRecordListForm::N1Click() { rows_->checkAll(); }

void TRecordListForm::N2Click() { rows_->invertAll(); }

void TRecordListForm::N5Click() { DeleteChecked(*rows_); }

bool TRecordListForm::DeleteChecked(RecordModel& rows) {
  const std::size_t count = rows.checkedCount();
  if (count == 0) {
    prompts().information("没有选择任何记录");
    return false;
  }
  char question[96];
  // The 96 bytes hold the UTF-8 question and any size_t count. snprintf truncates rather than
  // overflowing.
  std::snprintf(question, sizeof question, "即将删除%zu条记录,是否继续?", count);
  if (!prompts().ask(question, "批量删除")) return false;
  const ExecResult deleted = rows.deleteChecked();
  ShowFailure(deleted, "删除失败：");
  // Returns false both when the user declines and when the delete failed.
  return deleted.ok();
}

std::optional<int> TRecordListForm::focusedRow() {
  // Uses the current (focused) index, not the checked rows. An invalid index prompts and yields
  // none.
  const QModelIndex current = ui_->listMember->currentIndex();
  if (!current.isValid()) {
    prompts().information("请选择一行");
    return std::nullopt;
  }
  return current.row();
}

void TRecordListForm::pickNumbers() {
  // Collects the 手机号码 values of the checked rows, stores them for TakeGPickedNumbers and closes
  // accepted. With nothing checked it prompts and stays open.
  const auto checked = rows_->store().checkedRows();
  if (checked.empty()) {
    prompts().information("没有选择任何记录");
    return;
  }
  StringList numbers;
  for (auto& number : rows_->store().values("手机号码", checked)) numbers.add(std::move(number));
  SetGPickedNumbers(std::move(numbers));
  accept();
}

void TRecordListForm::copyFocused(const std::string& label) {
  const auto row = focusedRow();
  if (!row) return;
  const std::string text = rows_->text(*row, label);
  clipboard_->clear();
  clipboard_->setText(text);
}

void TRecordListForm::chooseFocused(const std::string& label) {
  const auto row = focusedRow();
  if (!row) return;
  // chosen_ is set before accept(), so chosenText() holds it when exec() returns.
  chosen_ = rows_->text(*row, label);
  ui_->Edit1->setText(QString::fromStdString(*chosen_));
  accept();
}

}  // namespace velqa
