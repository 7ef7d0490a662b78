#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace velqa {

// The rules of a login that need no window: which account names are allowed,
// where an account's database lives, and what the account's properties mean.
class LoginRules {
 public:
  LoginRules() = delete;

  // Above this size (bytes) the account database is compacted at start-up and
  // the operator is warned at every login.
  static constexpr std::uintmax_t MaxDatabaseFileSize = 200000000;
  static constexpr const char* TemplateName = "smsdata.mdb";
  static constexpr const char* DatabaseFolder = "DataBase/";

  static constexpr const char* EmptyAccountMessage = "用户名或密码不能为空!";
  static constexpr const char* BadAccountNameMessage =
      "账号不能包含“/”、“\\”、“..”、“]”、控制字符或无法保存的字符，也不能以空格开头或结尾。";
  static constexpr const char* TooLongAccountMessage =
      "账号太长，无法用作账户数据库的文件名，请输入较短的账号。";
  static constexpr const char* TemplateAccountMessage =
      "账号“smsdata”与数据库模板同名，无法为它建立账户数据库，不能登录。";
  static constexpr const char* CompactedMessage = "修复完成!";
  static constexpr const char* CompactionInUseMessage =
      "账户数据库正被另一个程序使用，本次没有压缩。请关闭其他正在使用此账户的程序后重新登录。";
  static constexpr const char* TooLargeMessage =
      "您的数据文件已经大于200M，请登录系统后删除一些发送的历史记录，否则数据库过大会影响软件的速度和稳定性";
  static constexpr const char* SavedMessage = "保存成功!";

  // True when the name may become a file name in the database folder and a
  // section name of the settings file: not empty, no path separator, not
  // "." or "..", no "..", no "]", no control character, no leading or
  // trailing blank (the settings file drops those, so the section would not
  // be found again), and only characters code page 936 can hold.
  static bool IsValidAccountName(std::string_view name);
  // True when a file name made of the account's name (its database with
  // ".mdb", and the engine's files beside it, "-journal" the longest) would
  // be longer than a file name may be.
  static bool IsTooLongAccountName(std::string_view name);
  // True for the name of the template (in any letter case): its database file
  // would be the template itself, which is never opened, so such an account
  // could keep no records at all.
  static bool IsTemplateAccount(std::string_view name);

  // programDir ends with "/". The account's database file: the name as typed,
  // or, when no file of exactly that name exists, a file whose name differs
  // only in letter case (account names ignore case everywhere else too).
  static std::string DatabasePath(const std::string& programDir, std::string_view account);
  static std::string TemplatePath(const std::string& programDir);
};

}  // namespace velqa
