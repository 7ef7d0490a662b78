#pragma once

#include <string>

#include "maintenance/RestoreGuard.h"

namespace velqa {

// What the maintenance commands need of the account that is logged in,
// handed in so that the commands reach no shared state themselves.
struct MaintenanceContext {
  std::string appPath;       // the program directory, ending in "/"
  std::string databasePath;  // the account database, open while the commands run
  std::string account;       // LoginName
  std::string password;      // LoginPass
  std::string fileHost;      // the file host's base address, ending in "/"
  RestoreLimits restoreLimits;

  // The logged-in account's, from the shared state.
  static MaintenanceContext Current();
};

}  // namespace velqa
