/*
 * Gathers the logged-in account's paths, credentials and file host from the shared state into one
 * value. restoreLimits is left at its defaults.
 */
#include "maintenance/MaintenanceContext.h"

#include "data/PublicOperate.h"
#include "maintenance/ServiceHosts.h"
#include "platform/SettingKeys.h"

namespace velqa {

MaintenanceContext MaintenanceContext::Current() {
  MaintenanceContext context;
  context.appPath = GAppPath();
  context.databasePath = GConnectionString();
  context.account = GSetting(SettingKey::LoginName);
  context.password = GSetting(SettingKey::LoginPass);
  context.fileHost = ServiceHosts::FileHost();
  return context;
}

}  // namespace velqa
