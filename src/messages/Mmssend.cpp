/*
 * Runs the dialog that composes an MMS as frames of a picture or video, music, text and a display
 * time, turns it into a package file, keeps it as a draft and sends it to a phone list. Every
 * handler works on the shared composition from CurrentMms(), and UpdateState copies it back into
 * the boxes, whose change handlers write edits into it again, so each setBox can re-enter a
 * handler. Generating writes the package on a ModalTask worker from a copy of the composition, and
 * saving a draft or sending needs that package file first. A send first works out which positions
 * to skip from the records of earlier sends, then runs MmsSendJob on a TMyThread with its own
 * database connection, sharing a SendSession with the window for progress, the stop flag and the
 * outcome. Closing during a send asks first, and stopping waits for the call in flight before
 * finishSend reports the outcome and drops the session.
 */
#include "messages/Mmssend.h"

#include <QCloseEvent>
#include <QCursor>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>

#include "data/MyADO.h"
#include "data/PublicOperate.h"
#include "desktop/ModalTask.h"
#include "desktop/MyThread.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "desktop/WindowPost.h"
#include "messages/MmsPackage.h"
#include "messages/MmsRecords.h"
#include "messages/Tfrmmmslist.h"
#include "messages/Tfrmmmstemp.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/DatabaseFiles.h"
#include "platform/FileBytes.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "platform/TrimBlanks.h"
#include "sending/MessageCount.h"
#include "sending/SendList.h"
#include "ui_Mmssend.h"

namespace velqa {

namespace {

// How long one write of the send waits for another program's lock before the
// send says that it waits (and tries again).
constexpr std::chrono::milliseconds kSendBusyTimeout{1000};

// A text file past this cannot become the text of a 48 K MMS anyway.
constexpr std::size_t kMaxTextFileBytes = std::size_t{1} << 20;

// QString::fromStdString and toStdString treat the std::string as UTF-8, so the composition's
// strings and the boxes convert both ways without loss.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Sets a line box's text only when it differs, so that its change handler
// runs only for a real change.
void setBox(QLineEdit* box, const std::string& text) {
  const QString value = q(text);
  if (box->text() != value) box->setText(value);
}

// The same for a memo; the text is kept with CR LF, the box holds LF. The
// cursor stays with the text around it: characters removed before it (a
// trimmed start) move it back.
void setBox(QPlainTextEdit* box, const std::string& text) {
  const QString value = q(WithLf(text));
  const QString old = box->toPlainText();
  if (old == value) return;
  // Counts the leading characters the old and new texts share; a cursor inside that prefix sees no
  // change and keeps its place.
  qsizetype same = 0;
  while (same < old.size() && same < value.size() && old[same] == value[same]) ++same;
  qsizetype position = box->textCursor().position();
  // A cursor past the shared prefix moves by the change in length but never back into the prefix.
  // For example, old "  abc" becoming "abc" gives same 0, and a cursor at 5 goes to max(0, 5 - 2)
  // = 3.
  if (position > same) position = std::max(same, position - (old.size() - value.size()));
  box->setPlainText(value);
  QTextCursor cursor = box->textCursor();
  // The clamp keeps the position inside the new text whatever the arithmetic gave.
  cursor.setPosition(static_cast<int>(std::clamp<qsizetype>(position, 0, value.size())));
  box->setTextCursor(cursor);
}

QString boxText(const QLineEdit* box) { return box->text(); }
QString boxText(const QPlainTextEdit* box) { return box->toPlainText(); }
void putBack(QLineEdit* box, const QString& text) { box->setText(text); }
// Setting the text replaces the whole document, so the cursor is moved to the end for typing to go
// on after the restored text.
void putBack(QPlainTextEdit* box, const QString& text) {
  box->setPlainText(text);
  box->moveCursor(QTextCursor::End);
}

// A change handler that finds no MMS starts one, which empties the box; what
// the operator typed is put back, and that change (which finds the MMS) does
// the handler's work. True when it did.
template <class Box>
bool startKeepingTyped(Box* box, const std::function<void()>& start) {
  const QString typed = boxText(box);
  start();
  // When start() left the box as it was, nothing was emptied, and the caller goes on with the
  // change itself.
  if (boxText(box) == typed) return false;
  // Putting the text back raises the box's change signal again; that second run finds the new MMS
  // and stores the text.
  putBack(box, typed);
  return true;
}

// An empty result stands for no file chosen; each caller returns or skips the update when it gets
// one.
std::optional<std::string> chooseFile(const char* filter) {
  PromptService::FileRequest request;
  request.caption = "打开";
  request.filter = filter;
  return prompts().openFile(request);
}

// The box holds LF line ends, while frame texts are kept with CR LF.
std::string memoText(const QPlainTextEdit* box) { return WithCrLf(s(box->toPlainText())); }

}  // namespace

// What the send thread shares with the window: the way back to it, the stop
// flag, how far it got and, once it has ended, its outcome. The window
// detaches it before it goes.
struct Tformmmssend::SendSession : WindowPost<Tformmmssend> {
  using WindowPost::WindowPost;
  // Set by the window (on a close or a stop) and read by the job between calls.
  std::atomic<bool> stop{false};  // no further call
  // Written by the send thread before each progress post, so the stop dialog can read it after the
  // session is detached and posts no longer arrive.
  std::atomic<std::size_t> done{0};
  // The count of every number in the request, the skipped ones included.
  std::size_t total = 0;
  std::vector<std::size_t> toSend;  // the positions the send calls for, in order

  // The numbers of the call that is out once `done` numbers are.
  std::string inFlight(std::size_t done) const {
    // `done` counts the skipped positions as already done, so the send's own progress starts at
    // `from`. With total 10 and 3 skipped, from is 3, and done 5 points at toSend[2] and the batch
    // after it.
    const std::size_t from = total - toSend.size();
    const std::size_t at = done > from ? done - from : 0;
    // Once every planned position has been counted, no batch is left to name, and a general
    // wording is used.
    if (at >= toSend.size()) return "最后一批号码";
    const auto first = toSend.begin() + static_cast<std::ptrdiff_t>(at);
    return MmsSendJob::Positions(
        {first, first + static_cast<std::ptrdiff_t>(std::min(MmsSendJob::BatchSize, toSend.size() - at))});
  }

  // Why the send's writes wait (another program holds the database), empty
  // while they do not.
  void setWaiting(const std::string& why) {
    const std::lock_guard lock(mutex_);
    waiting_ = why;
  }
  // Read by the stop dialog's polling loop, under the same mutex the send thread writes with.
  std::string waiting() const {
    const std::lock_guard lock(mutex_);
    return waiting_;
  }
  bool hasEnded() const {
    const std::lock_guard lock(mutex_);
    return ended_;
  }
  // True once the send has ended, waiting at most `timeout` for it.
  bool waitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
  }

  // The outcome is stored before ended_ is set, under one lock, so any waiter that sees ended_
  // also sees the outcome.
  void end(MmsSendJob::Outcome outcome) {
    const std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    ended_ = true;
    endedChanged_.notify_all();
  }
  // Returns a copy each time; since ended_ never goes back to false, later calls return at once
  // with the same outcome.
  MmsSendJob::Outcome waitForEnd() {
    std::unique_lock lock(mutex_);
    endedChanged_.wait(lock, [this] { return ended_; });
    return outcome_;
  }

 private:
  mutable std::mutex mutex_;
  std::string waiting_;
  std::condition_variable endedChanged_;
  bool ended_ = false;
  MmsSendJob::Outcome outcome_;
};

Tformmmssend::Tformmmssend(std::shared_ptr<Clipboard> clipboard, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::Tformmmssend>()), clipboard_(std::move(clipboard)) {
  ui_->setupUi(this);
  // A plain dialog with a title bar, a system menu, a minimize and a close button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  // The menu removes the picture or video, the music or the text from the current frame.
  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->setObjectName("PopupMenu1");
  const auto addItem = [this](const char* name, const char* caption, void (Tformmmssend::*handler)()) {
    AddCommand(*PopupMenu1_, name, caption, [this, handler] { (this->*handler)(); });
  };
  addItem("tu1", "图片或视频", &Tformmmssend::tu1Click);
  addItem("N1", "音乐", &Tformmmssend::N1Click);
  addItem("N2", "文本", &Tformmmssend::N2Click);
  // A right click opens the menu at the click point; a left click (delitemitembtnClick) opens it
  // at the mouse position.
  ui_->delitemitembtn->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->delitemitembtn, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1_->popup(ui_->delitemitembtn->mapToGlobal(at)); });

  // Each box's change runs its handler through RunCommand, like the buttons, whose handlers come
  // from the table below.
  connect(ui_->editsubject, &QLineEdit::textChanged, this,
          [this] { RunCommand([this] { editsubjectChange(); }); });
  connect(ui_->mmsmemo, &QPlainTextEdit::textChanged, this,
          [this] { RunCommand([this] { mmsmemoChange(); }); });
  connect(ui_->timeedit, &QLineEdit::textChanged, this, [this] { RunCommand([this] { timeeditChange(); }); });
  const std::pair<QPushButton*, void (Tformmmssend::*)()> buttons[] = {
      {ui_->mmsnewbtn, &Tformmmssend::mmsnewbtnClick},
      {ui_->mmsclearbtn, &Tformmmssend::mmsclearbtnClick},
      {ui_->newitembtn, &Tformmmssend::newitembtnClick},
      {ui_->delitembtn, &Tformmmssend::delitembtnClick},
      {ui_->delitemitembtn, &Tformmmssend::delitemitembtnClick},
      {ui_->Button12, &Tformmmssend::Button12Click},
      {ui_->Button13, &Tformmmssend::Button13Click},
      {ui_->Button4, &Tformmmssend::Button4Click},
      {ui_->Button5, &Tformmmssend::Button5Click},
      {ui_->Button6, &Tformmmssend::Button6Click},
      {ui_->closebtn, &Tformmmssend::closebtnClick},
      {ui_->createmmsbtn, &Tformmmssend::createmmsbtnClick},
      {ui_->Button10, &Tformmmssend::Button10Click},
      {ui_->Button3, &Tformmmssend::Button3Click},
      {ui_->Button1, &Tformmmssend::Button1Click},
      {ui_->Button2, &Tformmmssend::Button2Click},
  };
  for (const auto& [button, handler] : buttons) OnClick(*button, [this, handler] { (this->*handler)(); });

  // Fills the boxes from a composition that already has frames when the dialog opens.
  FormCreate();
}

Tformmmssend::~Tformmmssend() {
  // detach, then stop, then the blocking wait: the window is not reached again, and the thread is
  // done with `job_` and `this` before the members go.
  if (session_) {
    // Nothing of the window is left for the send to report to; its call in
    // flight is recorded all the same.
    session_->detach();
    session_->stop = true;
    session_->waitForEnd();
  }
  if (sendThread_) sendThread_->wait();
  // A generated package that was neither saved nor sent is forgotten with the window.
  CurrentMms().PackageFile.clear();
}

void Tformmmssend::FormCreate() {
  // With no frames the boxes keep their designer contents.
  if (CurrentMms().FrameCount != 0) UpdateState();
}

void Tformmmssend::UpdateState() {
  TMMs& mms = CurrentMms();
  setBox(ui_->editsubject, mms.Title);
  ui_->labsumcount->setText(QString::number(mms.FrameCount));
  ui_->labcurrent->setText(QString::number(mms.CurrentFrame));
  // Each box is set from the frame as it is then: setting one runs its
  // change handler, which may change the frame.
  if (!mms.HasCurrentFrame()) return;
  setBox(ui_->picedit, mms.Current().ImageFile);
  // Memo1 is set directly rather than through setBox and so runs no handler; it mirrors the
  // frame's text and Button6Click reads the text back from it.
  ui_->Memo1->setPlainText(q(WithLf(mms.Current().Text)));
  setBox(ui_->mmsmemo, mms.Current().Text);
  if (!mms.HasCurrentFrame()) return;
  // An empty time shows as 120, and setting the box runs timeeditChange, which writes "120" into
  // the frame.
  setBox(ui_->timeedit, mms.Current().Seconds.empty() ? std::string("120") : mms.Current().Seconds);
  if (!mms.HasCurrentFrame()) return;
  setBox(ui_->musicedit, mms.Current().MusicFile);
  // The picture is taken from the box, which by now holds the frame's file.
  showPicture(s(ui_->picedit->text()));
}

void Tformmmssend::showPicture(const std::string& path) {
  QLabel* view = ui_->WebBrowser1;
  // Clearing first means a failed or skipped read leaves no picture of an earlier frame.
  view->clear();
  // Nor a database this program has open: closing Qt's handle on it would
  // drop the locks of the program's connections.
  if (path.empty() || DatabaseFiles::isHeld(path)) return;
  // A video (or anything else Qt's image readers do not take) shows nothing.
  QImageReader reader(q(path));
  // Applies the rotation the image itself records, so photos show upright.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return;
  // Scaled to fit inside the label with its proportions kept.
  view->setPixmap(QPixmap::fromImage(image).scaled(view->contentsRect().size(), Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
}

MmsSize Tformmmssend::ComputeSize() {
  const MmsSize size = MmsSize::Of(CurrentMms());
  // The label shows the size in ten-thousandths of a KB, as formatted by MmsSize; Button3Click and
  // Button10Click pass this text on as the size.
  ui_->labsize->setText(q(MmsSize::Format(MmsSize::TenThousandthsOfKb(size.bytes))));
  return size;
}

void Tformmmssend::editsubjectChange() {
  TMMs& mms = CurrentMms();
  // Typing a subject with no MMS starts one first.
  if (mms.FrameCount == 0 && startKeepingTyped(ui_->editsubject, [this] { mmsnewbtnClick(); })) return;
  const std::string title(trimBlanks(s(ui_->editsubject->text())));
  // A title over 80 characters is warned about and not stored; mms.Title keeps its earlier value
  // while the box keeps the long text.
  if (MessageCount::countCharacters(title) > 80) {
    prompts().warning("主题不能超过80个字");
    return;
  }
  mms.Title = title;
}

void Tformmmssend::mmsmemoChange() {
  TMMs& mms = CurrentMms();
  if (mms.FrameCount == 0 && startKeepingTyped(ui_->mmsmemo, [this] { mmsnewbtnClick(); })) return;
  if (!mms.HasCurrentFrame()) return;
  // The stored text is trimmed; UpdateState then sets the memo to it, which runs this handler
  // again, and since the text then equals the box's text, setBox stops there.
  mms.Current().Text = std::string(trimBlanks(memoText(ui_->mmsmemo)));
  ComputeSize();
  UpdateState();
}

void Tformmmssend::timeeditChange() {
  TMMs& mms = CurrentMms();
  // The text is stored as typed, without checking; an empty time is shown as 120 by UpdateState.
  if (mms.HasCurrentFrame()) mms.Current().Seconds = s(ui_->timeedit->text());
}

void Tformmmssend::mmsnewbtnClick() {
  // The composition is cleared before a new one is started, so no frame or file of the old one is
  // carried over.
  mmsclearbtnClick();
  CurrentMms().New();
  UpdateState();
}

void Tformmmssend::mmsclearbtnClick() {
  CurrentMms().Clear();
  // UpdateState sets the frame boxes only while a frame exists, so after Clear they are emptied
  // here; the time box is not emptied.
  showPicture({});
  setBox(ui_->musicedit, {});
  setBox(ui_->picedit, {});
  setBox(ui_->mmsmemo, {});
  UpdateState();
}

void Tformmmssend::newitembtnClick() {
  // Adding needs an MMS and a current frame with at least one element set; otherwise only a
  // warning is shown.
  switch (CurrentMms().AddFrame()) {
    case TMMs::AddResult::NoMms:
      prompts().warning("请先建立一个彩信");
      return;
    case TMMs::AddResult::CurrentEmpty:
      prompts().warning("当前帧不能所有元素都为空!");
      return;
    case TMMs::AddResult::Added:
      UpdateState();
      return;
  }
}

void Tformmmssend::delitembtnClick() {
  switch (CurrentMms().DeleteFrame()) {
    case TMMs::DeleteResult::NoFrame:
      return;
    // Deleting the last frame clears the whole composition instead.
    case TMMs::DeleteResult::OnlyFrame:
      mmsclearbtnClick();
      return;
    case TMMs::DeleteResult::Deleted:
      UpdateState();
      return;
  }
}

void Tformmmssend::delitemitembtnClick() { PopupMenu1_->popup(QCursor::pos()); }

// `file` picks the ImageFile or the MusicFile member, so one method serves both menu items.
void Tformmmssend::removeFile(std::string MyMmsRecord::*file) {
  if (!CurrentMms().HasCurrentFrame()) return;
  (CurrentMms().Current().*file).clear();
  ComputeSize();
  UpdateState();
}

void Tformmmssend::tu1Click() { removeFile(&MyMmsRecord::ImageFile); }

void Tformmmssend::N1Click() { removeFile(&MyMmsRecord::MusicFile); }

// No ComputeSize here: UpdateState empties the memo, and mmsmemoChange then computes the size.
void Tformmmssend::N2Click() {
  if (!CurrentMms().HasCurrentFrame()) return;
  CurrentMms().Current().Text.clear();
  UpdateState();
}

void Tformmmssend::Button12Click() {
  // Previous() and Next() return false at either end, and then the boxes are left as they are.
  if (CurrentMms().Previous()) UpdateState();
}

void Tformmmssend::Button13Click() {
  if (CurrentMms().Next()) UpdateState();
}

void Tformmmssend::pickFile(const FilePicker& picker) {
  TMMs& mms = CurrentMms();
  if (!mms.HasCurrentFrame()) {
    prompts().warning(picker.noFrame);
    return;
  }
  const auto path = chooseFile(picker.filter);
  // The frame is checked again after the file dialog has returned.
  const bool taken = path && mms.HasCurrentFrame();
  if (taken) {
    setBox(picker.box, *path);
    mms.Current().*picker.file = *path;
    // The time in the box is stored with the file, so a frame that gets a file also has its time.
    mms.Current().Seconds = s(ui_->timeedit->text());
  }
  // The picture picker refreshes even when cancelled (refreshWhenCancelled is true there), the
  // music picker does not.
  if (!taken && !picker.refreshWhenCancelled) return;
  ComputeSize();
  UpdateState();
}

void Tformmmssend::Button4Click() {
  pickFile({"请先建立一个帧!", "图像或视频文件(jpg;gif;3gp) (*.jpg *.gif *.3gp *.JPG *.GIF *.3GP)",
            ui_->picedit, &MyMmsRecord::ImageFile, true});
}

void Tformmmssend::Button5Click() {
  pickFile({"请先建立一个帧", "铃声音乐文件(mid;mdr) (*.mid *.mdr *.MID *.MDR)", ui_->musicedit,
            &MyMmsRecord::MusicFile, false});
}

void Tformmmssend::Button6Click() {
  const auto path = chooseFile("文本文件(*.txt) (*.txt *.TXT)");
  if (!path) return;
  std::string text;
  try {
    // The file is read with a cap of 1 MB and decoded from code page 936; a larger file throws
    // FileTooLarge.
    text = WithCrLf(cp936::decodeText(readFileBytes(*path, kMaxTextFileBytes)));
  } catch (const FileTooLarge&) {
    prompts().error("文本文件“" + *path + "”太大，彩信的大小不能超过48K");
    return;
  } catch (const std::system_error& e) {
    prompts().error("无法读取文件“" + *path + "”：" + e.code().message());
    return;
  }
  // Setting the memo runs mmsmemoChange, which starts an MMS if there is none, stores the trimmed
  // text and copies it into Memo1.
  setBox(ui_->mmsmemo, text);
  TMMs& mms = CurrentMms();
  if (!mms.HasCurrentFrame()) return;
  // The text is read back from Memo1, which by now holds the text that mmsmemoChange stored.
  mms.Current().Text = memoText(ui_->Memo1);
  mms.Current().Seconds = s(ui_->timeedit->text());
  ComputeSize();
  UpdateState();
}

void Tformmmssend::closebtnClick() {
  if (mayClose()) accept();
}

// Escape and the close button both go through mayClose, like closeEvent.
void Tformmmssend::reject() {
  if (mayClose()) QDialog::reject();
}

void Tformmmssend::closeEvent(QCloseEvent* event) {
  if (!mayClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool Tformmmssend::mayClose() {
  if (!sending()) return true;
  // A copy, so the session lives on even if finishSend drops session_ while the question is open.
  const std::shared_ptr<SendSession> session = session_;
  // The question goes away when the send ends while it is asked: there is
  // nothing left to stop, and the send's end is told once it has gone.
  asking_ = true;
  const auto answer = prompts().messageUntil("正在发送彩信，关闭窗口将停止发送。是否停止发送？", "发送彩信",
                                             PromptService::Buttons::YesNo, PromptService::Icon::Question,
                                             [session] { return session->hasEnded(); });
  asking_ = false;
  // The session check keeps the outcome from being reported twice when another path has finished
  // this send already.
  if (session == session_ && session->hasEnded()) finishSend(session->waitForEnd());
  // No answer means the question went away because the send ended, and the window may close.
  if (!answer) return true;
  if (*answer != PromptService::Answer::Yes) return false;
  // stopSend blocks until the send's call in flight is over and then reports the outcome.
  stopSend();
  return true;
}

std::string Tformmmssend::unsendable(const std::string& text, const std::string& where) {
  // firstUnrepresentable yields the first character that code page 936 cannot hold, and nothing
  // when all can.
  if (const auto bad = cp936::firstUnrepresentable(text))
    return where + "中的字符“" + *bad + "”无法发送，请删除后再试。";
  return {};
}

void Tformmmssend::createmmsbtnClick() {
  TMMs& mms = CurrentMms();
  // The size shown may be stale (a frame deleted, an MMS reopened): it is
  // computed again before it is judged.
  const MmsSize size = ComputeSize();
  const std::string title = s(ui_->editsubject->text());
  // Each check shows one message and returns, the first failing one only.
  if (mms.FrameCount == 0) return prompts().warning("帧的个数为0,无法生成!");
  if (title.empty()) return prompts().warning("彩信标题不能为空!");
  if (!size.unreadable.empty())
    return prompts().error("无法读取文件“" + size.unreadable.front() + "”，请重新选择或删除该元素。");
  // The size in ten-thousandths of a KB is compared with MmsSize's limit; 0 or less means every
  // element is empty.
  const std::int64_t kb = MmsSize::TenThousandthsOfKb(size.bytes);
  if (kb > MmsSize::MaxTenThousandths) return prompts().warning("彩信大小不能超过48K");
  if (kb <= 0) return prompts().warning("彩信所有元素不能为空!");
  // The title and the texts travel in code page 936.
  std::string refusal = unsendable(title, "彩信标题");
  // The loop stops at the first frame whose text cannot be sent, so only that one is named.
  for (int i = 0; refusal.empty() && i < mms.FrameCount; ++i)
    refusal =
        unsendable(mms.Frames[static_cast<std::size_t>(i)].Text, "第" + std::to_string(i + 1) + "帧的文本");
  if (!refusal.empty()) return prompts().warning(refusal);

  mms.Title = title;
  // The package is named after the local time to the second, in the package directory.
  const std::string stamp = formatLocal(clock().now(), "yyyymmddhhnnss");
  const std::string path = MmsPackage::PackageDir() + stamp + ".xml";
  // The files are read and written on a worker, from a copy of the
  // composition; the progress window keeps the operator from changing it.
  const TMMs composition = mms;
  bool saved = false;
  MmsPackage written;
  try {
    written = ModalTask::Run<MmsPackage>(
        this, QStringLiteral("生成彩信"),
        [&composition, &path, &saved](TaskProgress& progress) {
          progress.stage("正在生成彩信……");
          const std::string xml = MmsPackage::Of(composition).ToXml();
          try {
            writeFileAtomically(path, xml);
          } catch (const std::system_error& e) {
            throw MmsPackageError("无法写入彩信文件“" + path + "”：" + e.code().message());
          }
          // Set only after the atomic write succeeded, so an error from the read back or the
          // preview still leaves a usable package file.
          saved = true;
          // The written file is read back, so the title and times applied afterwards are what the
          // package holds.
          MmsPackage back = MmsPackage::Read(path);
          back.WritePreview(MmsPackage::Stem(MmsRecords::FileName(path)));
          return back;
        },
        ModalTask::Cancel::NotOffered);
  } catch (const MmsPackageError& e) {
    // An error after the write keeps the path, so the package written is still the pending one.
    if (saved) mms.PackageFile = path;
    return prompts().error(e.what());
  }
  mms.PackageFile = path;
  mms.Title = written.Title;
  // The frame times become those the package holds; the loop stops at the shorter of the two frame
  // lists.
  for (std::size_t i = 0; i < written.Frames.size() && i < mms.Frames.size(); ++i)
    mms.Frames[i].Seconds = MmsPackage::SecondsOf(written.Frames[i].dur);
  prompts().information("生成成功!");
}

bool Tformmmssend::DumpMMsfromFile(const std::string& FileName) {
  // The preview is written under the package's file name without its extension.
  const std::string stem = MmsPackage::Stem(MmsRecords::FileName(FileName));
  MmsPackage package;
  try {
    package = ModalTask::Run<MmsPackage>(
        this, QStringLiteral("打开彩信"),
        [&FileName, &stem](TaskProgress& progress) {
          progress.stage("正在打开彩信……");
          MmsPackage read = MmsPackage::Read(FileName);
          read.WritePreview(stem);
          return read;
        },
        ModalTask::Cancel::NotOffered);
  } catch (const MmsPackageError& e) {
    prompts().error(e.what());
    return false;
  }
  // The composition is cleared only after a successful read, so a failed open leaves it as it was.
  mmsclearbtnClick();
  package.ReadInto(CurrentMms(), stem);
  return true;
}

void Tformmmssend::OpenPackage(const std::string& fileName) {
  // Only a plain file name is accepted, since it is joined to the package directory.
  if (!MmsPackage::IsPlainFileName(fileName)) {
    prompts().error("彩信文件名“" + fileName + "”无效");
    return;
  }
  // The boxes are refreshed only when the package was read.
  if (DumpMMsfromFile(MmsPackage::PackageDir() + fileName)) UpdateState();
}

void Tformmmssend::Button1Click() {
  Tfrmmmslist sent(clipboard_, this);
  // chosenText() may be empty even when the list was accepted; nothing is opened then.
  if (sent.exec() == QDialog::Accepted && sent.chosenText()) OpenPackage(*sent.chosenText());
}

void Tformmmssend::Button2Click() {
  Tfrmmmstemp drafts(clipboard_, this);
  if (drafts.exec() == QDialog::Accepted && drafts.chosenText()) OpenPackage(*drafts.chosenText());
}

void Tformmmssend::Button3Click() {
  TMMs& mms = CurrentMms();
  if (mms.PackageFile.empty()) return prompts().warning("请先点击生成彩信,然后再保存!");
  // The draft record stores the package path, the title and the size text as shown in the label.
  const ExecResult saved =
      MmsRecords::InsertDraft(GMyADO(), mms.PackageFile, mms.Title, s(ui_->labsize->text()));
  ShowFailure(saved);
  // The package stays pending after a failed insert.
  if (!saved) return;
  prompts().information("保存成功!");
  // Clearing the path means a further save or send needs a new generate.
  mms.PackageFile.clear();
}

void Tformmmssend::Button10Click() {
  // A second send is not started while one runs.
  if (sending()) return;
  TMMs& mms = CurrentMms();
  const std::string title = s(ui_->editsubject->text());
  if (title.empty()) return prompts().warning("彩信标题不能为空!");
  if (mms.PackageFile.empty()) return prompts().warning("请先点击生成彩信!");
  if (!MmsPhoneList || MmsPhoneList->empty()) return prompts().warning("发送号码不能为空!");
  if (const std::string refusal = unsendable(title, "彩信标题"); !refusal.empty())
    return prompts().warning(refusal);
  if (prompts().message("确定要发送短信？", "发送短信", PromptService::Buttons::YesNo,
                        PromptService::Icon::Question) != PromptService::Answer::Yes)
    return;
  ui_->ProgressBar1->setMinimum(0);
  ui_->ProgressBar1->setValue(0);
  mms.Title = title;
  std::string buffer = MmsSendJob::Buffer(mms.PackageFile);
  MmsSendJob::Request request{.packageFile = mms.PackageFile,
                              .numbers = MmsPhoneList->toStringList(),
                              .title = title,
                              .sizeText = s(ui_->labsize->text()),
                              .account = GSetting(SettingKey::LoginName),
                              .password = GSetting(SettingKey::LoginPass)};
  // An empty result means the operator cancelled or the progress could not be read, and nothing is
  // sent.
  std::optional<std::vector<std::size_t>> skip = skipped(request, buffer);
  if (!skip) return;
  // QProgressBar takes an int, so the count is capped at INT32_MAX.
  ui_->ProgressBar1->setMaximum(static_cast<int>(std::min<std::size_t>(request.numbers.count(), INT32_MAX)));
  startSend(std::move(request), std::move(buffer), std::move(*skip));
}

std::optional<std::vector<std::size_t>> Tformmmssend::skipped(const MmsSendJob::Request& request,
                                                              const std::string& buffer) {
  MmsSendJob::Resume resume;
  try {
    // The records of earlier sends of this package to this list give the positions billed, those
    // with no known result and any send still busy.
    resume = MmsSendJob::Where(GMyADO(), request, buffer);
  } catch (const DatabaseError& e) {
    prompts().error(std::string("无法读取该彩信的发送进度：") + e.what());
    return std::nullopt;
  }
  // A send that is still busy elsewhere blocks this one.
  if (!resume.busy.empty()) {
    prompts().warning(MmsSendJob::BusyText(resume.busy), "发送彩信");
    return std::nullopt;
  }
  const std::size_t total = request.numbers.count();
  const std::vector<std::size_t>& billed = resume.billed;
  const std::vector<std::size_t>& unknown = resume.unknown;
  // Numbers this composer's own send left were told by its end box; those
  // from before it (weeks old, or another copy's) are asked about.
  const std::string key = MmsSendJob::SendKey(request, buffer);
  // `earlier` is true when billed numbers exist and this window has not sent this key before, so
  // they come from an earlier run or another copy.
  const bool earlier = !billed.empty() && !sentHere_.contains(key);
  sentHere_.insert(key);
  // One send's list that ended early is told as where it stopped; numbers
  // of a list that only shares some with it, by their places in this one.
  const bool inOrder = resume.inOrder();
  const std::string stoppedAt = inOrder ? "该彩信上次发送到第 " + std::to_string(billed.size()) +
                                              " 个号码时中断（共 " + std::to_string(total) + " 个）。"
                                        : "该彩信上次已发送本次发送列表中的" + MmsSendJob::Positions(billed) +
                                              "（共 " + std::to_string(billed.size()) + " 个）。";
  // std::merge needs both lists sorted; the result is the billed and unknown positions together,
  // in order.
  std::vector<std::size_t> withUnknown;
  std::merge(billed.begin(), billed.end(), unknown.begin(), unknown.end(), std::back_inserter(withUnknown));
  // Every question's default is the answer that bills no number again.
  if (!unknown.empty()) {
    const std::string question = MmsSendJob::Positions(unknown) +
                                 "的发送结果未知（上次在等待服务器回复时中断）。是否重新发送这些号码？";
    if (!earlier) {
      const PromptService::Answer answer =
          prompts().message(question, "发送彩信", PromptService::Buttons::YesNo,
                            PromptService::Icon::Question, PromptService::Answer::No);
      // The returned positions are the ones to skip: Yes resends the unknown ones, No skips them
      // too.
      return answer == PromptService::Answer::Yes ? billed : withUnknown;
    }
    // Both at once: one question, one answer.
    const std::size_t last = unknown.back() + 1;
    const std::string yes =
        inOrder ? "是：从第 " + std::to_string(unknown.front() + 1) + " 个号码继续，重新发送这些号码"
                : std::string("是：重新发送这些号码，其余已发送的号码不再发送");
    const std::string no = !inOrder ? std::string("否：不再发送这些号码，只发送其余号码")
                           : last < total ? "否：从第 " + std::to_string(last + 1) + " 个号码继续，不再发送" +
                                                MmsSendJob::Positions(unknown)
                                          : std::string("否：不再发送这些号码");
    const PromptService::Answer answer = prompts().message(
        stoppedAt + question + "\n" + yes + "\n" + no + "\n取消：不发送", "发送彩信",
        PromptService::Buttons::YesNoCancel, PromptService::Icon::Question, PromptService::Answer::No);
    if (answer == PromptService::Answer::Yes) return billed;
    if (answer == PromptService::Answer::No) return withUnknown;
    // Cancel sends nothing.
    return std::nullopt;
  }
  // Billed numbers of this window's own send are skipped without asking.
  if (!earlier) return billed;
  const std::string goOn = inOrder ? "是否从第 " + std::to_string(billed.size() + 1) + " 个号码继续发送？"
                                   : std::string("是否跳过这些号码，只发送其余号码？");
  const PromptService::Answer answer =
      prompts().message(stoppedAt + goOn, "发送彩信", PromptService::Buttons::YesNo,
                        PromptService::Icon::Question, PromptService::Answer::Yes);
  // Answering No skips nothing, so every number is sent again.
  return answer == PromptService::Answer::Yes ? billed : std::vector<std::size_t>{};
}

void Tformmmssend::startSend(MmsSendJob::Request request, std::string buffer, std::vector<std::size_t> skip) {
  auto session = std::make_shared<SendSession>(this);
  session->total = request.numbers.count();
  // Skip positions past the end of the list are ignored.
  std::vector<bool> skipped(session->total, false);
  for (const std::size_t position : skip)
    if (position < skipped.size()) skipped[position] = true;
  for (std::size_t i = 0; i < skipped.size(); ++i)
    if (!skipped[i]) session->toSend.push_back(i);
  // session_ is set before the thread starts, so sending() is true at once and the controls are
  // disabled.
  session_ = session;
  setSendingState(true);
  // The lambda holds its own copies of the request, buffer and skip list, and the session through
  // a shared_ptr, so it keeps nothing that lives on this method's stack.
  sendThread_ = new TMyThread([this, session, path = GMyADO().ConnectionString(), skip = std::move(skip),
                               request = std::move(request), buffer = std::move(buffer)] {
    MmsSendJob::Outcome outcome;
    outcome.total = request.numbers.count();
    try {
      // A connection of the send's own: while another program holds the
      // database, the send's writes wait on it and the window's do not.
      TMyADO db(path);
      db.SetBusyTimeout(kSendBusyTimeout);
      // The job outlives this thread: the window waits for it before it goes.
      outcome = job_.Run(
          request, buffer, db,
          [session](std::size_t done) {
            // `done` is stored before the post, so the stop dialog can read it after the session
            // is detached.
            session->done = done;
            session->post([done](Tformmmssend& w) {
              w.ui_->ProgressBar1->setValue(static_cast<int>(std::min<std::size_t>(done, INT32_MAX)));
            });
          },
          &session->stop, skip, [session](const std::string& why) { session->setWaiting(why); });
    } catch (const std::exception& e) {
      // An exception becomes the outcome's error, with the counts reached kept, so finishSend
      // reports it like any other failure.
      outcome.error = e.what();
    } catch (...) {
      outcome.error = "发送失败";
    }
    // The outcome is stored before the post, so waitForEnd in the window returns without delay.
    session->end(outcome);
    session->post([session](Tformmmssend& w) { w.sendEnded(session); });
  });
}

void Tformmmssend::sendEnded(const std::shared_ptr<SendSession>& session) {
  // A session already finished or replaced is ignored.
  if (session != session_) return;
  // An open question whether to stop it goes away first; the end is told then.
  if (asking_) return;
  finishSend(session->waitForEnd());
}

void Tformmmssend::setSendingState(bool on) {
  // Closing and the Button12 and Button13 frame buttons stay enabled during a send; everything
  // that edits, generates, saves or starts a send is disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{
           ui_->editsubject, ui_->timeedit, ui_->mmsmemo, ui_->Button1, ui_->Button2, ui_->mmsnewbtn,
           ui_->mmsclearbtn, ui_->createmmsbtn, ui_->Button3, ui_->newitembtn, ui_->delitembtn,
           ui_->delitemitembtn, ui_->Button4, ui_->Button5, ui_->Button6, ui_->Button10})
    w->setEnabled(!on);
}

void Tformmmssend::stopSend() {
  const std::shared_ptr<SendSession> session = session_;
  if (!session) return;
  // The stop flag takes effect between calls; the call in flight is still awaited.
  session->stop = true;
  // The window is going: the outcome is shown here, once the call has ended
  // and its record is in.
  session->detach();
  ModalTask::Run(
      this, QStringLiteral("发送彩信"),
      [session](TaskProgress& progress) {
        std::string shown;
        do {
          const std::string numbers = session->inFlight(session->done);
          const std::string why = session->waiting();
          const std::string text =
              why.empty() ? "正在等待服务器回复" + numbers + "的发送结果，收到后停止发送……"
                          : "正在保存" + numbers + "的发送记录：账户数据库正被其他程序占用，正在等待（" +
                                why + "）……";
          // The stage text is polled every 50 ms and reset only when it changes, so it does not
          // flicker.
          if (text != shown) progress.stage(shown = text);
        } while (!session->waitForEnd(std::chrono::milliseconds(50)));
      },
      ModalTask::Cancel::NotOffered);
  finishSend(session->waitForEnd());
}

void Tformmmssend::finishSend(const MmsSendJob::Outcome& outcome) {
  // The thread is joined before the session goes, so no post from it is still pending.
  if (sendThread_) sendThread_->wait();
  session_.reset();
  sendThread_ = nullptr;
  setSendingState(false);
  // The bar shows the count reached, capped like the maximum at INT32_MAX.
  ui_->ProgressBar1->setValue(static_cast<int>(std::min<std::size_t>(outcome.done, INT32_MAX)));
  // A refused send shows only its reason; the numbers and records are not reported.
  if (outcome.refused) {
    prompts().warning(outcome.error, "发送彩信");
    emit sendEnded();
    return;
  }
  if (!outcome.unsavedRows.empty()) {
    std::string text = "以下彩信发送记录未能保存：";
    for (const std::string& line : outcome.unsavedRows) text += "\n" + line;
    prompts().error(text);
  }
  if (!outcome.unsavedAnswers.empty())
    prompts().error(
        MmsSendJob::Positions(outcome.unsavedAnswers) +
        "已发出，服务器已回复，但它们的发送进度也未能保存。本程序运行期间再次发送该彩信不会重复发送"
        "这些号码；若程序在保存成功之前退出，下次发送该彩信时会问及这些号码，它们已经发送，请回答“否”。");
  // A send that went on from an earlier one says which numbers it reached.
  std::string reached;
  // `from` above 0 means this send went on from an earlier one, and then the positions it called
  // this time are named.
  if (outcome.from > 0)
    reached = outcome.answered.empty() ? "本次没有发送任何号码。"
                                       : "本次发送了" + MmsSendJob::Positions(outcome.answered) + "（共 " +
                                             std::to_string(outcome.answered.size()) + " 个）。";
  if (outcome.completed()) {
    prompts().information(reached.empty() ? std::string("发送完成") : "发送完成\n" + reached);
    // After a complete send the package path is cleared, so sending again needs a new generate.
    CurrentMms().PackageFile.clear();
  } else if (outcome.stopped) {
    prompts().information("彩信发送已停止：已发送 " + std::to_string(outcome.done) + " 个号码，共 " +
                          std::to_string(outcome.total) + " 个；再次发送同一彩信将从第 " +
                          std::to_string(outcome.next + 1) + " 个号码继续，已发送的号码不会重复发送。" +
                          (reached.empty() ? "" : "\n" + reached));
  } else {
    prompts().error("彩信发送失败：" + outcome.error + "\n已发送 " + std::to_string(outcome.done) +
                    " 个号码，共 " + std::to_string(outcome.total) + " 个；再次点击“发送”将从第 " +
                    std::to_string(outcome.next + 1) + " 个号码继续，已发送的号码不会重复发送。" +
                    (reached.empty() ? "" : "\n" + reached));
  }
  // Every outcome except a refusal ends here; the refused branch emits the same signal before it
  // returns.
  emit sendEnded();
}

}  // namespace velqa
