#pragma once

namespace velqa {

// The keys of the shared settings list (GSettings; the proxy's are also the
// keys of login.ini's proxy section) and the two fields every service reply
// carries, each spelled once so that a misspelt name does not compile. They
// are the service's and login.ini's own spellings, byte for byte.
namespace SettingKey {
inline constexpr char LoginName[] = "LoginName";
inline constexpr char LoginPass[] = "LoginPass";
inline constexpr char MessageLength[] = "短信长度";  // characters per message, from the login reply
inline constexpr char IsProxy[] = "IsProxy";         // "是" when the proxy is used
inline constexpr char ProxyAddress[] = "ProxyAddress";
inline constexpr char ProxyPort[] = "ProxyPort";
inline constexpr char ProxyName[] = "ProxyName";
inline constexpr char ProxyPass[] = "ProxyPass";
// The account's reminders, copied from login.ini at login, and whether the
// service lets it receive replies ("开通" when it does).
inline constexpr char BirthdayReminderOn[] = "生日提醒";  // "是" when on
inline constexpr char BirthdayReminderDays[] = "生日提醒天数";
inline constexpr char BalanceReminderOn[] = "余额提醒";
inline constexpr char BalanceReminderCount[] = "余额提醒条数";
inline constexpr char Replies[] = "短信回复";
}  // namespace SettingKey

namespace ReplyKey {
inline constexpr char ErrCode[] = "errcode";    // "0" when the service accepted
inline constexpr char CodeText[] = "codetext";  // the service's words
}  // namespace ReplyKey

}  // namespace velqa
