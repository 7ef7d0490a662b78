/*
 * Resolves each service host from its environment variable or the built-in default, then appends a
 * trailing "/" if it is missing so that callers can append paths directly.
 */
#include "maintenance/ServiceHosts.h"

#include "platform/WebAddress.h"

namespace velqa {

namespace {

std::string fromEnvironment(const char* variable, const char* fallback) {
  std::string address = webAddressFromEnvironment(variable, fallback);
  if (address.back() != '/') address.push_back('/');
  return address;
}

}  // namespace

std::string ServiceHosts::FileHost() { return fromEnvironment(FileHostVariable, DefaultFileHost); }

std::string ServiceHosts::UpdateServer() {
  return fromEnvironment(UpdateServerVariable, DefaultUpdateServer);
}

}  // namespace velqa
