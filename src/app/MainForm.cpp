/*
 * The main window, wired up once in the constructor: popup menus built from a table, a tray icon,
 * two one-minute timers, and every named command disabled except the few this code enables.
 * FormCreate must run next. It shows the start-up login and, only when that is accepted, positions
 * the window, presets the schedule pickers, creates the shared sender and fills the account view.
 * ReLogin repeats the login while no send runs, and every way out goes through terminate_, which
 * closes the window before quitting. Several handlers, including timer, tray and hover events, go
 * through RunCommand.
 */
#include "app/MainForm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include "app/LoginForm.h"
#include "data/LoginSettings.h"
#include "data/PublicOperate.h"
#include "desktop/SendListModel.h"
#include "desktop/SystemClipboard.h"
#include "desktop/WindowCommand.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "platform/SettingKeys.h"
#include "sending/SendList.h"
#include "ui_LoginForm.h"
#include "ui_MainForm.h"

namespace velqa {

namespace {

// In milliseconds: 60000 is one minute, shared by both timers.
constexpr int kPollInterval = 60000;

}  // namespace

TMainFrom::TMainFrom(QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::TMainFrom>()),
      clipboard_(std::make_shared<SystemClipboard>()),
      // Closing first: a send in flight is then waited for with the window
      // still there to say so.
      terminate_([this] {
        close();
        QCoreApplication::quit();
      }) {
  ui_->setupUi(this);
  buildPopupMenus();
  buildTray();

  // Both timers get their name and interval here, but neither is started in this constructor.
  receivetimer = new QTimer(this);
  receivetimer->setObjectName("receivetimer");
  receivetimer->setInterval(kPollInterval);
  timeremaind = new QTimer(this);
  timeremaind->setObjectName("timeremaind");
  timeremaind->setInterval(kPollInterval);
  // receivetimer gets no timeout handler here; only timeremaind does.
  connect(timeremaind, &QTimer::timeout, this, [this] { RunCommand([this] { timeremaindTimer(); }); });

  connectShell();
  connectSending();
  // Until a login is accepted, the account view shows no contacts.
  clearAccountView();
}

TMainFrom::~TMainFrom() {
  // The order matters: the link is detached and any send is stopped first, and the tree view drops
  // its model before the members, ui_ among them, are destroyed after this body.
  link_->detach();
  stopSendBeforeQuitting();
  ui_->vsttreePhone->setModel(nullptr);
}

// Each menu is recorded in popups_ so that popupMenu can find it again by its object name.
QMenu* TMainFrom::addPopup(const char* name) {
  auto* menu = new QMenu(this);
  menu->setObjectName(name);
  popups_.push_back(menu);
  return menu;
}

// A null hint leaves both the tooltip and the status tip unset; a hint fills both with the same
// text.
QAction* TMainFrom::addItem(QMenu* menu, const char* name, const char* caption, bool visible,
                            const char* hint) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  action->setVisible(visible);
  if (hint) {
    action->setToolTip(QString::fromUtf8(hint));
    action->setStatusTip(QString::fromUtf8(hint));
  }
  return action;
}

// This is a linear search that returns the first menu with that object name, or nullptr if none
// has it.
QMenu* TMainFrom::popupMenu(const QString& name) const {
  for (QMenu* menu : popups_) {
    if (menu->objectName() == name) return menu;
  }
  return nullptr;
}

namespace {

// The popup menus and their items, in menu order.
struct PopupItem {
  // A visible value of false adds the item hidden, as with N41 and N42.
  const char* menu;
  const char* name;
  const char* caption;
  bool visible = true;
  const char* hint = nullptr;
};

// clang-format off
const PopupItem kPopupItems[] = {
      {"popmemlb", "N43", "刷新 "},
      {"popmemlb", "N1", "删除"},
      {"popmemlb", "N2", "重命名"},
      {"popmemlb", "N11", "添加子分组"},
      {"popmemlb", "N13", "添加号码"},
      {"popmemlb", "N29", "导入数据"},
      {"popmemlb", "N41", "上移分组", false},
      {"popmemlb", "N42", "下移分组", false},
      {"popmemlb", "N44", "移动分组"},
      {"popmemlb", "N59", "粘贴号码"},
      {"popmember", "N8", "修改"},
      {"popmember", "N9", "删除"},
      {"popmember", "N10", "发送短信", true, "操作提示：先选择要发送的号码，点击发送短信，将号码加入到发送号码列表"},
      {"popmember", "N12", "显示设置"},
      {"popmember", "N14", "全选"},
      {"popmember", "N15", "反选"},
      {"popmember", "N28", "定量选择"},
      {"popmember", "N32", "错误号码"},
      {"popmember", "N33", "中国移动"},
      {"popmember", "N34", "中国联通"},
      {"popmember", "N35", "中国电信"},
      {"popmember", "N36", "小灵通"},
      {"popmember", "y1", "移动到"},
      {"popmember", "N55", "定义属性"},
      {"popmember", "N45", "产生预约号"},
      {"PopupMenu1", "N48", "添加全部选中号码"},
      {"PopupMenu1", "N49", "添加移动"},
      {"PopupMenu1", "N50", "添加联通"},
      {"PopupMenu1", "N51", "添加电信"},
      {"popphone", "N5", "删除选中"},
      {"popphone", "N6", "删除全部"},
      {"popphone", "N16", "导入号码文件"},
      {"popphone", "N25", "复制单个号码"},
      {"popphone", "N27", "复制全部号码"},
      {"popphone", "N26", "粘贴号码"},
      {"popphone", "N30", "保存全部"},
      {"popphone", "N31", "保存选中"},
      {"popphone", "N37", "删除移动"},
      {"popphone", "N38", "删除联通"},
      {"popphone", "N39", "删除电信"},
      {"popphone", "N47", "删除小灵通"},
      {"popphone", "N53", "查找单个号码"},
      {"popContent", "N7", "删除"},
      {"popContent", "N17", "导入模板内容"},
      {"popContent", "N18", "复制"},
      {"popContent", "N19", "粘贴"},
      {"popContent", "N54", "保存至模板"},
      {"popContent", "N57", "动态短信示例"},
      {"popContent", "N58", "动态短信预览"},
      {"PopTray", "N3", "还原"},
      {"PopTray", "N4", "退出"},
};
// clang-format on

}  // namespace

// A menu is created when its name first appears in the table, so items are appended in table
// order. For example, popmemlb is created at N43, and N1 through N59 follow it.
void TMainFrom::buildPopupMenus() {
  for (const PopupItem& item : kPopupItems) {
    QMenu* menu = popupMenu(item.menu);
    if (!menu) menu = addPopup(item.menu);
    addItem(menu, item.name, item.caption, item.visible, item.hint);
  }
  QMenu* popmemlb = popupMenu("popmemlb");
  QMenu* popmember = popupMenu("popmember");
  QMenu* popupMenu1 = popupMenu("PopupMenu1");
  QMenu* popphone = popupMenu("popphone");
  QMenu* popContent = popupMenu("popContent");

  // Popups of the views and drop-downs of the tool buttons.
  const auto attach = [this](QWidget* widget, QMenu* menu) {
    // Passing the menu as the context ends the connection if the menu is destroyed. The signal
    // fires only when the widget's context menu policy is Qt::CustomContextMenu.
    connect(widget, &QWidget::customContextMenuRequested, menu,
            [widget, menu](const QPoint& at) { menu->popup(widget->mapToGlobal(at)); });
  };
  attach(ui_->vstreemember, popmemlb);
  attach(ui_->listMember, popmember);
  attach(ui_->vsttreePhone, popphone);
  attach(ui_->mmcontent, popContent);
  ui_->ToolButton1->setMenu(popupMenu1);
  // The same popphone object serves both the tree's popup and this button's drop-down.
  ui_->tb_phone->setMenu(popphone);
  ui_->tb_content->setMenu(popContent);
}

void TMainFrom::buildTray() {
  // The icon is set first because the tray takes windowIcon() at construction. Its tooltip is the
  // title as it reads at this moment.
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  RzTrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
  RzTrayIcon1->setObjectName("RzTrayIcon1");
  RzTrayIcon1->setToolTip(windowTitle());
  RzTrayIcon1->setContextMenu(popupMenu("PopTray"));
  connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a single click (Trigger) restores the window; right-clicking opens the PopTray context
    // menu instead.
    if (reason == QSystemTrayIcon::Trigger) RunCommand([this] { N3Click(); });
  });
}

void TMainFrom::connectShell() {
  // Everything starts disabled; the commands built so far switch themselves on
  // below. The other commands are enabled by the windows that implement them.
  for (QAction* action : findChildren<QAction*>()) {
    // Unnamed actions and actions that open a submenu are left enabled, so submenu entries still
    // open.
    if (!action->objectName().isEmpty() && !action->menu()) action->setEnabled(false);
  }
  for (QToolButton* button : ui_->RzGroupBar1->findChildren<QToolButton*>()) button->setEnabled(false);
  for (QWidget* widget : std::initializer_list<QWidget*>{ui_->CheckBox1, ui_->CheckBox2, ui_->ToolButton1,
                                                         ui_->ToolButton3, ui_->ToolButton4}) {
    widget->setEnabled(false);
  }

  // ItemUpdate and RzGroup5Items4 both lead to ReLogin.
  enableButton(ui_->RzGroup5Items4, &TMainFrom::ReLogin);
  enableButton(ui_->RzGroup5Items0, &TMainFrom::ExitSystem);
  enableItem(ui_->ItemUpdate, &TMainFrom::ReLogin);
  enableItem("N3", &TMainFrom::N3Click);
  enableItem("N4", &TMainFrom::N4Click);
  enableItem("N7", &TMainFrom::N7Click);
  enableItem("N18", &TMainFrom::N18Click);
  enableItem("N19", &TMainFrom::N19Click);
  connectContacts();
  connectMessages();
  connectMaintenance();
  connectAccount();

  // Both boxes run cb_AtTimeClick, which reads cb_AtTime alone. A click on cbDynamic only
  // reapplies the scheduled state.
  OnClick(*ui_->cb_AtTime, [this] { cb_AtTimeClick(); });
  OnClick(*ui_->cbDynamic, [this] { cb_AtTimeClick(); });
  // For these two edits, the filter turns mouse entry into focus and turns the Enter key into
  // editphoneKeyUp.
  ui_->mmcontent->installEventFilter(this);
  ui_->editphone->installEventFilter(this);
}

// The handler is a member pointer, called on this each time the action is triggered.
void TMainFrom::enableItem(QAction* action, void (TMainFrom::*handler)()) {
  action->setEnabled(true);
  OnTriggered(*action, [this, handler] { (this->*handler)(); });
}

// The named action must exist, because findChild returns nullptr when no action has that name.
void TMainFrom::enableItem(const char* name, void (TMainFrom::*handler)()) {
  enableItem(findChild<QAction*>(name), handler);
}

void TMainFrom::enableButton(QToolButton* button, void (TMainFrom::*handler)()) {
  button->setEnabled(true);
  OnClick(*button, [this, handler] { (this->*handler)(); });
}

bool TMainFrom::eventFilter(QObject* watched, QEvent* event) {
  // The tree built before the window first shows is measured once it shows.
  if (event->type() == QEvent::Show && watched == ui_->vstreemember)
    RunCommand([this] { fitTreeToCaptions(); });
  if (event->type() == QEvent::Enter) {
    if (watched == ui_->mmcontent) RunCommand([this] { mmcontentMouseEnter(); });
    if (watched == ui_->editphone) RunCommand([this] { editphoneMouseEnter(); });
  }
  // Enter is taken on the key press: the release of an Enter that dismissed
  // a message box reaches the edit too and must not ask again.
  if (event->type() == QEvent::KeyPress && watched == ui_->editphone) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) RunCommand([this] { editphoneKeyUp(); });
  }
  // No event is consumed here, so the edits still receive every key and mouse event.
  return QMainWindow::eventFilter(watched, event);
}

bool TMainFrom::FormCreate() {
  {
    // The dialog is scoped so that it is destroyed before the main window appears. A rejected
    // login returns false and leaves FSmsSend unset.
    TFormLogin login;
    if (login.exec() != QDialog::Accepted) return false;
  }
  resize(820, 530);
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  // One clock reading presets both the date picker and the time picker.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock().now().time_since_epoch());
  ui_->dtp_AtDate->setDateTime(QDateTime::fromMSecsSinceEpoch(now.count()));
  ui_->dtp_AtTime->setDateTime(QDateTime::fromMSecsSinceEpoch(now.count()));
  // The sender gets a getter instead of a copy, and each call of that getter reads the shared
  // settings as they are at that moment.
  FSmsSend = std::make_shared<TSmsSend>(GServiceAddress(), [] { return GSettings(); });
  showAccount();
  startNotices();
  tellUnrecordedSends();
  ui_->WebBrowser1->hide();
  // On a system without a tray, the icon stays hidden and N3 remains reachable only through its
  // other bindings.
  if (QSystemTrayIcon::isSystemTrayAvailable()) RzTrayIcon1->show();
  return true;
}

void TMainFrom::clearAccountView() { clearContacts(); }

void TMainFrom::showAccount() {
  // The old account's contacts are cleared before the tree and the member list are rebuilt for the
  // new one.
  clearAccountView();
  RunCommand([this] { InitTree(); });
  RunCommand([this] { InitMemberList(); });
}

void TMainFrom::ReLogin() {
  // The send records of a running send belong to the account it started in.
  if (FSmsSend && FSmsSend->isSending()) {
    prompts().warning("正在发送短信，请等待发送结束后再注销登录。");
    return;
  }
  bool switched = false;
  {
    TFormLogin login(TFormLogin::Purpose::ReLogin);
    login.setWindowModality(Qt::ApplicationModal);
    // The dialog is scoped so that it is gone before the sender and the view are updated.
    switched = login.exec() == QDialog::Accepted;
  }
  // Opening the login window selects the first listed address again.
  if (FSmsSend) FSmsSend->setServiceAddress(GServiceAddress());
  if (!switched) return;
  showAccount();
  tellUnrecordedSends();
}

void TMainFrom::ExitSystem() {
  // Only a Yes answer leaves; No or a dismissed box keeps the program running.
  if (prompts().message("是否确认退出软件？", "退出软件", PromptService::Buttons::YesNo,
                        PromptService::Icon::None) == PromptService::Answer::Yes) {
    terminate_();
  }
}

void TMainFrom::N3Click() {
  showNormal();
  raise();
  activateWindow();
}

void TMainFrom::N4Click() { terminate_(); }

void TMainFrom::N7Click() { ui_->mmcontent->clear(); }

void TMainFrom::N18Click() {
  // The clipboard is cleared first, so copying with no selection leaves it empty instead of
  // holding older text.
  clipboard_->clear();
  const QString selected = ui_->mmcontent->textCursor().selectedText();
  // A selection spanning lines carries U+2029 for each line break.
  if (!selected.isEmpty()) clipboard_->setText(QString(selected).replace(QChar(0x2029), '\n').toStdString());
}

void TMainFrom::N19Click() { ui_->mmcontent->insertPlainText(QString::fromStdString(clipboard_->text())); }

// This handler is reached only through the timeout connection made in the constructor.
void TMainFrom::timeremaindTimer() {
  // The balance reminder by timer reads its flag and does nothing with it;
  // its timer is never started.
  [[maybe_unused]] const bool remind = LoginSettings().readIsAccountRemaind(GSetting(SettingKey::LoginName));
}

void TMainFrom::cb_AtTimeClick() {
  // The date and time pickers are usable only while cb_AtTime is checked.
  const bool scheduled = ui_->cb_AtTime->isChecked();
  ui_->dtp_AtDate->setEnabled(scheduled);
  ui_->dtp_AtTime->setEnabled(scheduled);
}

// Hovering moves the keyboard focus to the edit without a click.
void TMainFrom::mmcontentMouseEnter() { ui_->mmcontent->setFocus(); }
void TMainFrom::editphoneMouseEnter() { ui_->editphone->setFocus(); }

}  // namespace velqa
