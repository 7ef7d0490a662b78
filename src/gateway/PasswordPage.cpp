#include "gateway/PasswordPage.h"

#include "gateway/BalancePage.h"
#include "platform/SettingKeys.h"

namespace velqa {

StringList PasswordPage::Fields(const StringList& settings, const std::string& newPassword) {
  // The account and password fields are the balance page's.
  StringList fields = BalancePage::Fields(settings);
  fields.add("newpassword=" + newPassword);
  return fields;
}

bool PasswordPage::Changed(const StringList& reply) { return reply.value(ReplyKey::ErrCode) == "0"; }

}  // namespace velqa
