#include "desktop/AccountPages.h"

#include <QMetaObject>
#include <exception>
#include <utility>

#include "data/PublicOperate.h"
#include "desktop/WindowCommand.h"
#include "gateway/HttpClient.h"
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

StringList AccountPages::BalanceFields(const StringList& settings) {
  return {"account=" + settings.value(SettingKey::LoginName),
          "password=" + settings.value(SettingKey::LoginPass)};
}

StringList AccountPages::PasswordFields(const StringList& settings, const std::string& newPassword) {
  StringList fields = BalanceFields(settings);
  fields.add("newpassword=" + newPassword);
  return fields;
}

StringList AccountPages::ReceiveFields(const StringList& settings, const std::string& initDate) {
  // This page alone takes its password as "Password".
  return {"account=" + settings.value(SettingKey::LoginName),
          "Password=" + settings.value(SettingKey::LoginPass), "initdate=" + initDate};
}

bool AccountPages::QueryBalance(Done done) {
  return start(&TSmsSend::QueryBalance, BalanceFields(GSettings()), std::move(done));
}

bool AccountPages::ChangePassword(const std::string& newPassword, Done done) {
  return start(&TSmsSend::ChangePassword, PasswordFields(GSettings(), newPassword), std::move(done));
}

bool AccountPages::ReceiveSms(const std::string& initDate, Done done) {
  return start(&TSmsSend::ReceiveSms, ReceiveFields(GSettings(), initDate), std::move(done));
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
