#pragma once

#include "maintenance/BackupRestore.h"

namespace velqa {

// The repair: the account database compacted into "data2010.mdb" in the
// program directory (an earlier one removed first) and that copy put in place
// as a restore is. Runs on a worker; shows nothing.
class DatabaseRepair {
 public:
  DatabaseRepair() = delete;

  // The compacted copy, directly in the program directory.
  static constexpr const char* CompactTarget = "data2010.mdb";
  static constexpr const char* RepairFailed = "修复失败，现有资料没有改变：";
  static constexpr const char* RepairWhileSending = "正在发送短信，请等待发送结束后再修复数据库。";

  static CommandResult Run(const MaintenanceContext& context, TaskProgress& progress);
};

}  // namespace velqa
