/*
 * Loads the account's reminder flags and day counts through LoginSettings into the dialog when it
 * is built, and writes all four back on OK. The dialog closes with accept only when the write
 * raised nothing; any failure is reported and the dialog stays open.
 */
#include "maintenance/TfrmRemaind.h"
#include "desktop/WindowCommand.h"

#include <stdexcept>

#include "platform/Cp936.h"
#include "platform/PromptService.h"
#include "ui_TfrmRemaind.h"

namespace velqa {

TfrmRemaind::TfrmRemaind(QWidget* parent, const std::string& account, LoginSettings settings)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TfrmRemaind>()),
      account_(account),
      settings_(std::move(settings)) {
  ui_->setupUi(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  OnClick(*ui_->Button2, [this] { Button2Click(); });
  FormCreate();
}

TfrmRemaind::~TfrmRemaind() = default;

void TfrmRemaind::FormCreate() {
  // The ReminderDialog reader decides which defaults fill in missing keys.
  const ReminderSettings r = settings_.readReminders(account_, ReminderReader::ReminderDialog);
  ui_->CheckBox1->setChecked(isYes(r.isAccoutRemaind));
  ui_->CheckBox2->setChecked(isYes(r.isBirthdayRemaind));
  ui_->Edit1->setText(QString::fromStdString(r.daysAccoutRemaind));
  ui_->Edit2->setText(QString::fromStdString(r.daysBirthdayRemaind));
}

void TfrmRemaind::Button1Click() {
  ReminderSettings r;
  r.isAccoutRemaind = yesNo(ui_->CheckBox1->isChecked());
  r.isBirthdayRemaind = yesNo(ui_->CheckBox2->isChecked());
  // The day counts are stored as typed, without being checked as numbers.
  r.daysAccoutRemaind = ui_->Edit1->text().toStdString();
  r.daysBirthdayRemaind = ui_->Edit2->text().toStdString();
  try {
    settings_.writeReminders(account_, r);
  } catch (const cp936::Unrepresentable& e) {
    prompts().warning("提醒设置没有保存：字符“" + e.character + "”无法保存，请修改后再试。");
    return;
  } catch (const std::exception& e) {
    prompts().error(std::string("提醒设置没有保存：") + e.what());
    return;
  }
  // Reached only after writeReminders returned normally.
  accept();
}

void TfrmRemaind::Button2Click() { reject(); }

}  // namespace velqa
