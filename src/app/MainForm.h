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
  // The job's client, which a job that outlives the window keeps too.
  std::shared_ptr<TSmsSend> smsSendShared() const { return FSmsSend; }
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
  // N3 «还原» (tray): brings the window back.
  void N3Click();
  // N4 «退出» (tray): quits the program.
  void N4Click();
  // N7 «删除» (popContent): empties the message text.
  void N7Click();
  // N18 «复制» (popContent): copies the selected text.
  void N18Click();
  // N19 «粘贴» (popContent): pastes at the cursor.
  void N19Click();
  // timeremaind, on each tick: the balance reminder (the timer is never started).
  void timeremaindTimer();

  // Contact book (MainFormContacts.cpp); tree and columns are rebuilt for
  // the account after each login.
  void InitTree();
  // Widens the group tree to its captions, as far as the contact list keeps
  // half the room, until the operator has moved the splitter.
  void fitTreeToCaptions();
  void InitMemberList();
  // The group selected in the tree, if any.
  std::optional<TMyTree> selectedGroup() const;
  // The contacts that MemberListSelect followed by `clause` gives.
  void LoadData(const std::string& clause, const std::vector<SqlValue>& params = {});
  // vstreemember, on a click: lists the selected group's contacts.
  void vstreememberClick();
  // listMember's header, on a click: sorts by that column, ascending and descending in turn.
  void listMemberColumnClick(int column);
  // N43 «刷新» (popmemlb): rebuilds the group tree.
  void N43Click();
  // N1 «删除» (popmemlb): deletes the group with its subgroups and contacts.
  void N1Click();
  // N2 «重命名» (popmemlb): renames the group.
  void N2Click();
  // N11 «添加子分组» (popmemlb): adds a group under the selected one.
  void N11Click();
  // N13 «添加号码» (popmemlb): adds contacts to the selected group.
  void N13Click();
  // N41 «上移分组» (popmemlb, hidden): moves the group up among its siblings.
  void N41Click();
  // N44 «移动分组» (popmemlb): moves the group under another one.
  void N44Click();
  // N8 «修改» (popmember): edits the selected contact.
  void N8Click();
  void MemberLbAdd();
  void MemberAdd();
  // RzGroup2Items0 «添加号码» (and menu ItemAddMember): as N13.
  void RzGroup2Items0Click();
  // RzGroup2Items1 «添加分组» (and menu ItemAddMemberLb «添加类别»): as N11.
  void RzGroup2Items1Click();
  // Commands on the listed contacts: ticks by rule, delete, move, numbering,
  // search, export, and the group's paste of numbers.
  // N9 «删除» (popmember): deletes the ticked contacts.
  void N9Click();
  // ToolButton4 «删除» under the list: as N9.
  void ToolButton4Click();
  // N14 «全选» (popmember): ticks every contact.
  void N14Click();
  // N15 «反选» (popmember): inverts the ticks.
  void N15Click();
  // CheckBox1 «全选»: ticks every contact, or none.
  void CheckBox1Click();
  // CheckBox2 «反选»: as N15.
  void CheckBox2Click();
  // N28 «定量选择» (popmember): ticks the first n contacts.
  void N28Click();
  // N32 «错误号码» (popmember): ticks the contacts whose mobile number is invalid.
  void N32Click();
  // N33 «中国移动» (popmember): ticks China Mobile numbers.
  void N33Click();
  // N34 «中国联通» (popmember): ticks China Unicom numbers.
  void N34Click();
  // N35 «中国电信» (popmember): ticks China Telecom numbers.
  void N35Click();
  // N36 «小灵通» (popmember): ticks PHS numbers.
  void N36Click();
  // y1 «移动到» (popmember): moves the ticked contacts into another group.
  void y1Click();
  // N45 «产生预约号» (popmember): numbers the listed contacts in 预约号.
  void N45Click();
  // ToolButton3 «查询» under the list: lists the contacts matching a search.
  void ToolButton3Click();
  // RzGroup2Items3 «导出数据» (and menu N24): saves the listed contacts to a file.
  void RzGroup2Items3Click();
  void ExportMemberData();
  // N59 «粘贴号码» (popmemlb): stores the clipboard's numbers in the group.
  void N59Click();
  // The import wizard, the shown columns and the custom columns.
  // RzGroup2Items2 «导入数据» (and menu N21): imports contacts into the group.
  void RzGroup2Items2Click();
  // N29 «导入数据» (popmemlb): as RzGroup2Items2.
  void N29Click();
  // N12 «显示设置» (popmember): chooses the columns the list shows.
  void N12Click();
  // N55 «定义属性» (popmember): adds, renames or drops custom columns.
  void N55Click();
  // The send list from and into the contact book (MainFormSendList.cpp).
  // N10 «发送短信» (popmember): adds the ticked contacts' numbers to the send list.
  void N10Click();
  // ToolButton1 «添加号码至发送列表»: as N10.
  void ToolButton1Click();
  // N48 «添加全部选中号码» (PopupMenu1): as N10.
  void N48Click();
  // N49 «添加移动» (PopupMenu1): ticks China Mobile numbers, then as N10.
  void N49Click();
  // N50 «添加联通» (PopupMenu1): ticks China Unicom numbers, then as N10.
  void N50Click();
  // N51 «添加电信» (PopupMenu1): ticks China Telecom numbers, then as N10.
  void N51Click();
  // A drop on the send list: a contact group dragged from the group tree.
  void vsttreePhoneDragDrop(const QMimeData* data);
  // Appends the numbers of a group and of every group below it; returns how
  // many were added.
  int AddDropNode(const std::optional<TMyTree>& group);
  // N30 «保存全部» (popphone): stores every listed number as a contact of the group.
  void N30Click();
  // N31 «保存选中» (popphone): opens the selected number as a new contact.
  void N31Click();

  // Sending side. The send job runs on a worker thread; its handlers (the
  // records after each request, the end) belong to the send's SendSession,
  // not to the window, and hand every window change to the window thread
  // through queued calls, so the window thread never waits on the job.
  // btSend «发送»: sends the message to the send list, now or at the set time.
  void btSendClick();
  bool CheckSend();
  // cb_AtTime «定时时间» (and cbDynamic): enables the date and time pickers.
  void cb_AtTimeClick();
  void UpdateSend();
  void GetStatus();
  void UMShowForm();
  // mmcontent, on change: counts the characters and messages.
  void mmcontentChange();
  // mmcontent, on mouse enter: takes the focus.
  void mmcontentMouseEnter();
  // A number just appended to the end of the send list gets its row.
  void AddphoneNode(int imageIndex, const std::string& number);
  // The view of the send list rebuilt after a bulk change.
  void InitCount(int count);
  // Takes the numbers a history window handed over (GPickedNumbers).
  void AddPickedNumbers();
  // editphone, on change: a whole number joins the send list.
  void editphoneChange();
  // editphone, on Enter: the typed number joins the send list.
  void editphoneKeyUp();
  // editphone, on mouse enter: takes the focus.
  void editphoneMouseEnter();
  // N5 «删除选中» (popphone): removes the selected number.
  void N5Click();
  // N6 «删除全部» (popphone): empties the send list.
  void N6Click();
  // N16 «导入号码文件» (popphone): adds the numbers of a text file or workbook.
  void N16Click();
  // N25 «复制单个号码» (popphone): copies the selected number.
  void N25Click();
  // N26 «粘贴号码» (popphone): adds the clipboard's numbers.
  void N26Click();
  // N27 «复制全部号码» (popphone): copies every number.
  void N27Click();
  // N37 «删除移动» (popphone): removes China Mobile numbers.
  void N37Click();
  // N38 «删除联通» (popphone): removes China Unicom numbers.
  void N38Click();
  // N39 «删除电信» (popphone): removes China Telecom numbers.
  void N39Click();
  // N47 «删除小灵通» (popphone): removes PHS numbers.
  void N47Click();
  // N53 «查找单个号码» (popphone): finds a number in the send list.
  void SearchPhoneClick();

  // The account pages, personalised texts and notices (MainFormAccount.cpp,
  // MainFormPersonal.cpp). The service is asked off the window thread, each
  // command's controls disabled until its reply is in.
  // RzGroup1Items0 «查询余额» (and menu N22 «账户余额»): shows the account's balance.
  void RzGroup1Items0Click();
  // RzGroup1Items1 «更改密码» (and menu N23): changes the account's password.
  void RzGroup1Items1Click();
  // Fills sender's "内容列表" from its "发送号码" and "内容设置" "发送内容", reading
  // the contacts of the account database at databasePath on a connection of
  // its own. Runs on the send thread at the start of a personalised send.
  static void GetDynymicContent(TSmsSend& sender, const std::string& databasePath);
  // N57 «动态短信示例» (popContent): puts a sample personalised text in.
  void N57Click();
  // N58 «动态短信预览» (popContent): previews the personalised texts.
  void N58Click();
  void ShowWelcomeMessage();
  void GetBirdaycard(QObject* Sender);
  // receivetimer, on each tick while replies are open: asks the service for new messages.
  void receivetimerTimer();
  NoticePopup& popup() { return *popup_; }

  // Message library and history: the outbox, the inbox and the templates.
  // RzGroup3Items0 «发件箱» (and menu ItemMessageSend): opens the outbox.
  void RzGroup3Items0Click();
  // RzGroup3Items1 «收件箱» (and menu ItemMessageReceive «收信箱»): opens the inbox.
  void RzGroup3Items1Click();
  // RzGroup3Items2 «模板箱» (and menu N20 «短信模板»): as N17.
  void RzGroup3Items2Click();
  void SmsMb();
  // N17 «导入模板内容» (popContent): takes a template as the message text.
  void N17Click();
  // N54 «保存至模板» (popContent): stores the message text as a template.
  void N54Click();
  // MMS: the composer, handed the send list as its recipients.
  // RzGroup3Items3 «发送彩信»: opens the MMS composer.
  void RzGroup3Items3Click();

  // Maintenance: backup and restore, repair, upgrade, update check, reminder
  // settings and the weather subscription (opened by no control).
  // RzGroup5Items1 «备份数据» (and menu ItemBackup «备份数据库»): backs up the database.
  void RzGroup5Items1Click();
  // RzGroup5Items2 «还原数据» (and menu ItemRestore «还原数据库»): restores it.
  void RzGroup5Items2Click();
  // ItemDownload (no control): restores the database from the server's copy.
  void ItemDownloadClick();
  // RzGroup5Items3 «系统升级»: looks for a newer program.
  void RzGroup5Items3Click();
  // N40 «修复数据库» (menu): repairs the database.
  void N40Click();
  // N46 «系统升级» (menu): as RzGroup5Items3.
  void N46Click();
  // N52 «提醒设置» (menu): the reminder settings.
  void N52Click();
  // N56 «数据库升级» (menu): upgrades the database's tables.
  void N56Click();
  // RzGroup5Items5 (no control): the weather-forecast subscription.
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
  // The account's database as it is now (after a login, a restore or a
  // repair): its group tree, and the contact list, empty, under the columns
  // the operator chose for the account.
  void showAccount();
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
  // Enables a command and connects it through RunCommand (desktop/WindowCommand.h):
  // an error the handler raises is shown once.
  void enableItem(QAction* action, void (TMainFrom::*handler)());
  void enableItem(const char* name, void (TMainFrom::*handler)());
  void enableButton(QToolButton* button, void (TMainFrom::*handler)());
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
  // After a login: the requests that a send of this account left out when
  // its program ended (a crash), each told once with its numbers.
  void tellUnrecordedSends();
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
  bool treeSizedByHand_ = false;  // the operator moved the splitter
  // Shared with the send thread, which keeps it until its job has returned.
  std::shared_ptr<TSmsSend> FSmsSend;
  int FSortDescending = 0;

  std::unique_ptr<SendList> sendList_;
  // Each row shows the entry at its own position, so no running index of
  // rows made so far (FPhoneInitIndex) is kept: a far row shown first is
  // still right.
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
