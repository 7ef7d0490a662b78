#pragma once

#include <optional>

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
  // Where the copy lives (TBackAndRestoreForm): true for the local disk,
  // nothing when the operator cancelled.
  std::optional<bool> ChooseLocal();
  // 还原数据 from a file on disk. True when the account database now holds
  // the restored data.
  bool RestoreLocal();
  // 还原数据 from the server, once the operator confirmed it. True as above.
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
