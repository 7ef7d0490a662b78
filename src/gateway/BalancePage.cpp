/*
 * Builds a balance request's fields from the settings and turns a reply into the message the
 * operator sees.
 */
#include "gateway/BalancePage.h"

#include "platform/SettingKeys.h"

namespace velqa {

StringList BalancePage::Fields(const StringList& settings) {
  return {"account=" + settings.value(SettingKey::LoginName),
          "password=" + settings.value(SettingKey::LoginPass)};
}

BalancePage::Answer BalancePage::Read(const StringList& reply) {
  // Any error code other than "0" is refused, with the reply's code text.
  if (reply.value(ReplyKey::ErrCode) != "0") return {false, "错误代码：" + reply.value(ReplyKey::CodeText)};
  return {true, "当前短信余额为：" + reply.value("balance") + ",彩信余额为:" + reply.value("mmsbalance")};
}

}  // namespace velqa
