#include "data/LoginSettings.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/AppPath.h"
#include "platform/Cp936.h"
#include "platform/PasswordStore.h"
#include "platform/SettingKeys.h"

namespace velqa {

namespace {

// Sections and keys of login.ini.
constexpr char kAccounts[] = "账号列表";
constexpr char kUsers[] = "users";
constexpr char kServiceAddress[] = "ServiceAddress";
// The writer names the section in lower case; the reader's name matches it.
constexpr char kServiceAddressWritten[] = "serviceaddress";
constexpr char kAddress[] = "address";
constexpr char kProxy[] = "Proxy";
constexpr char kReceive[] = "Receive";
constexpr char kInitDate[] = "InitDate";
constexpr char kInitDateDefault[] = "2000-01-01";
// Keys of an account's section.
constexpr char kIsAutoLogin[] = "IsAutoLogin";
constexpr char kPassword[] = "Password";
constexpr char kShownColumns[] = "显示属性";
constexpr char kIsAccoutRemaind[] = "IsAccoutRemaind";
constexpr char kDaysAccoutRemaind[] = "DaysAccoutRemaind";
constexpr char kIsBirthdayRemaind[] = "IsBirthdayRemaind";
constexpr char kDaysBirthdayRemaind[] = "DaysBirthdayRemaind";
constexpr char kIsAccountRemaind[] = "IsAccountRemaind";

KeyringResult worst(KeyringResult a, KeyringResult b) { return a == KeyringResult::Unavailable ? a : b; }

// A list value as stored. A zero byte separates like a comma rather than
// ending the list, and an item holding bytes that are not code page 936 is
// left out: it could never be written back, and would stop every later save
// of the list with it.
StringList fromCommaText(std::string cleaned) {
  const bool zero = cleaned.find('\0') != std::string::npos;
  std::replace(cleaned.begin(), cleaned.end(), '\0', ',');
  StringList list;
  list.setCommaText(cleaned);
  // Items are looked at one by one only when the list holds such bytes.
  const bool unwritable = cp936::firstUnrepresentable(cleaned).has_value();
  if (!zero && !unwritable) return list;
  auto& items = list.lines();
  items.erase(std::remove_if(items.begin(), items.end(),
                             [zero, unwritable](const std::string& item) {
                               return (zero && item.empty()) ||
                                      (unwritable && cp936::firstUnrepresentable(item).has_value());
                             }),
              items.end());
  return list;
}

}  // namespace

bool isYes(std::string_view value) { return value == kYes; }

LoginSettings::LoginSettings() : LoginSettings(appPath() + kLoginIniName) {}

LoginSettings::LoginSettings(std::string fileName) : ini_(std::move(fileName)) {}

std::string LoginSettings::keyringKey(std::string_view section, std::string_view key) const {
  std::string folded(section);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return fileName() + "|" + folded + "|" + std::string(key);
}

KeyringResult LoginSettings::migrate(const IniFile::Snapshot& file, const std::string& section,
                                     const char* key) {
  // A later section of the same name is never read, but its copy of the
  // password is still in the clear.
  if (!file.holds(section, key)) return KeyringResult::Ok;
  const std::string plain = file.readString(section, key);
  bool keyringDown = false;
  const KeyringResult result = plain.empty() ? KeyringResult::Ok : keep(section, key, plain, keyringDown);
  // Reading must keep working on a file we cannot write; the move is then
  // tried again on the next read.
  try {
    ini_.deleteKey(section, key);
  } catch (const std::exception&) {
  }
  return result;
}

KeyringResult LoginSettings::keep(const std::string& section, const char* key, const std::string& plain,
                                  bool& keyringDown) {
  // One keyring that does not answer stands for all: each call would wait
  // its whole time-out again.
  if (keyringDown) return KeyringResult::Unavailable;
  try {
    passwordStore().set(kKeyringService, keyringKey(section, key), plain);
  } catch (const KeyringUnavailable&) {
    keyringDown = true;
    return KeyringResult::Unavailable;
  }
  return KeyringResult::Ok;
}

KeyringResult LoginSettings::migratePlaintextPasswords() {
  // One look at the file finds every password left in it, and one rewrite
  // takes them all out.
  const IniFile::Snapshot file = ini_.snapshot();
  std::vector<std::pair<std::string, std::string>> moved;
  KeyringResult result = KeyringResult::Ok;
  bool keyringDown = false;
  // The value reads see goes to the keyring; every copy leaves the file.
  const auto move = [&](const std::string& section, const char* key, const std::string& plain) {
    if (!plain.empty()) result = worst(result, keep(section, key, plain, keyringDown));
    moved.emplace_back(section, key);
  };
  if (file.holds(kProxy, SettingKey::ProxyPass))
    move(kProxy, SettingKey::ProxyPass, file.readString(kProxy, SettingKey::ProxyPass));
  for (const auto& [section, plain] : file.sectionsWith(kPassword)) move(section, kPassword, plain);
  try {
    ini_.deleteKeys(moved);
  } catch (const std::exception&) {
  }
  return result;
}

std::string LoginSettings::NotAFileMessage(const std::string& fileName, IniFile::Found found) {
  std::string what;
  switch (found) {
    case IniFile::Found::Directory:
      what = "是一个文件夹";
      break;
    case IniFile::Found::Pipe:
      what = "是一个管道（FIFO）";
      break;
    case IniFile::Found::Device:
      what = "是一个设备";
      break;
    case IniFile::Found::Socket:
      what = "是一个套接字";
      break;
    case IniFile::Found::OtherKind:
      what = "是一个特殊文件";
      break;
    case IniFile::Found::File:
    case IniFile::Found::Missing:
    case IniFile::Found::Unreadable:
      return {};
  }
  return "设置文件“" + fileName + "”" + what +
         "，不是普通文件：其中的设置未读取，本次使用默认设置，该文件保持原样。";
}

LoginWindowSettings LoginSettings::readLoginWindow() {
  LoginWindowSettings s;
  s.keyring = migratePlaintextPasswords();
  const IniFile::Snapshot file = ini_.snapshot();
  s.fileProblem = NotAFileMessage(fileName(), file.found());
  s.users = fromCommaText(file.readString(kAccounts, kUsers));
  s.addresses = fromCommaText(file.readString(kServiceAddress, kAddress, kDefaultServiceAddress));
  s.proxy.isProxy = isYes(file.readString(kProxy, SettingKey::IsProxy, kNo));
  s.proxy.proxyAddress = file.readString(kProxy, SettingKey::ProxyAddress);
  s.proxy.proxyPort = file.readString(kProxy, SettingKey::ProxyPort);
  s.proxy.proxyName = file.readString(kProxy, SettingKey::ProxyName);
  try {
    s.proxy.proxyPass =
        passwordStore().get(kKeyringService, keyringKey(kProxy, SettingKey::ProxyPass)).value_or("");
  } catch (const KeyringUnavailable&) {
    // Reading keeps nothing: the operator hears of a missing keyring when a
    // password is to be kept.
  }
  return s;
}

AccountSettings LoginSettings::readAccount(const std::string& account) {
  AccountSettings s;
  // A password moved out of the file changes no other key of it.
  const IniFile::Snapshot file = ini_.snapshot();
  s.keyring = migrate(file, account, kPassword);
  s.isAutoLogin = isYes(file.readString(account, kIsAutoLogin, kNo));
  if (s.isAutoLogin) {
    try {
      s.password = passwordStore().get(kKeyringService, keyringKey(account, kPassword)).value_or("");
    } catch (const KeyringUnavailable&) {
      s.password = "";
    }
  }
  s.reminders = readReminders(file, account, ReminderReader::LoginWindow);
  return s;
}

void ProxySettings::shareInto(StringList& settings) const {
  settings.setValue(SettingKey::IsProxy, yesNo(isProxy));
  settings.setValue(SettingKey::ProxyAddress, proxyAddress);
  settings.setValue(SettingKey::ProxyPort, proxyPort);
  settings.setValue(SettingKey::ProxyName, proxyName);
  settings.setValue(SettingKey::ProxyPass, proxyPass);
}

KeyringResult LoginSettings::saveServiceAndProxy(const StringList& addresses, const ProxySettings& proxy) {
  ini_.writeString(kServiceAddressWritten, kAddress, addresses.commaText());
  ini_.writeString(kProxy, SettingKey::IsProxy, yesNo(proxy.isProxy));
  ini_.writeString(kProxy, SettingKey::ProxyAddress, proxy.proxyAddress);
  ini_.writeString(kProxy, SettingKey::ProxyPort, proxy.proxyPort);
  ini_.writeString(kProxy, SettingKey::ProxyName, proxy.proxyName);
  ini_.deleteKey(kProxy, SettingKey::ProxyPass);
  const std::string key = keyringKey(kProxy, SettingKey::ProxyPass);
  try {
    if (proxy.proxyPass.empty()) {
      passwordStore().remove(kKeyringService, key);
    } else {
      passwordStore().set(kKeyringService, key, proxy.proxyPass);
    }
  } catch (const KeyringUnavailable&) {
    // Only a password that was to be remembered is lost; an empty one is not.
    if (!proxy.proxyPass.empty()) return KeyringResult::Unavailable;
  }
  return KeyringResult::Ok;
}

KeyringResult LoginSettings::saveLoginEntries(StringList& users, const std::string& account, bool remember,
                                              const std::string& password) {
  if (users.indexOf(account) < 0) users.add(account);
  KeyringResult result = migrate(ini_.snapshot(), account, kPassword);
  ini_.writeString(account, kIsAutoLogin, yesNo(remember));
  if (remember) result = worst(result, savePassword(account, password));
  ini_.writeString(kAccounts, kUsers, users.commaText());
  return result;
}

KeyringResult LoginSettings::clearHistory(const StringList& users) {
  // What each account had remembered, before its keys go.
  const IniFile::Snapshot file = ini_.snapshot();
  std::vector<std::pair<std::string, std::string>> gone{{kAccounts, kUsers}};
  for (const auto& account : users) {
    gone.emplace_back(account, kIsAutoLogin);
    gone.emplace_back(account, kPassword);
  }
  ini_.deleteKeys(gone);
  KeyringResult result = KeyringResult::Ok;
  bool keyringDown = false;
  for (const auto& account : users) {
    if (!keyringDown) {
      try {
        passwordStore().remove(kKeyringService, keyringKey(account, kPassword));
        continue;
      } catch (const KeyringUnavailable&) {
        keyringDown = true;
      }
    }
    // Only a password that may have been kept is news when it cannot be
    // forgotten.
    if (isYes(file.readString(account, kIsAutoLogin)) || !file.readString(account, kPassword).empty())
      result = KeyringResult::Unavailable;
  }
  return result;
}

KeyringResult LoginSettings::savePassword(const std::string& account, const std::string& password) {
  ini_.deleteKey(account, kPassword);
  try {
    passwordStore().set(kKeyringService, keyringKey(account, kPassword), password);
  } catch (const KeyringUnavailable&) {
    return KeyringResult::Unavailable;
  }
  return KeyringResult::Ok;
}

StringList LoginSettings::readShownColumns(const std::string& account) const {
  return fromCommaText(ini_.readString(account, kShownColumns));
}

void LoginSettings::writeShownColumns(const std::string& account, const StringList& labels) {
  ini_.writeString(account, kShownColumns, labels.commaText());
}

ReminderSettings LoginSettings::readReminders(const std::string& account, ReminderReader reader) const {
  return readReminders(ini_.snapshot(), account, reader);
}

ReminderSettings LoginSettings::readReminders(const IniFile::Snapshot& file, const std::string& account,
                                              ReminderReader reader) {
  ReminderSettings r;
  r.isAccoutRemaind = file.readString(account, kIsAccoutRemaind, kNo);
  r.daysAccoutRemaind = file.readString(account, kDaysAccoutRemaind, "100");
  r.isBirthdayRemaind = file.readString(account, kIsBirthdayRemaind, kNo);
  r.daysBirthdayRemaind =
      file.readString(account, kDaysBirthdayRemaind, reader == ReminderReader::LoginWindow ? "0" : "1");
  return r;
}

void LoginSettings::writeReminders(const std::string& account, const ReminderSettings& reminders) {
  // Every value is checked before the first is written, so one that cannot
  // be stored leaves the section as it was.
  for (const std::string* value : {&reminders.isAccoutRemaind, &reminders.isBirthdayRemaind,
                                   &reminders.daysAccoutRemaind, &reminders.daysBirthdayRemaind}) {
    if (value->find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument(IniFile::LineBreakMessage);
    cp936::fromUtf8(*value);
  }
  ini_.writeString(account, kIsAccoutRemaind, reminders.isAccoutRemaind);
  ini_.writeString(account, kIsBirthdayRemaind, reminders.isBirthdayRemaind);
  ini_.writeString(account, kDaysAccoutRemaind, reminders.daysAccoutRemaind);
  ini_.writeString(account, kDaysBirthdayRemaind, reminders.daysBirthdayRemaind);
}

bool LoginSettings::readIsAccountRemaind(const std::string& account) const {
  return isYes(ini_.readString(account, kIsAccountRemaind, kNo));
}

std::string LoginSettings::readInitDate(const std::string& account) const {
  const IniFile::Snapshot file = ini_.snapshot();
  if (std::string own = file.readString(account, kInitDate); !own.empty()) return own;
  return file.readString(kReceive, kInitDate, kInitDateDefault);
}

void LoginSettings::writeInitDate(const std::string& account, const std::string& initDate) {
  ini_.writeString(account, kInitDate, initDate);
}

}  // namespace velqa
