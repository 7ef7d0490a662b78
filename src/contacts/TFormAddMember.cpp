/*
 * A dialog that adds contacts or, once editMember has set an id, edits one. The constructor builds
 * one ValueListEditor1 row per fillable custom column. The first show runs FormShow once, which
 * loads the stored record into the widgets in edit mode. Button1Click collects the widgets through
 * typed() into a MemberRecord and inserts it or updates the edited row. In edit mode, cbsex's
 * index and the two birthday flags decide whether the stored sex and birthday are overwritten.
 * FlatCheckBox1Click grows or shrinks the dialog around Panel1.
 */
#include "contacts/TFormAddMember.h"

#include <QDate>
#include <QLayout>
#include <QSignalBlocker>

#include "contacts/CustomColumns.h"
#include "data/MyADO.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "ui_TFormAddMember.h"

namespace velqa {

namespace {

// How far the dialog grows and rises when the custom columns fold out.
constexpr int kPanelGrowth = 234;
constexpr int kPanelRise = 120;

QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

TFormAddMember::TFormAddMember(TMyADO& db, QWidget* parent)
    : QDialog(parent), db_(db), ui_(std::make_unique<Ui::TFormAddMember>()) {
  ui_->setupUi(this);
  ui_->ValueListEditor1->setColumnWidth(0, 150);
  ui_->ValueListEditor1->setColumnWidth(1, 333);
  customColumns_ = CustomColumns::Fillable(db_);
  // FormShow writes record->custom[i] into row i, so the rows keep the order of customColumns_.
  ui_->ValueListEditor1->setRowCount(static_cast<int>(customColumns_.size()));
  for (std::size_t i = 0; i < customColumns_.size(); ++i) {
    auto* key = new QTableWidgetItem(qs(customColumns_[i]));
    // Without ItemIsEditable the column name stays fixed; only column 1 takes typing.
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    ui_->ValueListEditor1->setItem(static_cast<int>(i), 0, key);
    ui_->ValueListEditor1->setItem(static_cast<int>(i), 1, new QTableWidgetItem());
  }
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
  OnClick(*ui_->FlatCheckBox1, [this] { FlatCheckBox1Click(); });
  // FormShow sets the date under a QSignalBlocker, so this flag records only the operator's
  // changes.
  connect(ui_->DateTimePicker1, &QDateEdit::dateChanged, this, [this] { birthdayTouched_ = true; });
}

TFormAddMember::~TFormAddMember() = default;

QLineEdit* TFormAddMember::editname() const { return ui_->editname; }
QLineEdit* TFormAddMember::editmobilephone() const { return ui_->editmobilephone; }
QLineEdit* TFormAddMember::editaddress() const { return ui_->editaddress; }
QLineEdit* TFormAddMember::editphone() const { return ui_->editphone; }
QLineEdit* TFormAddMember::editemail() const { return ui_->editemail; }
QLineEdit* TFormAddMember::editdemo() const { return ui_->editdemo; }
QComboBox* TFormAddMember::cbsex() const { return ui_->cbsex; }
QDateEdit* TFormAddMember::DateTimePicker1() const { return ui_->DateTimePicker1; }
QComboBox* TFormAddMember::cbtype() const { return ui_->cbtype; }
QCheckBox* TFormAddMember::FlatCheckBox1() const { return ui_->FlatCheckBox1; }
QTableWidget* TFormAddMember::ValueListEditor1() const { return ui_->ValueListEditor1; }
QWidget* TFormAddMember::Panel1() const { return ui_->Panel1; }
QLineEdit* TFormAddMember::Edit1() const { return ui_->Edit1; }
QPushButton* TFormAddMember::Button1() const { return ui_->Button1; }
QPushButton* TFormAddMember::Button2() const { return ui_->Button2; }

// The group id lives in cbtypeTag_, not in the combo, and typed() reads it from there. An empty
// caption leaves the combo empty with index -1.
void TFormAddMember::setGroup(std::int64_t id, const QString& caption) {
  cbtypeTag_ = id;
  ui_->cbtype->clear();
  if (!caption.isEmpty()) ui_->cbtype->addItem(caption);
  ui_->cbtype->setCurrentIndex(ui_->cbtype->count() > 0 ? 0 : -1);
}

void TFormAddMember::editMember(std::int64_t id) {
  editedId_ = id;
  ui_->Edit1->setText(QString::number(id));
  setWindowTitle("修改号码资料");
}

void TFormAddMember::setMobilePhone(const QString& number) { ui_->editmobilephone->setText(number); }

void TFormAddMember::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ makes the load run only on the first show, so a dialog hidden and shown again keeps
  // what the operator typed.
  if (shown_) return;
  shown_ = true;
  RunCommand([this] { FormShow(); });
}

void TFormAddMember::FormShow() {
  // Add mode has nothing to load, and Button1 keeps its text.
  if (!editing()) return;
  ui_->Button1->setText("修改");
  const auto record = MemberRecord::Load(db_, *editedId_, customColumns_);
  // With no record the fields stay blank, but Button1 already reads 修改 and a save still goes to
  // Update.
  if (!record) return;
  ui_->editname->setText(qs(record->name));
  ui_->editmobilephone->setText(qs(record->mobilephone));
  ui_->editaddress->setText(qs(record->address));
  ui_->editphone->setText(qs(record->phone));
  ui_->editemail->setText(qs(record->email));
  ui_->editdemo->setText(qs(record->demo));
  // findText gives -1 for a stored sex that is not an item, which leaves no selection; typed()
  // then leaves the stored sex alone.
  ui_->cbsex->setCurrentIndex(ui_->cbsex->findText(qs(record->storedSex), Qt::MatchExactly));
  // The contact's current group becomes the tag, so an update keeps it.
  setGroup(record->lb, qs(record->lbname));
  // When ParseDate fails, birthdayShown_ stays false and the picker keeps its own date. typed()
  // then leaves the birthday unset unless the operator changes the picker.
  if (const auto date = MemberRecord::ParseDate(record->storedBirthday)) {
    const QSignalBlocker quiet(ui_->DateTimePicker1);
    ui_->DateTimePicker1->setDate(QDate(date->year, date->month, date->day));
    birthdayShown_ = true;
  }
  for (std::size_t i = 0; i < record->custom.size(); ++i)
    ui_->ValueListEditor1->item(static_cast<int>(i), 1)->setText(qs(record->custom[i].second));
}

// Collects what the widgets hold. In add mode sex and birthday are always filled in. In edit mode
// either one may stay at MemberRecord's default, as the existing comment describes.
MemberRecord TFormAddMember::typed() const {
  MemberRecord r;
  r.name = text(ui_->editname);
  r.mobilephone = text(ui_->editmobilephone);
  r.address = text(ui_->editaddress);
  r.phone = text(ui_->editphone);
  r.email = text(ui_->editemail);
  r.demo = text(ui_->editdemo);
  r.lb = cbtypeTag_;
  // An edit keeps a stored sex the list does not offer, and a stored
  // birthday the picker could not show, unless the operator set them.
  if (!editing() || ui_->cbsex->currentIndex() >= 0) r.sex = ui_->cbsex->currentText().toStdString();
  if (!editing() || birthdayShown_ || birthdayTouched_) {
    const QDate d = ui_->DateTimePicker1->date();
    r.birthday = MemberRecord::FormatDate({d.year(), d.month(), d.day()});
  }
  for (int row = 0; row < ui_->ValueListEditor1->rowCount(); ++row) {
    const QTableWidgetItem* key = ui_->ValueListEditor1->item(row, 0);
    const QTableWidgetItem* value = ui_->ValueListEditor1->item(row, 1);
    // Rows without a key are skipped, and a row without a value cell yields an empty string.
    if (!key || key->text().isEmpty()) continue;
    r.custom.emplace_back(key->text().toStdString(), value ? value->text().toStdString() : std::string());
  }
  return r;
}

void TFormAddMember::Button1Click() {
  // The date is taken once, without a time, and passed to Insert or Update.
  const std::string today = formatLocal(clock().now(), "yyyy-mm-dd");
  const MemberRecord record = typed();
  if (!editing()) {
    const ExecResult added = record.Insert(db_, today);
    ShowFailure(added);
    if (added) prompts().information("添加成功");
    // The fields are not cleared after an add, so the next contact starts from what was typed.
    return;
  }
  const RowChange change = record.Update(db_, *editedId_, today);
  switch (change.outcome) {
    case Outcome::Done:
      prompts().information("修改成功");
      break;
    case Outcome::Gone:
      prompts().warning("该号码资料已不存在，可能已被删除，未作修改");
      break;
    case Outcome::Failed:
      ShowFailure(change.failure);
      break;
    case Outcome::Refused:
      break;
  }
}

void TFormAddMember::FlatCheckBox1Click() {
  const bool open = ui_->FlatCheckBox1->isChecked();
  // The checkbox already matches the panel's state, so a repeated call moves and resizes nothing.
  if (open == !ui_->Panel1->isHidden()) return;
  // The height is taken first: showing the panel may already stretch the
  // dialog to fit it.
  const int before = height();
  if (open) {
    ui_->Panel1->show();
    resize(width(), before + kPanelGrowth);
    // Growth and rise differ, so the dialog extends both ways: it grows 234 pixels, its top goes
    // up 120 and its bottom goes down 114.
    move(x(), y() - kPanelRise);
  } else {
    // The steps run in the reverse order of opening: move back down, hide the panel, then shrink.
    move(x(), y() + kPanelRise);
    ui_->Panel1->hide();
    layout()->activate();  // the smaller minimum, before shrinking to it
    resize(width(), before - kPanelGrowth);
  }
}

}  // namespace velqa
