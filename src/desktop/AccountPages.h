#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/StringList.h"

namespace velqa {

class TSmsSend;

// The service pages the windows ask about the logged-in account: the balance,
// a password change and the incoming messages, each with the fields its page
// class makes (BalancePage, PasswordPage, InboxPage). Each request is one form
// post of a short-lived TSmsSend made with the shared service address and
// settings as they are when it starts; it runs on a thread of its own, so the
// window keeps answering, and its reply comes back on this object's thread.
//
// One request at a time: a request asked for while one is in flight is not
// started. Destroying the object ends a request in flight at once and waits
// for its thread, and a reply not yet delivered is dropped: it never reaches a
// window that has gone.
class AccountPages : public QObject {
 public:
  using Done = std::function<void(const StringList& reply)>;

  explicit AccountPages(QObject* parent = nullptr);
  ~AccountPages() override;

  bool busy() const { return busy_; }

  // Each starts its request and returns true, or returns false at once while
  // another is in flight. done runs once the reply is in.
  bool QueryBalance(Done done);
  bool ChangePassword(const std::string& newPassword, Done done);
  bool ReceiveSms(const std::string& initDate, Done done);

 private:
  using Page = void (TSmsSend::*)(const StringList& params, StringList& reply) const;
  bool start(Page page, StringList fields, Done done);
  void finish();

  std::thread thread_;
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
};

}  // namespace velqa
