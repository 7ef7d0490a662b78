#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"
#include "platform/StringList.h"

namespace velqa {

// The settings file in the program directory.
inline constexpr char kLoginIniName[] = "login.ini";
// The one built-in service address: the shared address at start-up, and the
// one offered until the operator has stored the service's own addresses.
inline constexpr char kDefaultServiceAddress[] = "http://127.0.0.1:8080/";
// Shown once when a password could not be remembered (or an old one could
// not be moved out of the settings file) because no keyring answered.
inline constexpr char kKeyringUnavailableMessage[] = "系统密钥环不可用，密码未被记住。";
// Shown once when 清除历史 could not reach the keyring to forget passwords.
inline constexpr char kKeyringClearFailedMessage[] = "系统密钥环不可用，记住的密码未能清除。";

inline constexpr char kYes[] = "是";
inline constexpr char kNo[] = "否";
// Only "是" means yes; every other value, and a missing key, means no.
bool isYes(std::string_view value);
inline const char* yesNo(bool yes) { return yes ? kYes : kNo; }

// Whether every password a step was to keep is kept: Unavailable when no
// keyring took one. A read that finds no keyring keeps nothing and stays Ok;
// only an old password it moves out of the file can be lost.
enum class KeyringResult { Ok, Unavailable };

struct ProxySettings {
  bool isProxy = false;
  std::string proxyAddress;
  std::string proxyPort;
  std::string proxyName;
  std::string proxyPass;

  // Puts the proxy into the shared settings list under the names the gateway
  // reads, the same names as in login.ini's proxy section.
  void shareInto(StringList& settings) const;
};

// What the login window shows when it is made.
struct LoginWindowSettings {
  StringList users;      // the account box's items
  StringList addresses;  // the address box's items; the first is selected
  ProxySettings proxy;
  KeyringResult keyring = KeyringResult::Ok;
  // What is wrong with the settings file when its path holds no regular file
  // (a folder, a pipe, a device): everything above is then the defaults.
  std::string fileProblem;
};

// An account's reminder keys as stored ("是"/"否" and two counts as text).
struct ReminderSettings {
  std::string isAccoutRemaind;
  std::string daysAccoutRemaind;
  std::string isBirthdayRemaind;
  std::string daysBirthdayRemaind;
};

// The never-written days default differs between the two readers.
enum class ReminderReader { LoginWindow, ReminderDialog };

struct AccountSettings {
  bool isAutoLogin = false;
  // Set only when isAutoLogin: the remembered password, empty when none is kept.
  std::optional<std::string> password;
  ReminderSettings reminders;  // with the login window's defaults
  KeyringResult keyring = KeyringResult::Ok;
};

// Everything the program keeps in login.ini, and the only code that knows its
// sections, keys and defaults. Every call opens the file by its full path for
// that one step, and reads what it needs from one look at the file. Remembered passwords (an account's and
// the proxy's) are kept in the keyring (passwordStore()), never in the file; a password an older version left
// in the file is moved to the keyring and removed from the file the next time the file is read for the login
// window or that account.
//
// Writes raise IniWriteError ("Unable to write to <file>"), cp936::Unrepresentable
// for text code page 936 cannot hold, std::invalid_argument for an account
// name that cannot be a section name; the rest of that step is then skipped.
class LoginSettings {
 public:
  LoginSettings();  // appPath() + "login.ini"
  explicit LoginSettings(std::string fileName);

  const std::string& fileName() const { return ini_.fileName(); }

  // Login window creation: the account list, the service addresses (the
  // built-in default when the key is absent) and the proxy.
  LoginWindowSettings readLoginWindow();
  // Account change: the account's remember-me flag, its password when
  // remembered, and its reminder keys. Names ignore letter case.
  AccountSettings readAccount(const std::string& account);
  // 保存: the address list and the proxy.
  KeyringResult saveServiceAndProxy(const StringList& addresses, const ProxySettings& proxy);
  // After a successful login: appends the account to users when no item
  // matches it ignoring case, stores IsAutoLogin, the password only when
  // remember is set (an unchecked box keeps one remembered earlier), and the
  // list. Without a keyring the password is not remembered.
  KeyringResult saveLoginEntries(StringList& users, const std::string& account, bool remember,
                                 const std::string& password);
  // 清除历史: forgets the list and, for each listed account, IsAutoLogin and
  // the password, in one rewrite; the accounts' other keys stay. Unavailable
  // only when an account that had a password remembered could not forget it.
  KeyringResult clearHistory(const StringList& users);
  // A password change the service accepted, whatever IsAutoLogin says.
  KeyringResult savePassword(const std::string& account, const std::string& password);

  // 显示属性: the labels of the shown contact columns (empty when never set).
  StringList readShownColumns(const std::string& account) const;
  void writeShownColumns(const std::string& account, const StringList& labels);

  ReminderSettings readReminders(const std::string& account, ReminderReader reader) const;
  // Writes the four keys in the dialog's order; raises before writing any
  // when one of them cannot be stored.
  void writeReminders(const std::string& account, const ReminderSettings& reminders);
  // IsAccountRemaind (not IsAccoutRemaind): read by the balance-reminder timer.
  bool readIsAccountRemaind(const std::string& account) const;

  // InitDate: the time from which the service reports an account's incoming
  // messages. Each account keeps its own in its section: one shared value
  // would make the other accounts skip what arrived for them meanwhile. An
  // account without one starts from [Receive] InitDate (where every account
  // of the program directory kept it before), else "2000-01-01".
  std::string readInitDate(const std::string& account) const;
  void writeInitDate(const std::string& account, const std::string& initDate);

  // Moves every password left in the file into the keyring, with one rewrite
  // of the file. Every copy goes, a later section of an account's name
  // included; the keyring gets the one reads see. Failing writes are left for
  // the next attempt; without a keyring the passwords are dropped, and the
  // keyring is asked only once.
  KeyringResult migratePlaintextPasswords();

  // What the operator reads when the path of the settings file holds
  // something else than a regular file; empty for a file or none.
  static std::string NotAFileMessage(const std::string& fileName, IniFile::Found found);

  // Where a password lives in the keyring: one name per settings file and
  // section, so accounts whose names differ only in case share it.
  static constexpr char kKeyringService[] = "velqa";
  std::string keyringKey(std::string_view section, std::string_view key) const;

 private:
  // Moves the password `file` holds under section and key into the keyring.
  KeyringResult migrate(const IniFile::Snapshot& file, const std::string& section, const char* key);
  // Puts a password into the keyring unless an earlier call found it down
  // (keyringDown), which a failing call sets.
  KeyringResult keep(const std::string& section, const char* key, const std::string& plain,
                     bool& keyringDown);
  static ReminderSettings readReminders(const IniFile::Snapshot& file, const std::string& account,
                                        ReminderReader reader);
  IniFile ini_;
};

}  // namespace velqa
