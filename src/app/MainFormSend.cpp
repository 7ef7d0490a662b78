// The send command of the main window: its checks, the job settings, the
// records and counters after each request and the message at the end.
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "app/MainForm.h"
#include "data/MyADO.h"
#include "data/PublicOperate.h"
#include "desktop/MyThread.h"
#include "desktop/WindowPost.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "platform/TrimBlanks.h"
#include "sending/MessageCount.h"
#include "sending/SendInFlight.h"
#include "sending/SendList.h"
#include "sending/SendRecordWriter.h"
#include "sending/SendRecords.h"
#include "sending/SendReport.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// The least time between two refreshes of the counters during a send.
constexpr std::chrono::milliseconds kRefreshPause{50};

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

// Shared by the window and the send thread. The job's handlers hold it, not
// the window, so a job that outlives the window (quitting while a request
// hangs) still writes its rows and finds no window to post to: saveSendList
// and finished are the window's SaveSendList and SendFinishedOp, kept here
// for that reason.
struct TMainFrom::SendSession : WindowPost<TMainFrom>, std::enable_shared_from_this<SendSession> {
  SendSession(TMainFrom* w, std::unique_ptr<SendRecords> r) : WindowPost(w), writer(std::move(r)) {}

  // After each request, on the send thread: its rows are in before the job
  // posts the next request (or the job stops when they cannot be written).
  void saveSendList(TSmsSend& sender) {
    writer.saveSendList(sender);
    stale = true;
    if (!refreshing.exchange(true)) post([self = shared_from_this()](TMainFrom& w) { self->refresh(w); });
  }
  // On the window thread. The counters are read afresh when shown, so one
  // refresh at a time, and at most one per pause, shows every change: what
  // changes in the pause is shown at its end. A thousand requests a second
  // would otherwise keep the window thread painting.
  void refresh(TMainFrom& w) {
    // A refresh still pending when the send has ended would show its last
    // progress again over the emptied bar.
    if (ended) return;
    stale = false;
    w.UpdateSend();
    QTimer::singleShot(kRefreshPause, &w, [self = shared_from_this(), &w] {
      self->refreshing = false;
      if (self->stale && !self->refreshing.exchange(true)) self->refresh(w);
    });
  }
  // The job's end, on the send thread; every row it could write is in.
  void finished() {
    writer.end();
    post([](TMainFrom& w) { w.sendEnded(); });
  }

  SendRecordWriter writer;
  bool unsavedTold = false;             // rows not saved have been reported (window thread only)
  std::atomic<bool> stale{false};       // counters changed since last shown
  std::atomic<bool> refreshing{false};  // a refresh or its pause is under way
  bool ended = false;                   // the window has handled the end (window thread only)
};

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
  const std::string text(trimBlanks(memoText(*ui_->mmcontent)));
  if (text.empty()) return refuse("发送内容不能为空。");
  // The service takes the text in code page 936: a character outside it
  // would arrive as something else.
  if (const auto bad = MessageCount::unsendableCharacter(text)) {
    return refuse("短信内容中的字符“" + *bad + "”无法发送，请删除后再试。");
  }
  return true;
}

void TMainFrom::startSend() {
  const std::string text(trimBlanks(memoText(*ui_->mmcontent)));
  StringList numbers = sendList_->toStringList();
  std::string schedule;
  if (ui_->cb_AtTime->isChecked()) {
    schedule = ui_->dtp_AtDate->date().toString("yyyy-MM-dd ").toStdString() +
               ui_->dtp_AtTime->time().toString("HH:mm:ss").toStdString();
  }
  FSendTime = formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss");
  auto session = std::make_shared<SendSession>(
      this, std::make_unique<SendRecords>(GConnectionString(), FSendTime, numbers, text,
                                          GSetting(SettingKey::MessageLength)));
  {
    const auto lock = FSmsSend->lockLists();
    *FSmsSend->GetList(ListNumbers) = std::move(numbers);  // the records keep their own copy
    StringList& settings = *FSmsSend->GetList(ListSettings);
    settings.setValue(SettingContent, text);
    settings.setValue(SettingSmsType, "");
    settings.setValue(SettingSendTime, schedule);
    settings.setValue(SettingBatchSize, SendBatchSize);
    FSmsSend->GetList(ListProgress)->clear();
  }
  ui_->ProgressBar1->setRange(0, 100);
  ui_->ProgressBar1->setValue(0);
  FSmsSend->OnBatchDone = [session](TSmsSend& sender) { session->saveSendList(sender); };
  if (ui_->cbDynamic->isChecked()) {
    // One request per number, each with its own text; progress counts numbers.
    FSmsSend->SendMode = SendModePersonal;
    ui_->ProgressBar1->setMaximum(static_cast<int>(session->writer.records().numberCount()));
    FSmsSend->OnPrepareContent = [path = GConnectionString()](TSmsSend& sender) {
      GetDynymicContent(sender, path);
    };
  } else {
    FSmsSend->OnPrepareContent = nullptr;
    FSmsSend->SendMode = SendModeMass;
  }
  FSmsSend->OnFinished = [session](TSmsSend&) {
    if (!IsWindowThread()) session->finished();
  };
  // The first request is marked as out before it goes, waiting while another
  // program holds the database (quitting says so); each request's rows mark
  // the next. Without its mark nothing goes.
  const std::size_t firstRequest = FSmsSend->SendMode == SendModeMass ? std::stoul(SendBatchSize) : 1;
  FSmsSend->OnStarting = [session, firstRequest](TSmsSend& sender) {
    const std::string why = session->writer.begin(firstRequest, [&sender] { return sender.stopRequested(); });
    if (!why.empty()) throw std::runtime_error(std::string(SendReport::NotStarted) + why);
  };
  sendSession_ = session;
  new TMyThread([sms = FSmsSend, session = std::move(session)]() mutable {
    session.reset();
    sms->Send();
    sms.reset();  // the last owner may be this thread, once the window has gone
  });
}

void TMainFrom::UpdateSend() {
  if (IsWindowThread()) {
    showSendProgress();
    GetStatus();
    return;
  }
  // Posted rather than waited for: the window thread may itself be waiting
  // for the job to end (quitting), and the counters are read afresh there.
  if (sendSession_) sendSession_->post([](TMainFrom& w) { w.UpdateSend(); });
}

void TMainFrom::showSendProgress() {
  if (!FSmsSend) return;
  ui_->ProgressBar1->setValue(counterValue(FSmsSend->snapshot(ListProgress).value(CounterProgress)));
}

void TMainFrom::GetStatus() {
  ui_->labzs->setText(QString::number(sendList_->count()));
  const MessageCount count = MessageCount::of(memoText(*ui_->mmcontent), GSetting(SettingKey::MessageLength));
  ui_->labtextsize->setText(QString::number(count.characters));
  ui_->labts->setText(QString::number(count.messages) + "条");
  const std::string accepted =
      FSmsSend ? FSmsSend->snapshot(ListProgress).value(CounterAccepted) : std::string();
  ui_->labcg->setText(accepted.empty() ? QStringLiteral("0") : QString::fromStdString(accepted));
}

void TMainFrom::sendEnded() {
  // The job is past its last event; once it has returned, the next send may
  // start on the same client.
  FSmsSend->waitUntilIdle(quitWait_);
  if (sendSession_) sendSession_->ended = true;
  ui_->btSend->setEnabled(true);
  ui_->ProgressBar1->setValue(0);
  GetStatus();
  // Quitting reports nothing of the send but rows it could not save.
  if (closing_) {
    tellUnsavedRows();
    return;
  }
  if (const std::string error = FSmsSend->lastJobError(); !error.empty()) {
    prompts().error(error);
    // A job that ended before its first request has nothing more to report.
    if (FSmsSend->snapshot(ListProgress).value(CounterSent).empty()) return;
  }
  // The send stopped where its rows could no longer be written: that says
  // more than how many numbers the service accepted.
  if (tellUnsavedRows()) return;
  UMShowForm();
}

bool TMainFrom::tellUnsavedRows() {
  if (!sendSession_ || sendSession_->unsavedTold) return false;
  const auto failures = sendSession_->writer.failures();
  if (failures.empty()) return false;
  sendSession_->unsavedTold = true;
  prompts().error(SendReport::sendStopped(failures.front(), sendSession_->writer.records().numberCount()));
  sendSession_->writer.told();
  return true;
}

void TMainFrom::UMShowForm() {
  if (!FSmsSend || !sendSession_) return;
  // The job's own totals: the send list may have changed while it ran.
  const SendRecordWriter& writer = sendSession_->writer;
  prompts().information(SendReport::message(FSmsSend->snapshot(ListProgress).value(CounterAccepted),
                                            writer.records().numberCount(), writer.lastRefusal()));
}

void TMainFrom::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->ignore();
    return;
  }
  if (FSmsSend && FSmsSend->isSending()) {
    closing_ = true;
    waitForSendBeforeQuitting(true);
    // What the job posted meanwhile (the last counters) is shown, not reported.
    QCoreApplication::sendPostedEvents(this);
    closing_ = false;
  }
  QMainWindow::closeEvent(event);
}

QString TMainFrom::quitWaitText() const {
  QStringList lines{QStringLiteral("正在退出，请稍候……")};
  if (const auto out = FSmsSend->requestInFlight()) {
    const std::string numbers = SendReport::numberRange(out->first + 1, out->last);
    lines << QStringLiteral("等待服务器回复%1的发送结果").arg(QString::fromStdString(numbers));
  }
  // Rows being saved, or the first request's mark (no numbers), which also
  // waits for the database.
  if (const auto pending = sendSession_->writer.pending()) {
    if (pending->last > pending->first)
      lines << QStringLiteral("正在保存发送记录（还有 %1 条）").arg(pending->last - pending->first);
    if (!pending->reason.empty())
      lines << QStringLiteral("账户数据库正被其他程序占用，正在等待（%1）")
                   .arg(QString::fromStdString(pending->reason));
  }
  return lines.join('\n');
}

void TMainFrom::waitForSendBeforeQuitting(bool showWait) {
  if (!FSmsSend || !sendSession_ || sendGivenUp_) return;
  if (!FSmsSend->isSending()) {
    // A send that ended while no event loop ran: its end was never handled.
    tellUnsavedRows();
    return;
  }
  FSmsSend->requestStop();
  if (!quitWaitAnnounced_) {
    quitWaitAnnounced_ = true;
    emit waitingToQuit(quitWaitText());
  }
  if (showWait) {
    // The window keeps handling events meanwhile, so the last counters still
    // arrive, and the operator sees what is awaited. Nothing is dropped
    // unless the operator gives up.
    QProgressDialog box(this);
    box.setObjectName("QuitWait");
    box.setWindowTitle(QStringLiteral("退出软件"));
    box.setCancelButtonText(QStringLiteral("放弃"));
    box.setAutoReset(false);
    box.setAutoClose(false);
    box.setRange(0, 0);
    box.setMinimumDuration(0);
    box.setWindowModality(Qt::WindowModal);
    box.setLabelText(quitWaitText());
    QEventLoop wait;
    connect(&box, &QProgressDialog::canceled, &wait, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &wait, [&] {
      if (!FSmsSend->isSending())
        wait.quit();
      else
        box.setLabelText(quitWaitText());
    });
    poll.start(50);
    box.show();
    wait.exec();
  } else {
    // No event loop to answer a button: one bounded wait. The job only posts
    // to this window, so waiting here cannot block it.
    FSmsSend->waitUntilIdle(quitWait_);
  }
  if (FSmsSend->isSending())
    giveUpSend();
  else
    tellUnsavedRows();
}

void TMainFrom::giveUpSend() {
  const auto waited = sendSession_->writer.pending();
  // The job ends on its own, with nothing of this window left for it to
  // touch, and writes no row any more: what is told here is what the outbox
  // keeps.
  sendGivenUp_ = true;
  sendSession_->unsavedTold = true;  // the rows it fails from now on are named here
  sendSession_->writer.giveUp();
  sendSession_->detach();
  // Nothing is written from here on. The request out first, then the
  // counters: a request that answers in between shows in the counters.
  const std::optional<TSmsSend::NumberRange> out = FSmsSend->requestInFlight();
  const std::size_t posted = static_cast<std::size_t>(
      std::max(0, counterValue(FSmsSend->snapshot(ListProgress).value(CounterSent))));
  const std::size_t written = sendSession_->writer.writtenThrough();
  std::optional<SendRecordWriter::Failure> unwritten;
  const std::size_t answered = out ? std::min(out->first, posted) : posted;
  if (answered > written)
    unwritten = SendRecordWriter::Failure{written, answered, waited ? waited->reason : std::string()};
  const std::size_t batch =
      FSmsSend->SendMode == SendModeMass
          ? static_cast<std::size_t>(
                std::max(1, counterValue(FSmsSend->snapshot(ListSettings).value(SettingBatchSize))))
          : 1;
  if (const std::string lost = SendReport::quitGivenUp(unwritten, out, batch); !lost.empty())
    prompts().warning(lost);
  // Told, or never sent: no request goes out after giving up.
  sendSession_->writer.told();
}

void TMainFrom::tellUnrecordedSends() {
  std::vector<SendInFlight::Mark> sms, mms;
  try {
    sms = SendInFlight::Abandoned(GMyADO(), SendInFlight::Sms);
    mms = SendInFlight::Abandoned(GMyADO(), SendInFlight::Mms);
  } catch (const DatabaseError& e) {
    prompts().error(std::string("无法读取上次发送的状态：") + e.what());
    return;
  }
  // Each is told once: a mark that cannot be dropped (or noted as told) is
  // told again next time. An MMS mark stays for the composer, which asks
  // about those numbers when the same MMS goes to them again.
  for (const SendInFlight::Mark& mark : sms) {
    prompts().warning(SendReport::unrecorded(mark));
    static_cast<void>(SendInFlight::Clear(GMyADO(), mark.kind, mark.key));
  }
  for (const SendInFlight::Mark& mark : mms) {
    prompts().warning(SendReport::unrecorded(mark));
    static_cast<void>(SendInFlight::Told(GMyADO(), mark.kind, mark.key));
  }
}

void TMainFrom::stopSendBeforeQuitting() { waitForSendBeforeQuitting(false); }

void TMainFrom::mmcontentChange() {
  QPlainTextEdit& memo = *ui_->mmcontent;
  // Counted (and later sent) trimmed; the operator's typing stays as typed.
  const MessageCount count =
      MessageCount::of(memo.toPlainText().toStdString(), GSetting(SettingKey::MessageLength));

  QPalette palette = memo.palette();
  palette.setColor(QPalette::Text,
                   count.overLimit() ? QColor(255, 0, 0) : this->palette().color(QPalette::Text));
  memo.setPalette(palette);

  ui_->labtextsize->setText(QString::number(count.characters));
  ui_->labts->setText(QString::number(count.messages) + "条");
}

}  // namespace velqa
