/*
 * Lets the operator pick which columns of member the contact list shows. FormCreate builds one
 * checkbox per BoxLabels entry, ticked when the account's stored entries hold that label without
 * regard to letter case. Button1Click reads the column names and stored entries afresh, merges the
 * ticks through ShownColumns::Merge, and writes the result back under the account.
 */
#include "contacts/TMemberShowField.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "contacts/ShownColumns.h"
#include "data/LoginSettings.h"
#include "data/MyADO.h"
#include "desktop/WindowCommand.h"
#include "platform/PromptService.h"
#include "ui_TMemberShowField.h"

namespace velqa {

TMemberShowField::TMemberShowField(TMyADO& db, std::string account, QWidget* parent)
    : QDialog(parent), db_(db), account_(std::move(account)), ui_(std::make_unique<Ui::TMemberShowField>()) {
  ui_->setupUi(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
  FormCreate();
}

TMemberShowField::~TMemberShowField() = default;

QPushButton* TMemberShowField::Button1() const { return ui_->Button1; }
QPushButton* TMemberShowField::Button2() const { return ui_->Button2; }

void TMemberShowField::FormCreate() {
  StringList columns;
  // The column names come from the table itself, so a new column of member gets a box without any
  // code change.
  db_.GetFieldNames("member", columns);
  const StringList entries = LoginSettings().readShownColumns(account_);
  auto* layout = static_cast<QVBoxLayout*>(ui_->ScrollBoxContents->layout());
  for (const auto& label : ShownColumns::BoxLabels(columns)) {
    auto* box = new QCheckBox(QString::fromStdString(label), ui_->ScrollBoxContents);
    // The names follow box order: the first box is check1.
    box->setObjectName(QString("check%1").arg(boxes_.size() + 1));
    box->setChecked(std::any_of(entries.begin(), entries.end(),
                                [&](const std::string& entry) { return sameText(entry, label); }));
    layout->addWidget(box);
    boxes_.push_back(box);
  }
  // The stretch after the last box keeps the boxes packed at the top of the scroll area.
  layout->addStretch();
}

void TMemberShowField::Button1Click() {
  try {
    LoginSettings settings;
    std::vector<ShownColumns::Box> ticks;
    for (const auto* box : boxes_) ticks.emplace_back(box->text().toStdString(), box->isChecked());
    StringList columns;
    db_.GetFieldNames("member", columns);
    // The entries are read again at save time rather than reused from FormCreate. Merge keeps the
    // places of entries that stay ticked, including the first one.
    settings.writeShownColumns(account_, ShownColumns::Merge(settings.readShownColumns(account_), ticks,
                                                             ShownColumns::Labels(columns)));
  } catch (const std::exception& e) {
    prompts().error(std::string("无法保存显示设置：") + e.what());
    return;
  }
  accept();
}

}  // namespace velqa
