// Personalised texts ("动态短信"): the send's texts, the example and the
// preview of the main window.
#include <QPlainTextEdit>

#include "app/MainForm.h"
#include "app/TfrmDynymicMess.h"
#include "contacts/PersonalTexts.h"
#include "data/PublicOperate.h"
#include "desktop/ModalTask.h"
#include "gateway/SmsSendUnit.h"
#include "platform/PromptService.h"
#include "platform/TrimBlanks.h"
#include "sending/SendList.h"
#include "ui_MainForm.h"

namespace velqa {

void TMainFrom::GetDynymicContent(TSmsSend& sender, const std::string& databasePath) {
  PersonalTexts::FillSend(sender, databasePath);
}

void TMainFrom::N57Click() {
  ui_->mmcontent->setPlainText(
      QStringLiteral("尊敬的{姓名},您好，我们打您的{手机号码}没有开机，收到信息后，请回复"));
}

void TMainFrom::N58Click() {
  if (sendList_->empty()) {
    prompts().information("发送号码为0");
    return;
  }
  // The preview's lists are its own: a send that runs meanwhile keeps its texts.
  TSmsSend preview;
  *preview.GetList(ListNumbers) = sendList_->toStringList();
  preview.GetList(ListSettings)
      ->setValue(SettingContent, trimBlanks(ui_->mmcontent->toPlainText().toStdString()));
  if (!buildPreview(preview)) return;
  TfrmDynymicMess form(this);
  form.FSmsSend = &preview;
  form.exec();
}

bool TMainFrom::buildPreview(TSmsSend& preview) {
  const std::string databasePath = GConnectionString();
  const auto build = [&](TaskProgress& progress) {
    StringList numbers;
    PersonalTexts::Texts built = PersonalTexts::ForSend(preview, databasePath, numbers, progress);
    const auto lock = preview.lockLists();
    *preview.GetList(ListContents) = std::move(built.texts);
    return !progress.cancelled();
  };
  // A list that one query covers is built at once; a longer one off the
  // window thread behind the progress window, whose 取消 stops it after the
  // block under way.
  if (preview.GetList(ListNumbers)->count() <= PersonalTexts::MaxNumbersPerQuery)
    return build(TaskProgress::none());
  return ModalTask::Run<bool>(this, QStringLiteral("动态短信预览"), [&](TaskProgress& progress) {
    progress.stage("正在生成动态短信……");
    return build(progress);
  });
}

}  // namespace velqa
