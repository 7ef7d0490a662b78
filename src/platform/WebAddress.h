#pragma once

#include <string>
#include <string_view>

namespace velqa {

// Only http and https reach the service; anything else named as an address
// (a file path, another scheme) is not one.
bool isWebAddress(std::string_view address);

// The address an environment variable names, when it is an http or https
// address; otherwise the built-in one. Lets a test service or a site's own
// host stand in for an address the program has built in.
std::string webAddressFromEnvironment(const char* variable, const char* builtIn);

}  // namespace velqa
