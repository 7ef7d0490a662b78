#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace velqa {

// Raised by a password store when no keyring answers (no keyring service, no
// session, the service refused or did not answer in time).
class KeyringUnavailable : public std::runtime_error {
 public:
  explicit KeyringUnavailable(const std::string& detail);
};

// Secrets the operator asked the program to remember live in the system's
// keyring, never in a settings file. A secret is named by a service and a key.
class PasswordStore {
 public:
  virtual ~PasswordStore() = default;

  // The secret, or nothing when none is stored under that name.
  virtual std::optional<std::string> get(const std::string& service, const std::string& key) = 0;
  virtual void set(const std::string& service, const std::string& key, const std::string& secret) = 0;
  // Removing a secret that is not there is no failure.
  virtual void remove(const std::string& service, const std::string& key) = 0;
};

// The in-memory store of tests. setAvailable(false) makes every call throw
// KeyringUnavailable, as a machine without a keyring does.
class MemoryPasswordStore : public PasswordStore {
 public:
  std::optional<std::string> get(const std::string& service, const std::string& key) override;
  void set(const std::string& service, const std::string& key, const std::string& secret) override;
  void remove(const std::string& service, const std::string& key) override;

  void setAvailable(bool available);
  // Number of stored secrets.
  std::size_t size() const;

 private:
  void check() const;
  mutable std::mutex mutex_;
  bool available_ = true;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

// The process-wide store. Until one is installed every call fails with
// KeyringUnavailable, so nothing is remembered by accident; main() installs the
// keyring, tests a MemoryPasswordStore.
PasswordStore& passwordStore();
void setPasswordStore(std::shared_ptr<PasswordStore> store);

}  // namespace velqa
