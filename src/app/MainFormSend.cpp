// The send command of the main window: its checks, the job settings, the
// records and counters after each request and the message at the end.
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <utility>

#include "app/MainForm.h"
#include "app/MessageCount.h"
#include "app/MyThread.h"
#include "app/SendList.h"
#include "app/SendRecords.h"
#include "app/SendReport.h"
#include "data/PublicOperate.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// How long quitting waits for the request in flight; the exchange's own
// time-outs end it well before.
constexpr auto kQuitWait = std::chrono::seconds(60);
constexpr qint64 kQuitWaitMs = std::chrono::milliseconds(kQuitWait).count();

int counterValue(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string memoText(const QPlainTextEdit& memo) { return memo.toPlainText().toStdString(); }

bool yes(const char* text, const char* caption) {
  return prompts().message(text, caption, PromptService::Buttons::YesNo, PromptService::Icon::Question) ==
         PromptService::Answer::Yes;
}

}  // namespace

void TMainFrom::btSendClick() {
  if (!FSmsSend || FSmsSend->isSending()) return;
  if (ui_->cb_AtTime->isChecked() && !yes("请再检查一遍定时时间是否正确？", "定时时间")) return;
  if (!CheckSend()) return;
  if (!yes("确定要发送短信？", "发送短信")) return;
  ui_->btSend->setEnabled(false);
  try {
    startSend();
  } catch (const std::exception& e) {
    prompts().error("Error01");
    prompts().error(e.what());
    ui_->btSend->setEnabled(true);
  }
}

bool TMainFrom::CheckSend() {
  const auto refuse = [this](const std::string& text) {
    prompts().warning(text);
    ui_->btSend->setEnabled(true);
    return false;
  };
  if (sendList_->empty()) return refuse("没有填写接收号码");
  const std::string text(MessageCount::trim(memoText(*ui_->mmcontent)));
  if (text.empty()) return refuse("发送内容不能为空。");
  // The service takes the text in code page 936: a character outside it
  // would arrive as something else.
  if (const auto bad = MessageCount::unsendableCharacter(text)) {
    return refuse("短信内容中的字符“" + *bad + "”无法发送，请删除后再试。");
  }
  return true;
}

void TMainFrom::startSend() {
  const std::string text(MessageCount::trim(memoText(*ui_->mmcontent)));
  StringList numbers = sendList_->toStringList();
  std::string schedule;
  if (ui_->cb_AtTime->isChecked()) {
    schedule = ui_->dtp_AtDate->date().toString("yyyy-MM-dd ").toStdString() +
               ui_->dtp_AtTime->time().toString("HH:mm:ss").toStdString();
  }
  FSendTime = formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss");
  sendRecords_ =
      std::make_shared<SendRecords>(GConnectionString(), FSendTime, numbers, text, GSetting("短信长度"));
  recordErrorReported_ = false;
  {
    const auto lock = FSmsSend->lockLists();
    *FSmsSend->GetList(ListNumbers) = std::move(numbers);  // the records keep their own copy
    StringList& settings = *FSmsSend->GetList(ListSettings);
    settings.setValue("发送内容", text);
    settings.setValue("短信类型", "");
    settings.setValue("定时时间", schedule);
    settings.setValue("分批数量", SendBatchSize);
    FSmsSend->GetList(ListProgress)->clear();
  }
  ui_->ProgressBar1->setRange(0, 100);
  ui_->ProgressBar1->setValue(0);
  FSmsSend->OnBatchDone = [this](TSmsSend& sender) { SaveSendList(sender); };
  FSmsSend->OnPrepareContent = nullptr;
  FSmsSend->SendMode = SendModeMass;
  FSmsSend->OnFinished = [this](TSmsSend& sender) { SendFinishedOp(sender); };
  new TMyThread([sms = FSmsSend.get()] { sms->Send(); });
}

void TMainFrom::SaveSendList(TSmsSend& sender) {
  // On the send thread: the rows go through the records' own connection.
  std::string error;
  try {
    if (!sendRecords_) {
      error = "no send records";
    } else if (!sendRecords_->saveSendList(sender)) {
      error = sendRecords_->lastError();
      if (error.empty()) error = "unknown error";
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  if (!error.empty() && !recordErrorReported_.exchange(true)) {
    QMetaObject::invokeMethod(
        this, [this, error] { reportRecordError(error); }, Qt::QueuedConnection);
  }
  UpdateSend();
}

void TMainFrom::reportRecordError(const std::string& error) { prompts().error("发送记录保存失败：" + error); }

void TMainFrom::UpdateSend() {
  if (IsWindowThread()) {
    showSendProgress();
    GetStatus();
    return;
  }
  // Posted rather than waited for: the window thread may itself be waiting
  // for the job to end (quitting), and the counters are read afresh there.
  QMetaObject::invokeMethod(
      this,
      [this] {
        showSendProgress();
        GetStatus();
      },
      Qt::QueuedConnection);
}

void TMainFrom::showSendProgress() {
  if (!FSmsSend) return;
  ui_->ProgressBar1->setValue(counterValue(FSmsSend->snapshot(ListProgress).value("发送进度")));
}

void TMainFrom::GetStatus() {
  ui_->labzs->setText(QString::number(sendList_->count()));
  const MessageCount count = MessageCount::of(memoText(*ui_->mmcontent), GSetting("短信长度"));
  ui_->labtextsize->setText(QString::number(count.characters));
  ui_->labts->setText(QString::number(count.messages) + "条");
  const std::string accepted = FSmsSend ? FSmsSend->snapshot(ListProgress).value("成功数量") : std::string();
  ui_->labcg->setText(accepted.empty() ? QStringLiteral("0") : QString::fromStdString(accepted));
}

void TMainFrom::SendFinishedOp(TSmsSend&) {
  if (IsWindowThread()) return;
  QMetaObject::invokeMethod(
      this, [this] { sendEnded(); }, Qt::QueuedConnection);
}

void TMainFrom::sendEnded() {
  // The job is past its last event; once it has returned, the next send may
  // start on the same client.
  FSmsSend->waitUntilIdle(kQuitWait);
  ui_->btSend->setEnabled(true);
  ui_->ProgressBar1->setValue(0);
  GetStatus();
  if (closing_) return;
  if (const std::string error = FSmsSend->lastJobError(); !error.empty()) prompts().error(error);
  UMShowForm();
}

void TMainFrom::UMShowForm() {
  if (!FSmsSend || !sendRecords_) return;
  // The job's own totals: the send list may have changed while it ran.
  prompts().information(
      SendReport::message(FSmsSend->snapshot(ListProgress).value("成功数量"), sendRecords_->numberCount()));
}

void TMainFrom::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->ignore();
    return;
  }
  if (FSmsSend && FSmsSend->isSending()) {
    closing_ = true;
    FSmsSend->requestStop();
    // The events keep flowing meanwhile, so the last counters still arrive.
    QEventLoop wait;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, &wait, [&] {
      if (!FSmsSend->isSending() || waited.elapsed() > kQuitWaitMs) wait.quit();
    });
    poll.start(10);
    wait.exec();
    QCoreApplication::sendPostedEvents(this);
    closing_ = false;
  }
  QMainWindow::closeEvent(event);
}

void TMainFrom::mmcontentChange() {
  QPlainTextEdit& memo = *ui_->mmcontent;
  const QString text = memo.toPlainText();
  const MessageCount count = MessageCount::of(text.toStdString(), GSetting("短信长度"));

  QPalette palette = memo.palette();
  palette.setColor(QPalette::Text,
                   count.overLimit() ? QColor(255, 0, 0) : this->palette().color(QPalette::Text));
  memo.setPalette(palette);

  // Blanks and line breaks at either end go as soon as they are typed.
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= 0x20) ++first;
  while (last > first && text[last - 1].unicode() <= 0x20) --last;
  if (first != 0 || last != text.size()) {
    const int cursorAt = memo.textCursor().position();
    {
      const QSignalBlocker quiet(&memo);
      memo.setPlainText(text.mid(first, last - first));
    }
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(static_cast<int>(std::clamp<qsizetype>(cursorAt - first, 0, last - first)));
    memo.setTextCursor(cursor);
  }

  ui_->labtextsize->setText(QString::number(count.characters));
  ui_->labts->setText(QString::number(count.messages) + "条");
}

}  // namespace velqa
