#pragma once

#include <string>

#include "platform/StringList.h"

namespace velqa {

// The password-change page of the service: what a change request carries and
// what its reply means.
class PasswordPage {
 public:
  PasswordPage() = delete;

  static constexpr const char* Name = "chgpwd.aspx";
  static constexpr const char* ChangedMessage = "修改成功";
  static constexpr const char* FailedMessage = "修改失败";

  // The request fields, from the settings list (the account and its present
  // password), in the order the service expects them.
  static StringList Fields(const StringList& settings, const std::string& newPassword);

  // True when the service took the new password.
  static bool Changed(const StringList& reply);
};

}  // namespace velqa
