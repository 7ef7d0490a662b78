#pragma once

#include "maintenance/BackupRestore.h"

namespace velqa {

// The repair: the account database compacted into "data2010.mdb" in the
// program directory (an earlier one removed first) and then in place, while
// the file is held alone (ExclusiveDatabase): it is refused while any other
// connection of any process has the file open, whose later writes would
// otherwise be lost. The caller closes the program's own connection first
// (TMyADO::Closed). Runs on a worker; shows nothing.
class DatabaseRepair {
 public:
  DatabaseRepair() = delete;

  // The compacted copy, directly in the program directory.
  static constexpr const char* CompactTarget = "data2010.mdb";
  static constexpr const char* RepairFailed = "修复失败，现有资料没有改变：";
  static constexpr const char* RepairWhileSending = "正在发送短信，请等待发送结束后再修复数据库。";
  // After RepairFailed, while another program has the file open.
  static constexpr const char* RepairInUse =
      "账户数据库正被另一个程序或窗口使用。请关闭其他正在使用此账户的程序后再修复数据库。";
  // After RepairFailed, while a connection of this program has it open.
  static constexpr const char* RepairInUseHere =
      "账户数据库正被本程序的另一项工作使用。请等它结束后再修复数据库。";

  static CommandResult Run(const MaintenanceContext& context, TaskProgress& progress);
};

}  // namespace velqa
