#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data/LoginRules.h"
#include "data/LoginSettings.h"
#include "platform/StringList.h"

namespace velqa {

// What the operator typed and ticked when pressing 登陆.
struct LoginInput {
  std::string account;
  std::string password;
  bool remember = false;
  // Copied into the shared settings only when proxy.isProxy is set.
  ProxySettings proxy;
};

// The login window's work without the window: it reads and writes the
// settings file, prepares the account's database, asks the service and, only
// once the service has accepted, switches the shared state (settings keys,
// the database path and the shared database object) to the new account. A
// refused or failed attempt leaves the account that is logged in untouched.
// Every message goes through prompts().
class LoginController {
 public:
  // startUp: the window opened before the main window; only its first attempt
  // may compact an oversized database (no connection is open on it yet).
  // maxDatabaseSize: the size above which that happens and the operator is warned.
  explicit LoginController(bool startUp, LoginSettings settings = LoginSettings(),
                           std::uintmax_t maxDatabaseSize = LoginRules::MaxDatabaseFileSize);

  // Runs the service request of 登陆 and tells whether it ran to its end;
  // false (cancelled) ends the attempt without a message. By default the
  // request runs right away on the calling thread.
  using RequestRunner = std::function<bool(const std::function<void()>& request)>;
  void setRequestRunner(RequestRunner runner) { runRequest_ = std::move(runner); }

  // Window creation: the account list, addresses and proxy of the settings
  // file; the shared service address becomes the first listed one.
  const LoginWindowSettings& load();
  const StringList& users() const { return users_; }
  const StringList& addresses() const { return addresses_; }

  // The listed account that text names (ignoring letter case), if any.
  std::optional<std::string> listedAccount(const std::string& text) const;
  // Account change: the listed account's remember flag and password.
  std::optional<AccountSettings> accountChanged(const std::string& text);

  // 保存: addressText is appended to the addresses when not listed yet.
  void save(const std::string& addressText, const ProxySettings& proxy);
  // 清除历史: the list is emptied.
  void clearHistory();
  // 登陆: true when the service accepted and the shared state now belongs to
  // input.account.
  bool login(const LoginInput& input);

 private:
  enum class Report { Once, Always };
  void reportKeyring(KeyringResult result, const char* message, Report report = Report::Once);
  void prepareDatabase(const std::string& path);
  void switchAccount(const LoginInput& input, const std::string& databasePath, const StringList& items);

  RequestRunner runRequest_ = [](const std::function<void()>& request) {
    request();
    return true;
  };
  bool compactionAllowed_;
  std::uintmax_t maxDatabaseSize_;
  bool keyringReported_ = false;
  LoginSettings settings_;
  LoginWindowSettings loaded_;
  StringList users_;
  StringList addresses_;
};

}  // namespace velqa
