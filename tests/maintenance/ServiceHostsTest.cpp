/*
 * Checks that the file host comes from an environment variable when it holds an http or https
 * address, gains a trailing slash, and otherwise falls back to the fixed default.
 */
#include "maintenance/ServiceHosts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velqa {
namespace {

TEST(ServiceHosts, AVariableReplacesTheFixedAddress) {
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, ServiceHosts::DefaultFileHost},
      {"http://files.example/", "http://files.example/"},
      {"https://files.example/backup", "https://files.example/backup/"},
      {"ftp://files.example/", ServiceHosts::DefaultFileHost},
      {"", ServiceHosts::DefaultFileHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value)
      setenv(ServiceHosts::FileHostVariable, c.value, 1);
    else
      unsetenv(ServiceHosts::FileHostVariable);
    EXPECT_EQ(ServiceHosts::FileHost(), c.expected);
  }
  // Variables are unset afterwards so later tests see the defaults; the update server also gains a
  // trailing slash.
  unsetenv(ServiceHosts::FileHostVariable);
  setenv(ServiceHosts::UpdateServerVariable, "http://update.example", 1);
  EXPECT_EQ(ServiceHosts::UpdateServer(), "http://update.example/");
  unsetenv(ServiceHosts::UpdateServerVariable);
}

}  // namespace
}  // namespace velqa
