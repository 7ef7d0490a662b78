#pragma once

#include <string>

#include "data/LoginSettings.h"

namespace velqa {

// The two hosts of the service that are not the configurable gateway: the
// file host of the online backups and the update server. Their addresses are
// fixed; an environment variable replaces each (for a test service, or a
// site that runs its own), as VELQA_HOME does the program directory.
class ServiceHosts {
 public:
  ServiceHosts() = delete;

  static constexpr const char* FileHostVariable = "VELQA_FILE_HOST";
  static constexpr const char* UpdateServerVariable = "VELQA_UPDATE_SERVER";
  // The service's own hosts are not known yet: its built-in address stands in.
  static constexpr const char* DefaultFileHost = kDefaultServiceAddress;
  static constexpr const char* DefaultUpdateServer = kDefaultServiceAddress;

  // The base address, ending in "/". A variable that is not an http or https
  // address is ignored.
  static std::string FileHost();
  static std::string UpdateServer();
};

}  // namespace velqa
