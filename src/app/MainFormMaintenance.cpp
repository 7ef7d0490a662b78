/*
 * Handlers for the main window's maintenance commands: backup, restore from a local file or
 * online, database repair, upgrade, update check, the reminder window and the weather report. Each
 * handler builds a short-lived MaintenanceCommands on this window or opens a modal dialog. Restore
 * and repair first pass refusedWhileSending, and they call showAccount only when the command
 * reports success.
 */
#include "app/MainForm.h"

#include "data/PublicOperate.h"
#include "gateway/SmsSendUnit.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/DatabaseRepair.h"
#include "maintenance/MaintenanceCommands.h"
#include "maintenance/TTWeatherReport.h"
#include "maintenance/TfrmRemaind.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// A send writes its records into the database that a restore or a repair
// replaces: neither starts while one runs.
bool refusedWhileSending(const std::shared_ptr<TSmsSend>& sms, const char* message) {
  // A missing client, or one that is not sending, lets the command go ahead.
  if (!sms || !sms->isSending()) return false;
  prompts().warning(message);
  return true;
}

}  // namespace

// The maintenance commands of the main window: thin handlers that open the
// subsystem's windows or call its command classes.
void TMainFrom::connectMaintenance() {
  enableItem(ui_->ItemBackup, &TMainFrom::RzGroup5Items1Click);
  enableButton(ui_->RzGroup5Items1, &TMainFrom::RzGroup5Items1Click);
  enableItem(ui_->ItemRestore, &TMainFrom::RzGroup5Items2Click);
  enableButton(ui_->RzGroup5Items2, &TMainFrom::RzGroup5Items2Click);
  enableButton(ui_->RzGroup5Items3, &TMainFrom::RzGroup5Items3Click);
  enableItem(ui_->N40, &TMainFrom::N40Click);
  enableItem(ui_->N46, &TMainFrom::N46Click);
  enableItem(ui_->N52, &TMainFrom::N52Click);
  enableItem(ui_->N56, &TMainFrom::N56Click);
}

void TMainFrom::RzGroup5Items1Click() { MaintenanceCommands(this).Backup(); }

void TMainFrom::RzGroup5Items2Click() {
  if (refusedWhileSending(FSmsSend, BackupRestore::RestoreWhileSending)) return;
  // An empty result ends the restore, while a false value hands over to the online restore.
  const auto local = MaintenanceCommands(this).ChooseLocal();
  if (!local) return;
  // ItemDownloadClick repeats the sending check, so it also works when called on its own from a
  // menu item.
  if (!*local) return ItemDownloadClick();
  // A failed or abandoned restore returns before showAccount, so the window stays as it was.
  if (!MaintenanceCommands(this).RestoreLocal()) return;
  showAccount();
}

void TMainFrom::ItemDownloadClick() {
  if (refusedWhileSending(FSmsSend, BackupRestore::RestoreWhileSending)) return;
  if (!MaintenanceCommands(this).RestoreOnline()) return;
  showAccount();
}

void TMainFrom::N40Click() {
  if (refusedWhileSending(FSmsSend, DatabaseRepair::RepairWhileSending)) return;
  if (!MaintenanceCommands(this).Repair()) return;
  showAccount();
}

void TMainFrom::N56Click() { MaintenanceCommands(this).Upgrade(); }

void TMainFrom::RzGroup5Items3Click() {
  // Once CheckForUpdate returns true, terminate_ ends the program.
  if (MaintenanceCommands(this).CheckForUpdate()) terminate_();
}

// The menu item shares the button's handler, so both run the same update check.
void TMainFrom::N46Click() { RzGroup5Items3Click(); }

void TMainFrom::N52Click() {
  // The reminder window is opened for the login name taken from the settings.
  TfrmRemaind form(this, GSetting(SettingKey::LoginName));
  form.exec();
}

void TMainFrom::RzGroup5Items5Click() {
  TTWeatherReport form(this, clipboard_);
  form.exec();
}

}  // namespace velqa
