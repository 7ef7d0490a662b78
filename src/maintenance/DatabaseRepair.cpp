#include "maintenance/DatabaseRepair.h"

#include <filesystem>
#include <system_error>

#include "data/LoginRules.h"
#include "data/MyADO.h"

namespace velqa {

CommandResult DatabaseRepair::Run(const MaintenanceContext& context, TaskProgress& progress) {
  const std::string target = context.appPath + CompactTarget;
  std::error_code ec;
  std::filesystem::remove(target, ec);
  if (ec) return {false, RepairFailed + ("无法删除 " + target + "（" + ec.message() + "）")};
  progress.stage("正在压缩数据库…");
  bool compacted = false;
  {
    TMyADO::QuietScope quiet;
    TMyADO compactor(context.databasePath);
    compacted = compactor.CompactDatabase(context.databasePath, target);
  }
  if (!compacted) return {false, std::string(RepairFailed) + "数据库无法压缩"};
  if (const std::string reason = BackupRestore::PutInPlace(context, target, target, progress);
      !reason.empty())
    return {false, RepairFailed + reason};
  return {true, LoginRules::CompactedMessage};
}

}  // namespace velqa
