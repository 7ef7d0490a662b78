#include "messages/TReceiveListForm.h"

#include <QMenu>
#include <QPushButton>

#include "data/LoginSettings.h"
#include "data/MyADO.h"
#include "data/PublicOperate.h"
#include "desktop/AccountPages.h"
#include "desktop/ModalTask.h"
#include "desktop/WindowCommand.h"
#include "gateway/InboxPage.h"
#include "messages/InboxFetch.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"

namespace velqa {

TReceiveListForm::TReceiveListForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent)
    : TRecordListForm(HistoryTable::inbox(),
                      {.caption = "收件箱",
                       .size = {662, 307},
                       .centreOnDesktop = true,
                       .listName = "ListViewRec",
                       .button1 = "查看",
                       .button2 = "手动收信"},
                      std::move(clipboard), parent),
      pages_(new AccountPages(this)) {
  OnClick(*Button2(), [this] { Button2Click(); });
  QMenu& menu = addPopup(false);
  AddCommand(menu, "N1", "全选", [this] { N1Click(); });
  AddCommand(menu, "N2", "反选", [this] { N2Click(); });
  AddCommand(menu, "N5", "删除", [this] { N5Click(); });
  AddCommand(menu, "N6", "回复短信", [this] { N6Click(); });
}

void TReceiveListForm::N6Click() { pickNumbers(); }

void TReceiveListForm::Button2Click() {
  const std::string account = GSetting(SettingKey::LoginName);
  const std::string initDate = LoginSettings().readInitDate(account);
  // The next fetch asks again from the minute this one was asked in.
  const Clock::TimePoint start = clock().now();
  if (!pages_->ReceiveSms(initDate, [this, account, start](const StringList& reply) {
        Button2()->setEnabled(true);
        fetched(account, start, reply);
      }))
    return;
  Button2()->setEnabled(false);
}

void TReceiveListForm::fetched(const std::string& account, Clock::TimePoint start, const StringList& reply) {
  const InboxPage::Reply answer = InboxPage::Read(reply);
  switch (answer.kind) {
    case InboxPage::Reply::Kind::Failed:
      prompts().warning(InboxPage::FailedPrefix + answer.text);
      return;
    case InboxPage::Reply::Kind::Nothing:
      prompts().information(answer.text);
      return;
    case InboxPage::Reply::Kind::Refused:
      // Nothing stored: the fetch time stays, as after an empty fetch.
      prompts().warning(answer.text);
      return;
    case InboxPage::Reply::Kind::Messages:
      break;
  }
  InboxFetch::Stored stored;
  try {
    // Many messages take a while to store: off the window thread, on a
    // connection of the step's own, with 取消 offered.
    const std::string databasePath = GConnectionString();
    stored = ModalTask::Run<InboxFetch::Stored>(this, "手动收信", [&](TaskProgress& progress) {
      progress.stage("正在保存收到的短信...");
      TMyADO db(databasePath);
      db.OpenResult().throwIfFailed();
      return InboxFetch::Store(db, answer.messages, progress);
    });
  } catch (const std::exception& e) {
    // Nothing was stored, so the fetch time stays and the next fetch asks again.
    prompts().error(std::string(InboxPage::FailedPrefix) + e.what());
    return;
  }
  LoginSettings settings;
  // A store cut short moves the fetch time only as far as what it kept.
  if (const auto next =
          InboxFetch::NextFetchTime(answer.messages, stored.done, start, settings.readInitDate(account)))
    settings.writeInitDate(account, *next);
  if (stored.done < answer.messages.size()) {
    prompts().information(InboxFetch::CancelledMessage(stored.done, answer.messages.size()));
  } else {
    prompts().information(InboxFetch::DoneMessage);
    if (answer.refused > 0) prompts().warning(InboxPage::RefusedMessage(answer.refused));
  }
  RecordQuery newest = table().query(startText(), endText());
  newest.limit = static_cast<std::int64_t>(answer.messages.size());
  LoadSendData(newest);
}

}  // namespace velqa
