#include "desktop/KeychainPasswordStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace velqa {
namespace {

// The real keyring: where none answers (no session bus, no service, a locked
// collection that cannot prompt) the call fails cleanly and in time; where one
// answers, a secret round-trips.
TEST(KeychainPasswordStoreTest, AnswersOrFailsCleanlyWithinItsTimeOut) {
  KeychainPasswordStore store(std::chrono::seconds(3));
  const std::string service = "velqa-test";
  const std::string key = "probe-" + std::to_string(::getpid());
  const auto start = std::chrono::steady_clock::now();
  try {
    store.set(service, key, "秘密 secret");
    EXPECT_EQ(store.get(service, key), "秘密 secret");
    store.remove(service, key);
    EXPECT_FALSE(store.get(service, key).has_value());
    store.remove(service, key);
  } catch (const KeyringUnavailable& e) {
    EXPECT_NE(std::string(e.what()).find("no keyring answers"), std::string::npos);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace velqa
