/*
 * Holds the process-wide password store and the in-memory store of tests. passwordStore() hands
 * out the installed store, creating on first use a placeholder whose every call throws
 * KeyringUnavailable, and setPasswordStore replaces it under the same mutex. MemoryPasswordStore
 * keys each secret by its (service, key) pair and checks availability under its own mutex before
 * every access.
 */
#include "platform/PasswordStore.h"

namespace velqa {

namespace {

class NoPasswordStore : public PasswordStore {
 public:
  std::optional<std::string> get(const std::string&, const std::string&) override { fail(); }
  void set(const std::string&, const std::string&, const std::string&) override { fail(); }
  void remove(const std::string&, const std::string&) override { fail(); }

 private:
  // Marked noreturn so that get() compiles without a return statement.
  [[noreturn]] static void fail() { throw KeyringUnavailable("no password store is installed"); }
};

std::mutex gMutex;
std::shared_ptr<PasswordStore> gStore;

}  // namespace

KeyringUnavailable::KeyringUnavailable(const std::string& detail)
    : std::runtime_error("no keyring answers: " + detail) {}

std::optional<std::string> MemoryPasswordStore::get(const std::string& service, const std::string& key) {
  std::lock_guard lock(mutex_);
  check();
  // Keyed by the pair, so two services may store secrets under the same key name.
  const auto it = secrets_.find({service, key});
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

void MemoryPasswordStore::set(const std::string& service, const std::string& key, const std::string& secret) {
  std::lock_guard lock(mutex_);
  check();
  secrets_[{service, key}] = secret;
}

void MemoryPasswordStore::remove(const std::string& service, const std::string& key) {
  std::lock_guard lock(mutex_);
  check();
  // Erasing an absent pair changes nothing, as remove's contract requires.
  secrets_.erase({service, key});
}

void MemoryPasswordStore::setAvailable(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

// Does not call check(), so a test can still count secrets while the keyring is switched off.
std::size_t MemoryPasswordStore::size() const {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}

void MemoryPasswordStore::check() const {
  if (!available_) throw KeyringUnavailable("the test keyring is switched off");
}

PasswordStore& passwordStore() {
  std::lock_guard lock(gMutex);
  // Made lazily, so a call before any install throws KeyringUnavailable rather than finding no
  // store.
  if (!gStore) gStore = std::make_shared<NoPasswordStore>();
  return *gStore;
}

void setPasswordStore(std::shared_ptr<PasswordStore> store) {
  std::lock_guard lock(gMutex);
  gStore = std::move(store);
}

}  // namespace velqa
