#include "maintenance/ServiceHosts.h"

#include <cstdlib>
#include <string_view>

namespace velqa {

namespace {

std::string fromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::string address = value ? value : "";
  const std::string_view view(address);
  if (!view.starts_with("http://") && !view.starts_with("https://")) address = fallback;
  if (address.back() != '/') address.push_back('/');
  return address;
}

}  // namespace

std::string ServiceHosts::FileHost() { return fromEnvironment(FileHostVariable, DefaultFileHost); }

std::string ServiceHosts::UpdateServer() {
  return fromEnvironment(UpdateServerVariable, DefaultUpdateServer);
}

}  // namespace velqa
