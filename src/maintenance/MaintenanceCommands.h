#pragma once

class QWidget;

namespace velqa {

// The maintenance commands as the main window starts them: each asks what the
// command needs (where the copy lives, which file, a confirmation), runs the
// long work on a worker behind a modal progress window and shows its one
// message. The rules live in BackupRestore, DatabaseRepair, DatabaseUpgrade
// and UpdateCheck; this class only talks to the operator.
class MaintenanceCommands {
 public:
  explicit MaintenanceCommands(QWidget* owner) : owner_(owner) {}

  // 备份数据: on the local disk or on the server.
  void Backup();
  // 还原数据: from the local disk or from the server. True when the account
  // database now holds the restored data.
  bool Restore();
  // The online restore, after the operator confirmed it.
  bool RestoreOnline();
  // 修复数据库. True when the compacted database is in place.
  bool Repair();
  // 数据库升级 on the shared database object.
  void Upgrade();
  // 系统升级. True when the operator chose to update and the download page
  // was opened: the program is then to end.
  bool CheckForUpdate();

 private:
  QWidget* owner_;
};

}  // namespace velqa
