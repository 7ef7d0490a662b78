#pragma once

namespace velqa {

// The names that more than one floor reads or writes, each spelled once so
// that a misspelt name does not compile: the keys of the shared settings list
// (GSettings, and the same keys in login.ini's proxy section) and the two
// fields every service reply carries. They are the service's and login.ini's
// own spellings, byte for byte.
namespace SettingKey {
inline constexpr char LoginName[] = "LoginName";
inline constexpr char LoginPass[] = "LoginPass";
inline constexpr char MessageLength[] = "短信长度";  // characters per message, from the login reply
inline constexpr char IsProxy[] = "IsProxy";         // "是" when the proxy is used
inline constexpr char ProxyAddress[] = "ProxyAddress";
inline constexpr char ProxyPort[] = "ProxyPort";
inline constexpr char ProxyName[] = "ProxyName";
inline constexpr char ProxyPass[] = "ProxyPass";
}  // namespace SettingKey

namespace ReplyKey {
inline constexpr char ErrCode[] = "errcode";    // "0" when the service accepted
inline constexpr char CodeText[] = "codetext";  // the service's words
}  // namespace ReplyKey

}  // namespace velqa
