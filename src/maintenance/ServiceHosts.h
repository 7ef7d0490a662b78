#pragma once

#include <string>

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
  static constexpr const char* DefaultFileHost = "http://127.0.0.1:8080/";
  static constexpr const char* DefaultUpdateServer = "http://127.0.0.1:8080/";

  // The base address, ending in "/". A variable that is not an http or https
  // address is ignored.
  static std::string FileHost();
  static std::string UpdateServer();
};

}  // namespace velqa
