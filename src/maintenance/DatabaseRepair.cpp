#include "maintenance/DatabaseRepair.h"

#include <filesystem>
#include <system_error>

#include "data/ExclusiveDatabase.h"
#include "data/LoginRules.h"

namespace velqa {

CommandResult DatabaseRepair::Run(const MaintenanceContext& context, TaskProgress& progress) {
  const std::string target = context.appPath + CompactTarget;
  std::error_code ec;
  std::filesystem::remove(target, ec);
  if (ec) return {false, RepairFailed + ("无法删除 " + target + "（" + ec.message() + "）")};
  progress.stage("正在压缩数据库…");
  // The file is held alone from the copy to the end of the compaction, so no
  // write of anybody can fall between them and be lost.
  ExclusiveDatabase held(context.databasePath);
  switch (held.state()) {
    case ExclusiveDatabase::State::InUse:
      return {false, std::string(RepairFailed) + (held.inUseHere() ? RepairInUseHere : RepairInUse)};
    case ExclusiveDatabase::State::Failed:
      return {false, RepairFailed + held.error()};
    case ExclusiveDatabase::State::Held:
      break;
  }
  if (const std::string reason = held.connection().compactInto(target); !reason.empty())
    return {false, RepairFailed + ("数据库无法压缩（" + reason + "）")};
  if (const std::string reason = held.compact(); !reason.empty())
    return {false, RepairFailed + ("数据库无法压缩（" + reason + "）")};
  return {true, LoginRules::CompactedMessage};
}

}  // namespace velqa
