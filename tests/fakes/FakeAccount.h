#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeService.h"

namespace velqa::test {

// The account behind the fake service's account pages: a password that
// "chgpwd.aspx" changes and that "balance.aspx", "chgpwd.aspx" and
// "smsreceive.aspx" all check, the two balances, and a mailbox whose messages
// "smsreceive.aspx" reports from the request's initdate on (times compare as
// text). Messages stay in the mailbox once reported, as the service keeps
// them. Safe to use from the test while the service answers.
class FakeAccount {
 public:
  struct Message {
    std::string phone;
    std::string text;
    std::string receivetime;
  };

  static constexpr const char* WrongLogin = "账号或密码错误";

  FakeAccount(std::string account, std::string password);

  std::string password() const;
  void setBalances(std::string sms, std::string mms);
  void deliver(Message message);

  // The reply of an account page, or nothing for any other page.
  std::optional<FakeReply> answer(const RecordedRequest& request);

 private:
  bool loggedIn(const StringList& fields, const char* passwordField) const;

  mutable std::mutex mutex_;
  std::string account_;
  std::string password_;
  std::string balance_ = "1000";
  std::string mmsbalance_ = "20";
  std::vector<Message> mailbox_;
};

}  // namespace velqa::test
