#pragma once

#include <chrono>

#include "platform/PasswordStore.h"

namespace velqa {

// The system keyring (Secret Service, KWallet, ...) through QtKeychain. Each
// call waits for its job in a local event loop, at most `timeout`; a keyring
// that does not answer in time, or a machine without one, gives
// KeyringUnavailable. Never falls back to storing the secret in a plain file.
// Calls must come from the thread that runs the Qt event loop.
class KeychainPasswordStore : public PasswordStore {
 public:
  explicit KeychainPasswordStore(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  std::optional<std::string> get(const std::string& service, const std::string& key) override;
  void set(const std::string& service, const std::string& key, const std::string& secret) override;
  void remove(const std::string& service, const std::string& key) override;

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace velqa
