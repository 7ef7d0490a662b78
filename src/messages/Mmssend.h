#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>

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

  void editsubjectChange();
  void mmsmemoChange();
  void timeeditChange();
  void mmsnewbtnClick();
  void mmsclearbtnClick();
  void newitembtnClick();
  void delitembtnClick();
  void delitemitembtnClick();
  void tu1Click();
  void N1Click();
  void N2Click();
  void Button12Click();
  void Button13Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void closebtnClick();
  void createmmsbtnClick();
  void Button10Click();
  void Button3Click();
  void Button1Click();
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
  void startSend(MmsSendJob::Request request, std::string buffer);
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
  QPointer<QThread> sendThread_;
};

}  // namespace velqa
