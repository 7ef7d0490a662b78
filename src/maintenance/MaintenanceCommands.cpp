/*
 * Drives the maintenance commands from the main window: each asks the operator through prompts()
 * for what it needs, runs its step inside ModalTask::Run and shows the resulting CommandResult.
 * Commands that rewrite the whole database go through runAlone. It keeps the shared GMyADO
 * connection closed only while the step runs, then reports any failure to reopen it before the
 * step's own message. Upgrade alone runs directly on the shared connection, without a progress
 * window.
 */
#include "maintenance/MaintenanceCommands.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

#include "data/PublicOperate.h"
#include "desktop/ModalTask.h"
#include "desktop/ShowFailure.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/DatabaseRepair.h"
#include "maintenance/DatabaseUpgrade.h"
#include "maintenance/ServiceHosts.h"
#include "maintenance/TBackAndRestoreForm.h"
#include "maintenance/UpdateCheck.h"
#include "platform/PromptService.h"

namespace velqa {

namespace {

constexpr const char* kBackupCaption = "备份数据";
constexpr const char* kRestoreCaption = "还原数据";

void show(const CommandResult& result) {
  if (result.ok)
    prompts().information(result.message);
  else
    prompts().error(result.message);
}

PromptService::FileRequest backupFileRequest(const MaintenanceContext& context, const char* caption) {
  PromptService::FileRequest request;
  request.caption = caption;
  request.filter = BackupRestore::BackupFilter;
  request.directory = context.appPath;
  return request;
}

// ModalTask::Run hands back the step's result, so the lambdas below capture locals such as context
// and target by reference.
CommandResult run(QWidget* owner, const char* caption,
                  const std::function<CommandResult(TaskProgress&)>& step,
                  ModalTask::Cancel cancel = ModalTask::Cancel::Offered) {
  return ModalTask::Run<CommandResult>(owner, QString::fromUtf8(caption), step, cancel);
}

// A command that writes the whole account database back: it has the file
// alone only while the program's own connection is closed. Shows its message,
// after a failure to open the file again.
bool runAlone(QWidget* owner, const char* caption, const std::function<CommandResult(TaskProgress&)>& step) {
  CommandResult result;
  {
    TMyADO::Closed closed(GMyADO());
    result = run(owner, caption, step);
  }
  ShowFailure(GMyADO().OpenResult());
  show(result);
  return result.ok;
}

}  // namespace

std::optional<bool> MaintenanceCommands::ChooseLocal() {
  TBackAndRestoreForm form(owner_);
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.onLocalDisk();
}

void MaintenanceCommands::Backup() {
  const auto local = ChooseLocal();
  if (!local) return;
  const MaintenanceContext context = MaintenanceContext::Current();
  // A false answer means the server: the online backup reports its own progress, and cancelling is
  // offered.
  if (!*local) {
    show(run(owner_, kBackupCaption,
             [&](TaskProgress& progress) { return BackupRestore::OnlineBackup(context, progress); }));
    return;
  }
  PromptService::FileRequest request = backupFileRequest(context, kBackupCaption);
  request.fileName = BackupRestore::SuggestedBackupName(clock().now());
  // The backup never replaces a file, so no replacing is offered.
  request.confirmOverwrite = false;
  const auto target = prompts().saveFile(request);
  if (!target) return;
  // LocalBackup takes no progress object, so only a stage line is set and no cancelling is
  // offered.
  show(run(
      owner_, kBackupCaption,
      [&](TaskProgress& progress) {
        progress.stage("正在备份数据库…");
        return BackupRestore::LocalBackup(context, *target);
      },
      ModalTask::Cancel::NotOffered));
}

bool MaintenanceCommands::RestoreLocal() {
  const MaintenanceContext context = MaintenanceContext::Current();
  const auto chosen = prompts().openFile(backupFileRequest(context, kRestoreCaption));
  if (!chosen) return false;
  return runAlone(owner_, kRestoreCaption, [&](TaskProgress& progress) {
    return BackupRestore::LocalRestore(context, *chosen, progress);
  });
}

bool MaintenanceCommands::RestoreOnline() {
  if (prompts().message(BackupRestore::DownloadQuestion, BackupRestore::DownloadCaption,
                        PromptService::Buttons::YesNo,
                        PromptService::Icon::Question) != PromptService::Answer::Yes)
    return false;
  const MaintenanceContext context = MaintenanceContext::Current();
  return runAlone(owner_, BackupRestore::DownloadCaption,
                  [&](TaskProgress& progress) { return BackupRestore::OnlineRestore(context, progress); });
}

bool MaintenanceCommands::Repair() {
  const MaintenanceContext context = MaintenanceContext::Current();
  return runAlone(owner_, "修复数据库",
                  [&](TaskProgress& progress) { return DatabaseRepair::Run(context, progress); });
}

void MaintenanceCommands::Upgrade() {
  const ExecResult result = DatabaseUpgrade::Run(GMyADO());
  // Runs on the calling thread with no progress window; a failure is shown after the Failed prefix
  // and ends the command.
  if (!result) return ShowFailure(result, DatabaseUpgrade::Failed);
  prompts().information(DatabaseUpgrade::Done);
}

bool MaintenanceCommands::CheckForUpdate() {
  const std::string server = ServiceHosts::UpdateServer();
  const std::string appPath = GAppPath();
  const auto result = ModalTask::Run<UpdateCheck::Result>(
      owner_, QStringLiteral("系统升级"),
      [&](TaskProgress& progress) { return UpdateCheck::Run(server, appPath, progress); });
  // Only NewVersion goes on to ask the operator; a failed fetch gives a warning and an up-to-date
  // program an information, both returning false.
  switch (result.outcome) {
    case UpdateCheck::Result::Outcome::FetchFailed:
      prompts().warning(UpdateCheck::FetchFailed);
      return false;
    case UpdateCheck::Result::Outcome::UpToDate:
      prompts().information(UpdateCheck::UpToDate);
      return false;
    case UpdateCheck::Result::Outcome::NewVersion:
      break;
  }
  if (prompts().message(UpdateCheck::Question(result.description.publicdate), UpdateCheck::QuestionCaption,
                        PromptService::Buttons::YesNo,
                        PromptService::Icon::Question) != PromptService::Answer::Yes)
    return false;
  const std::string page = UpdateCheck::DownloadPage(server);
  // When no browser opens, the page address is shown so the operator can visit it by hand, and
  // false tells the caller the program need not end.
  if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(page)))) {
    prompts().warning("无法打开浏览器，请手动访问下载页面：" + page);
    return false;
  }
  return true;
}

}  // namespace velqa
