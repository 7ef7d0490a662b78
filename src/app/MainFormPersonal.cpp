// Personalised texts ("动态短信"): the send's texts, the example and the
// preview of the main window.
#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <atomic>
#include <exception>
#include <thread>

#include "app/MainForm.h"
#include "app/TfrmDynymicMess.h"
#include "contacts/PersonalTexts.h"
#include "data/PublicOperate.h"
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
  std::atomic<bool> stop{false};
  const auto build = [&] {
    StringList numbers;
    PersonalTexts::Texts built = PersonalTexts::ForSend(preview, databasePath, numbers, &stop);
    const auto lock = preview.lockLists();
    *preview.GetList(ListContents) = std::move(built.texts);
  };
  // A list that one query covers is built at once; a longer one on a worker
  // thread behind a progress window that keeps the other windows from use and
  // can stop it.
  if (preview.GetList(ListNumbers)->count() <= PersonalTexts::MaxNumbersPerQuery) {
    build();
    return true;
  }
  std::atomic<bool> done{false};
  std::exception_ptr error;
  QProgressDialog progress(QStringLiteral("正在生成动态短信……"), QStringLiteral("取消"), 0, 0, this);
  progress.setObjectName("PreviewProgress");
  progress.setWindowTitle(QStringLiteral("动态短信预览"));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  QEventLoop loop;
  connect(&progress, &QProgressDialog::canceled, &loop, [&stop] { stop = true; });
  std::thread worker([&] {
    try {
      build();
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  progress.show();
  loop.exec();
  // Quitting ends the loop early: the build stops after its current block.
  if (!done) stop = true;
  worker.join();
  progress.hide();
  if (error) std::rethrow_exception(error);
  return !stop;
}

}  // namespace velqa
