#include "desktop/AccountPages.h"

#include <QMetaObject>
#include <exception>
#include <utility>

#include "data/PublicOperate.h"
#include "desktop/WindowCommand.h"
#include "gateway/BalancePage.h"
#include "gateway/HttpClient.h"
#include "gateway/InboxPage.h"
#include "gateway/PasswordPage.h"
#include "gateway/SmsSendUnit.h"
#include "platform/SettingKeys.h"

namespace velqa {

AccountPages::AccountPages(QObject* parent) : QObject(parent) {}

AccountPages::~AccountPages() {
  cancel_ = true;
  finish();
}

void AccountPages::finish() {
  if (thread_.joinable()) thread_.join();
}

bool AccountPages::QueryBalance(Done done) {
  return start(&TSmsSend::QueryBalance, BalancePage::Fields(GSettings()), std::move(done));
}

bool AccountPages::ChangePassword(const std::string& newPassword, Done done) {
  return start(&TSmsSend::ChangePassword, PasswordPage::Fields(GSettings(), newPassword), std::move(done));
}

bool AccountPages::ReceiveSms(const std::string& initDate, Done done) {
  return start(&TSmsSend::ReceiveSms, InboxPage::Fields(GSettings(), initDate), std::move(done));
}

bool AccountPages::start(Page page, StringList fields, Done done) {
  if (busy_) return false;
  finish();  // the last request's thread, which has delivered its reply
  busy_ = true;
  cancel_ = false;
  thread_ = std::thread([this, page, fields = std::move(fields), done = std::move(done),
                         address = GServiceAddress(), settings = GSettings()]() mutable {
    StringList reply;
    try {
      const HttpClient::CancelScope scope(cancel_);
      const TSmsSend client(address, [&settings] { return settings; });
      (client.*page)(fields, reply);
    } catch (...) {
      // The pages answer their own failures in the reply; this only keeps
      // anything else from ending the program on this thread.
      reply.setValue(ReplyKey::ErrCode, "-1");
      reply.setValue(ReplyKey::CodeText, "unknown error");
    }
    // Delivered only while this object lives; its destructor waits for this
    // thread before it goes, and drops what is still queued.
    QMetaObject::invokeMethod(
        this,
        [this, done = std::move(done), reply = std::move(reply)] {
          busy_ = false;
          if (done) RunCommand([&] { done(reply); });
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace velqa
