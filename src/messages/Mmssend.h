#pragma once

#include <QDialog>
#include <QPointer>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages/MmsSendJob.h"
#include "messages/TMMs.h"
#include "platform/Clipboard.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QThread;

namespace Ui {
class Tformmmssend;
}

namespace velqa {

class SendList;

// The MMS composer ("彩信发送"): builds the MMS of the process (CurrentMms)
// frame by frame, generates its package, sends it to the main window's send
// list and saves it as a draft, and reopens sent MMS and drafts.
//
// The change handlers of the title, text and duration boxes run on every
// change of the box's text, whether typed or set by the window; setting a
// box to the text it already holds runs nothing.
class Tformmmssend : public QDialog {
  Q_OBJECT

 public:
  explicit Tformmmssend(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);
  // A send in flight makes no further call; the call in flight is waited for
  // and recorded. The pending package is dropped.
  ~Tformmmssend() override;

  // The recipients: the main window's send list, set by the opener after
  // creating the window and before showing it; read only here.
  const SendList* MmsPhoneList = nullptr;

  void FormCreate();
  void UpdateState();

  // editsubject, on change: the title of the MMS (at most 80 characters).
  void editsubjectChange();
  // mmsmemo, on change: the current frame's text.
  void mmsmemoChange();
  // timeedit, on change: the current frame's seconds.
  void timeeditChange();
  // mmsnewbtn «新建彩信»: starts a new MMS with one empty frame.
  void mmsnewbtnClick();
  // mmsclearbtn «清除彩信»: discards the MMS and empties the boxes.
  void mmsclearbtnClick();
  // newitembtn «添加帧»: adds an empty frame at the end and shows it.
  void newitembtnClick();
  // delitembtn «删除当前帧»: deletes the current frame.
  void delitembtnClick();
  // delitemitembtn «删除单个元素»: pops up the menu of the frame's parts.
  void delitemitembtnClick();
  // tu1 «图片或视频»: removes the current frame's picture.
  void tu1Click();
  // N1 «音乐»: removes the current frame's music.
  void N1Click();
  // N2 «文本»: removes the current frame's text.
  void N2Click();
  // Button12 «上一帧»: shows the previous frame.
  void Button12Click();
  // Button13 «下一帧»: shows the next frame.
  void Button13Click();
  // Button4 «...» beside picedit: picks the frame's picture or video.
  void Button4Click();
  // Button5 «...» beside musicedit: picks the frame's music.
  void Button5Click();
  // Button6 «...» beside the text: reads the frame's text from a file.
  void Button6Click();
  // closebtn «关闭返回»: closes the window, stopping a send first if agreed.
  void closebtnClick();
  // createmmsbtn «生成彩信»: writes the MMS package, ready to send or save.
  void createmmsbtnClick();
  // Button10 «发送»: sends the package to the numbers of the send list.
  void Button10Click();
  // Button3 «保存彩信至草稿箱»: keeps the package among the drafts.
  void Button3Click();
  // Button1 «发件箱»: reopens an MMS chosen among the sent ones.
  void Button1Click();
  // Button2 «草稿箱»: reopens a draft chosen among the drafts.
  void Button2Click();

  // Reads the package file (full path) into the composition and writes its
  // preview, off the window thread behind the progress window; false, after
  // a message naming the file, when it cannot be read, and then the
  // composition is as it was.
  bool DumpMMsfromFile(const std::string& FileName);
  // Reopens the package of that name in "workmms" (a name a list window
  // handed back) and shows it.
  void OpenPackage(const std::string& fileName);

  // Computes the size of the composition and shows it in labsize.
  MmsSize ComputeSize();

  bool sending() const { return session_ != nullptr; }
  QMenu* PopupMenu1() const { return PopupMenu1_; }

 signals:
  // A send has ended (its messages shown).
  void sendEnded();

 public slots:
  // Escape and the close box: a send in flight is stopped first, when the
  // operator agrees (its call in flight is waited for and recorded);
  // otherwise the window stays.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct SendSession;

  // Whether the window may close now; a send in flight is stopped first when
  // the operator agrees.
  bool mayClose();
  // The numbers (positions in the list) the send skips: those that earlier
  // sends of the same MMS got billed, once the operator has said so for those
  // left before this window opened, and those whose call's answer never came
  // when the operator chose not to send them again. Nothing when the operator
  // chose not to send, another copy sends this MMS to some of the numbers, or
  // what earlier sends left cannot be read.
  std::optional<std::vector<std::size_t>> skipped(const MmsSendJob::Request& request,
                                                  const std::string& buffer);
  void startSend(MmsSendJob::Request request, std::string buffer, std::vector<std::size_t> skip);
  // The send thread has ended (posted by it).
  void sendEnded(const std::shared_ptr<SendSession>& session);
  void finishSend(const MmsSendJob::Outcome& outcome);
  void setSendingState(bool on);
  // No further call: the call in flight is waited for, behind the progress
  // window, and the outcome shown.
  void stopSend();
  void showPicture(const std::string& path);
  // The picture or music of the current frame removed.
  void removeFile(std::string MyMmsRecord::*file);
  // The picture and the music pickers differ in their words, their box and
  // field, and in whether a cancelled picker still recomputes the size and
  // shows the frame (the picture picker does, the music picker leaves all).
  struct FilePicker {
    const char* noFrame;
    const char* filter;
    QLineEdit* box;
    std::string MyMmsRecord::*file;
    bool refreshWhenCancelled;
  };
  void pickFile(const FilePicker& picker);
  // A message about the first character code page 936 cannot hold, if any.
  static std::string unsendable(const std::string& text, const std::string& where);

  std::unique_ptr<Ui::Tformmmssend> ui_;
  std::shared_ptr<Clipboard> clipboard_;
  QMenu* PopupMenu1_ = nullptr;
  MmsSendJob job_;
  std::shared_ptr<SendSession> session_;
  bool asking_ = false;  // the question whether to stop the send is open
  // The sends started in this window (their resume keys).
  std::set<std::string> sentHere_;
  QPointer<QThread> sendThread_;
};

}  // namespace velqa
