// The account commands of the main window (balance, password) and its
// notices: the welcome, the birthday reminder and the poll for new messages.
#include <QAction>
#include <QTimer>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/TTPassChangeForm.h"
#include "data/BirthdayReminder.h"
#include "data/LoginSettings.h"
#include "data/PublicOperate.h"
#include "desktop/AccountPages.h"
#include "desktop/MyThread.h"
#include "desktop/NoticePopup.h"
#include "desktop/WindowCommand.h"
#include "gateway/BalancePage.h"
#include "gateway/InboxPage.h"
#include "gateway/PasswordPage.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// The notice picture is the file pop.bmp in the program's folder (GAppPath()); the welcome and the
// new-message notice both show it.
QString popPicture() { return QString::fromStdString(GAppPath() + "pop.bmp"); }

}  // namespace

// link_ is made first because startNotices copies it for the start-up threads. Each command has
// its own AccountPages, so a pending balance query does not make the poll's busy() true, and the
// reverse.
void TMainFrom::connectAccount() {
  link_ = std::make_shared<WindowPost<TMainFrom>>(this);
  popup_ = new NoticePopup(this);
  balancePages_ = new AccountPages(this);
  passwordPages_ = new AccountPages(this);
  pollPages_ = new AccountPages(this);
  enableButton(ui_->RzGroup1Items0, &TMainFrom::RzGroup1Items0Click);
  enableButton(ui_->RzGroup1Items1, &TMainFrom::RzGroup1Items1Click);
  enableItem(ui_->N22, &TMainFrom::RzGroup1Items0Click);
  enableItem(ui_->N23, &TMainFrom::RzGroup1Items1Click);
  enableItem("N57", &TMainFrom::N57Click);
  enableItem("N58", &TMainFrom::N58Click);
  // The poll's tick goes through RunCommand like the menu commands, so an error it raises is shown
  // once.
  connect(receivetimer, &QTimer::timeout, this, [this] { RunCommand([this] { receivetimerTimer(); }); });
}

// While a send runs, the query is refused. Otherwise the toolbar button and menu N22 stay disabled
// from the moment the request starts until its reply handler turns them back on.
void TMainFrom::RzGroup1Items0Click() {
  // The send button is disabled exactly while a send runs.
  if (!ui_->btSend->isEnabled()) {
    prompts().information("正在发送短信中，请稍后查询!");
    return;
  }
  const auto enable = [this](bool on) {
    ui_->RzGroup1Items0->setEnabled(on);
    ui_->N22->setEnabled(on);
  };
  // A false return means no request went out, so the controls are left enabled.
  if (!balancePages_->QueryBalance([enable](const StringList& reply) {
        enable(true);
        const BalancePage::Answer answer = BalancePage::Read(reply);
        if (answer.accepted)
          prompts().information(answer.message);
        else
          prompts().warning(answer.message);
      }))
    return;
  enable(false);
}

// The request is refused while sending. The dialog starts from the stored password, and its scope
// closes before the request, so only the typed new password outlives it.
void TMainFrom::RzGroup1Items1Click() {
  if (!ui_->btSend->isEnabled()) {
    prompts().information("发送短信中，请稍后修改!");
    return;
  }
  std::string newPassword;
  {
    TTPassChangeForm dialog(GSetting(SettingKey::LoginPass), this);
    if (dialog.exec() != QDialog::Accepted) return;
    newPassword = dialog.newPassword();
  }
  const auto enable = [this](bool on) {
    ui_->RzGroup1Items1->setEnabled(on);
    ui_->N23->setEnabled(on);
  };
  // The account is captured now so that the reply is matched to the account the request was made
  // for, not to whoever is logged in when the reply comes.
  const std::string account = GSetting(SettingKey::LoginName);
  if (!passwordPages_->ChangePassword(newPassword, [enable, account, newPassword](const StringList& reply) {
        enable(true);
        if (!PasswordPage::Changed(reply)) {
          prompts().warning(PasswordPage::FailedMessage);
          return;
        }
        prompts().information(PasswordPage::ChangedMessage);
        // Every later request carries the new password; a re-login to another
        // account meanwhile keeps that account's.
        if (GSetting(SettingKey::LoginName) == account) SetGSetting(SettingKey::LoginPass, newPassword);
        // The keyring is written for the requesting account even when another account has logged
        // in since. If the keyring is unavailable, only a warning follows, because the service has
        // already changed the password.
        if (LoginSettings().savePassword(account, newPassword) == KeyringResult::Unavailable)
          prompts().warning(kKeyringUnavailableMessage);
      }))
    return;
  enable(false);
}

// The birthday job and the message-switch job run off the window thread and reach the window only
// through the shared link, which stops delivering once the window is gone.
void TMainFrom::startNotices() {
  // Once the window is up, so that the notice rises over it.
  QMetaObject::invokeMethod(
      this, [this] { ShowWelcomeMessage(); }, Qt::QueuedConnection);
  // The threads hold the link, never the window.
  const std::shared_ptr<WindowPost<TMainFrom>> link = link_;
  new TMyThreadList({}, {[link](QObject* sender) { RemaidEvents(sender, *link); }}, false);
  new TMyThread([link] { ReceiveMessage(*link); });
}

void TMainFrom::ShowWelcomeMessage() {
  popup_->showNotice(QStringLiteral("系统消息"),
                     QString::fromStdString(GSetting(SettingKey::LoginName)) +
                         QStringLiteral(",您好,欢迎使用短信平台,在群发短信前，请先单条测试能接收到后再大量"
                                        "发送!充值请联系官方客服,祝您工作愉快!"),
                     popPicture());
}

// Runs on a start-up thread: only the setting is read here, and the birthday query itself is
// posted to the window thread.
void TMainFrom::RemaidEvents(QObject* Sender, WindowPost<TMainFrom>& link) {
  if (GSetting(SettingKey::BirthdayReminderOn) != "是") return;
  link.post([Sender](TMainFrom& window) { RunCommand([&] { window.GetBirdaycard(Sender); }); });
}

// Each step can end the reminder silently: days text that does not parse, no day ahead, or no
// birthdays on that day. If the operator answers Yes, the contact list is replaced by that day's
// birthdays.
void TMainFrom::GetBirdaycard(QObject*) {
  const std::string daysText = GSetting(SettingKey::BirthdayReminderDays);
  const auto days = BirthdayReminder::Days(daysText);
  if (!days) return;
  const auto day = BirthdayReminder::DayAhead(clock().now(), *days);
  if (!day) return;
  const std::int64_t count = BirthdayReminder::Count(GMyADO(), *day);
  if (count == 0) return;
  if (prompts().message(BirthdayReminder::Question(count, daysText), "生日提醒",
                        PromptService::Buttons::YesNo,
                        PromptService::Icon::Question) != PromptService::Answer::Yes)
    return;
  LoadData(BirthdayReminder::ListClause, BirthdayReminder::Params(*day));
}

// Replies decides whether polling runs. The timer is stopped first, so a second call restarts it
// from zero rather than leaving it running when replies are closed.
void TMainFrom::ReceiveMessage(WindowPost<TMainFrom>& link) {
  const bool replies = GSetting(SettingKey::Replies) == "开通";
  link.post([replies](TMainFrom& window) {
    window.receivetimer->stop();
    if (replies) window.receivetimer->start();
  });
}

// Each poll reads the account's start date from the login settings. The notice names the account
// captured at the tick, so a reply that arrives after a re-login still names the account that was
// polled.
void TMainFrom::receivetimerTimer() {
  // A poll still waiting for its reply: this tick is skipped.
  if (pollPages_->busy()) return;
  const std::string account = GSetting(SettingKey::LoginName);
  pollPages_->ReceiveSms(LoginSettings().readInitDate(account), [this, account](const StringList& reply) {
    if (!InboxPage::MessagesWaiting(reply)) return;
    popup_->showNotice(
        QStringLiteral("友情提示"),
        QString::fromStdString(account) + QStringLiteral(",您好,您有新的短信,请在收件箱中收信"),
        popPicture());
  });
}

}  // namespace velqa
