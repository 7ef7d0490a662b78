#include "maintenance/MaintenanceContext.h"

#include "data/PublicOperate.h"
#include "maintenance/ServiceHosts.h"

namespace velqa {

MaintenanceContext MaintenanceContext::Current() {
  MaintenanceContext context;
  context.appPath = GAppPath();
  context.databasePath = GConnectionString();
  context.account = GSetting("LoginName");
  context.password = GSetting("LoginPass");
  context.fileHost = ServiceHosts::FileHost();
  return context;
}

}  // namespace velqa
