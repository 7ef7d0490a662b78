/*
 * Addresses are checked by the scheme prefix in exact case, so an upper-case scheme is refused and
 * the built-in address used.
 */
#include "platform/WebAddress.h"

#include <cstdlib>

namespace velqa {

bool isWebAddress(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

std::string webAddressFromEnvironment(const char* variable, const char* builtIn) {
  const char* value = std::getenv(variable);
  return value && isWebAddress(value) ? value : builtIn;
}

}  // namespace velqa
