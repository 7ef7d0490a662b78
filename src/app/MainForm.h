#pragma once

#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/TMyTree.h"
#include "data/SqlValue.h"
#include "desktop/WindowPost.h"
#include "platform/Clipboard.h"
#include "platform/StringList.h"

class QAction;
class QMenu;
class QMimeData;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace Ui {
class TMainFrom;
}

namespace velqa {

class AccountPages;
class GroupTreeModel;
class NoticePopup;
class MemberListModel;
class SendList;
class SendListModel;
class TSmsSend;

// The main window: the shell that the sending side, the contact book and the
// maintenance commands share. Components carry their component names as
// objectName; popup menus and the tray are made here because a form file
// cannot hold them. A command is enabled where its subsystem connects it.
class TMainFrom : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainFrom(QWidget* parent = nullptr);
  ~TMainFrom() override;

  Ui::TMainFrom* ui() const { return ui_.get(); }

  // Runs the start-up login; false when it was cancelled, in which case
  // nothing else is set up and the program ends without showing the window.
  bool FormCreate();

  // The clipboard of the text commands (the desktop's unless a test sets one).
  void setClipboard(std::shared_ptr<Clipboard> clipboard) { clipboard_ = std::move(clipboard); }
  // What ends the program (closing the window, then QCoreApplication::quit,
  // unless a test sets another).
  void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }
  // How long the window's destruction waits for the request in flight and
  // the send records, when no close has waited for them, before it leaves the
  // job to finish on its own and says which rows were not saved (a minute
  // unless a test sets another). Closing the window waits until the operator
  // gives up.
  void setQuitWait(std::chrono::milliseconds wait) { quitWait_ = wait; }

  TSmsSend* smsSend() const { return FSmsSend.get(); }
  // The send list: the numbers of the next send. The view and the counters
  // follow changes made through sendListModel(); the send job gets a copy of
  // the list when a send starts.
  SendList& sendList() { return *sendList_; }
  SendListModel& sendListModel() { return *sendListModel_; }
  // The contact list's rows (with their ticks) and shown columns.
  MemberListModel& memberRows() { return *FMemberRows; }
  QMenu* popupMenu(const QString& name) const;

  // Shell commands.
  void ReLogin();
  void ExitSystem();
  void N3Click();
  void N4Click();
  void N7Click();
  void N18Click();
  void N19Click();
  void timeremaindTimer();

  // Contact book (MainFormContacts.cpp); tree and columns are rebuilt for
  // the account after each login.
  void InitTree();
  void InitMemberList();
  // The group selected in the tree, if any.
  std::optional<TMyTree> selectedGroup() const;
  // The contacts that MemberListSelect followed by `clause` gives.
  void LoadData(const std::string& clause, const std::vector<SqlValue>& params = {});
  void vstreememberClick();
  void listMemberColumnClick(int column);
  void N43Click();
  void N1Click();
  void N2Click();
  void N11Click();
  void N13Click();
  void N41Click();
  void N44Click();
  void N8Click();
  void MemberLbAdd();
  void MemberAdd();
  void RzGroup2Items0Click();
  void RzGroup2Items1Click();
  // Commands on the listed contacts: ticks by rule, delete, move, numbering,
  // search, export, and the group's paste of numbers.
  void N9Click();
  void ToolButton4Click();
  void N14Click();
  void N15Click();
  void CheckBox1Click();
  void CheckBox2Click();
  void N28Click();
  void N32Click();
  void N33Click();
  void N34Click();
  void N35Click();
  void N36Click();
  void y1Click();
  void N45Click();
  void ToolButton3Click();
  void RzGroup2Items3Click();
  void ExportMemberData();
  void N59Click();
  // The import wizard, the shown columns and the custom columns.
  void RzGroup2Items2Click();
  void N29Click();
  void N12Click();
  void N55Click();
  // The send list from and into the contact book (MainFormSendList.cpp).
  void N10Click();
  void ToolButton1Click();
  void N48Click();
  void N49Click();
  void N50Click();
  void N51Click();
  // A drop on the send list: a contact group dragged from the group tree.
  void vsttreePhoneDragDrop(const QMimeData* data);
  // Appends the numbers of a group and of every group below it; returns how
  // many were added.
  int AddDropNode(const std::optional<TMyTree>& group);
  void N30Click();
  void N31Click();

  // Sending side. The send job runs on a worker thread; SaveSendList and
  // SendFinishedOp run there and hand every window change to the window
  // thread through queued calls, so the window thread never waits on the job.
  void btSendClick();
  bool CheckSend();
  void cb_AtTimeClick();
  void SaveSendList(TSmsSend& sender);
  void UpdateSend();
  void GetStatus();
  void SendFinishedOp(TSmsSend& sender);
  void UMShowForm();
  void mmcontentChange();
  void mmcontentMouseEnter();
  // A number just appended to the end of the send list gets its row.
  void AddphoneNode(int imageIndex, const std::string& number);
  // The view of the send list rebuilt after a bulk change.
  void InitCount(int count);
  // Takes the numbers a history window handed over (GPickedNumbers).
  void AddPickedNumbers();
  void editphoneChange();
  void editphoneKeyUp();
  void editphoneMouseEnter();
  void N5Click();
  void N6Click();
  void N16Click();
  void N25Click();
  void N26Click();
  void N27Click();
  void N37Click();
  void N38Click();
  void N39Click();
  void N47Click();
  void SearchPhoneClick();

  // The account pages, personalised texts and notices (MainFormAccount.cpp,
  // MainFormPersonal.cpp). The service is asked off the window thread, each
  // command's controls disabled until its reply is in.
  void RzGroup1Items0Click();
  void RzGroup1Items1Click();
  // Fills sender's "内容列表" from its "发送号码" and "内容设置" "发送内容", reading
  // the contacts of the account database at databasePath on a connection of
  // its own. Runs on the send thread at the start of a personalised send.
  static void GetDynymicContent(TSmsSend& sender, const std::string& databasePath);
  void N57Click();
  void N58Click();
  void ShowWelcomeMessage();
  void GetBirdaycard(QObject* Sender);
  void receivetimerTimer();
  NoticePopup& popup() { return *popup_; }

  // Message library and history: the outbox, the inbox and the templates.
  void RzGroup3Items0Click();
  void RzGroup3Items1Click();
  void RzGroup3Items2Click();
  void SmsMb();
  void N17Click();
  void N54Click();
  // MMS: the composer, handed the send list as its recipients.
  void RzGroup3Items3Click();

  // Maintenance: backup and restore, repair, upgrade, update check, reminder
  // settings and the weather subscription (opened by no control).
  void RzGroup5Items1Click();
  void RzGroup5Items2Click();
  void ItemDownloadClick();
  void RzGroup5Items3Click();
  void N40Click();
  void N46Click();
  void N52Click();
  void N56Click();
  void RzGroup5Items5Click();

 signals:
  // Quitting begins to wait for a send (once for the whole of quitting);
  // awaited says for what.
  void waitingToQuit(const QString& awaited);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Quitting during a send lets the current request finish and its records
  // be written first.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildPopupMenus();
  void buildTray();
  void connectShell();
  // Drops every row and id of the account that was logged in.
  void clearAccountView();
  void clearContacts();
  QMenu* addPopup(const char* name);
  QAction* addItem(QMenu* menu, const char* name, const char* caption, bool visible = true,
                   const char* hint = nullptr);
  void connectSending();
  void connectSendFromContacts();
  // Each subsystem switches on and connects its own commands, in its own file.
  void connectContacts();
  void connectMessages();
  void connectMaintenance();
  void connectAccount();
  // The welcome, the birthday reminder and the poll's switch, once per run.
  void startNotices();
  static void RemaidEvents(QObject* Sender, WindowPost<TMainFrom>& link);
  static void ReceiveMessage(WindowPost<TMainFrom>& link);
  // The personalised texts of the preview, in lists of their own.
  bool buildPreview(TSmsSend& preview);
  // Enables a command and connects it; an error the handler raises is shown.
  void enableItem(QAction* action, void (TMainFrom::*handler)());
  void enableItem(const char* name, void (TMainFrom::*handler)());
  void enableButton(QToolButton* button, void (TMainFrom::*handler)());
  // Runs a command of the window; an error it raises is shown, never passed
  // on into the event loop.
  void runCommand(const std::function<void()>& command);
  void startSend();
  // A send in flight finishes its current request, and its records are
  // written, before the window goes; what outlasts the wait (quitWait_) is
  // left to end on its own, with nothing of the window left for it to touch,
  // and the operator is told which rows were not saved.
  void stopSendBeforeQuitting();
  // The end of a send, on the window thread.
  void sendEnded();
  void showSendProgress();
  // Quitting during a send: with showWait, a window shows what is awaited
  // (the event loop still runs) until the job ends or the operator gives up;
  // without, one bounded wait.
  void waitForSendBeforeQuitting(bool showWait);
  // Leaves the job to end on its own and says which rows were not saved.
  void giveUpSend();
  // Says, once, which numbers of the send went out without a record and which
  // were not sent, when its rows could not be written; true when it did.
  bool tellUnsavedRows();
  QString quitWaitText() const;
  void typedNumber(bool onEnter);

  std::unique_ptr<Ui::TMainFrom> ui_;
  std::shared_ptr<Clipboard> clipboard_;
  std::function<void()> terminate_;

  std::string FSendTime;
  MemberListModel* FMemberRows = nullptr;
  GroupTreeModel* groupTree_ = nullptr;
  // Shared with the send thread, which keeps it until its job has returned.
  std::shared_ptr<TSmsSend> FSmsSend;
  int FPhoneInitIndex = 0;
  int FSortDescending = 0;

  std::unique_ptr<SendList> sendList_;
  std::unique_ptr<SendListModel> sendListModel_;
  // What the send thread needs of the last send (its records, the way back to
  // this window); kept until the next send and by the job while it runs.
  struct SendSession;
  std::shared_ptr<SendSession> sendSession_;
  bool closing_ = false;
  std::chrono::milliseconds quitWait_{60000};
  bool quitWaitAnnounced_ = false;
  bool sendGivenUp_ = false;  // quitting left the job to itself

  // The way back from the start-up threads; cut when the window goes.
  std::shared_ptr<WindowPost<TMainFrom>> link_;
  NoticePopup* popup_ = nullptr;
  AccountPages* balancePages_ = nullptr;
  AccountPages* passwordPages_ = nullptr;
  AccountPages* pollPages_ = nullptr;

  std::vector<QMenu*> popups_;
  QSystemTrayIcon* RzTrayIcon1 = nullptr;
  QTimer* receivetimer = nullptr;
  QTimer* timeremaind = nullptr;
};

}  // namespace velqa
