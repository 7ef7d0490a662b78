/*
 * Answers the balance, password-change and receive pages of the fake service for one account,
 * replying with key=value pairs through FakeReply::pairs. Each public method other than the
 * constructor holds mutex_ for its whole body.
 */
#include "fakes/FakeAccount.h"

namespace velqa::test {

FakeAccount::FakeAccount(std::string account, std::string password)
    : account_(std::move(account)), password_(std::move(password)) {}

std::string FakeAccount::password() const {
  const std::lock_guard lock(mutex_);
  return password_;
}

void FakeAccount::setBalances(std::string sms, std::string mms) {
  const std::lock_guard lock(mutex_);
  balance_ = std::move(sms);
  mmsbalance_ = std::move(mms);
}

void FakeAccount::deliver(Message message) {
  const std::lock_guard lock(mutex_);
  mailbox_.push_back(std::move(message));
}

// Takes no lock: its one caller, answer, already holds mutex_.
bool FakeAccount::loggedIn(const StringList& fields, const char* passwordField) const {
  return fields.value("account") == account_ && fields.value(passwordField) == password_;
}

std::optional<FakeReply> FakeAccount::answer(const RecordedRequest& request) {
  const std::lock_guard lock(mutex_);
  const StringList& fields = request.fields;
  // A wrong account and a wrong password get the same reply.
  const auto refused = [] { return FakeReply::pairs({"errcode=1", std::string("codetext=") + WrongLogin}); };
  if (sameText(request.page, "balance.aspx")) {
    if (!loggedIn(fields, "password")) return refused();
    return FakeReply::pairs(
        {"errcode=0", "codetext=查询成功", "balance=" + balance_, "mmsbalance=" + mmsbalance_});
  }
  if (sameText(request.page, "chgpwd.aspx")) {
    if (!loggedIn(fields, "password")) return refused();
    const std::string next = fields.value("newpassword");
    // An empty new password is refused, and the old one stays.
    if (next.empty()) return FakeReply::pairs({"errcode=2", "codetext=新密码不能为空"});
    password_ = next;
    return FakeReply::pairs({"errcode=0", "codetext=密码修改成功"});
  }
  if (sameText(request.page, "smsreceive.aspx")) {
    // This page names its password field Password, capitalised, unlike the other two pages.
    if (!loggedIn(fields, "Password")) return refused();
    const std::string from = fields.value("initdate");
    StringList reply{"errcode=0"};
    std::size_t count = 0;
    for (const Message& m : mailbox_) {
      // This is a plain string comparison, so times order correctly only when written in the same
      // zero-padded width.
      if (m.receivetime < from) continue;
      const std::string i = std::to_string(count++);
      reply.add("phone" + i + "=" + m.phone);
      reply.add("message" + i + "=" + m.text);
      reply.add("receivetime" + i + "=" + m.receivetime);
    }
    // Inserted after errcode, so the reply reads errcode, codetext, count, then the numbered
    // fields; with two messages these run from phone0 to receivetime1.
    reply.insert(1, count ? "codetext=收信成功" : "codetext=没有新短信");
    reply.insert(2, "count=" + std::to_string(count));
    return FakeReply::pairs(reply);
  }
  return std::nullopt;
}

}  // namespace velqa::test
