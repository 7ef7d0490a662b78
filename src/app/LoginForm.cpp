#include "app/LoginForm.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>

#include "platform/PromptService.h"
#include "ui_LoginForm.h"

namespace velqa {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QStringList toQt(const StringList& list) {
  QStringList out;
  for (const auto& line : list) out << q(line);
  return out;
}

}  // namespace

TFormLogin::TFormLogin(Purpose purpose, QWidget* parent)
    : QDialog(parent), purpose_(purpose), ui_(std::make_unique<Ui::TFormLogin>()) {
  ui_->setupUi(this);
  // No close box: the window is left through 登陆 or Button2.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  // A typed name is the account: remembered ones that it begins are offered
  // in a list and taken only when the operator picks one, never completed
  // into the field where Tab would take them unseen.
  ui_->combousername->completer()->setCompletionMode(QCompleter::PopupCompletion);
  ui_->combousername->installEventFilter(this);
  ui_->combousername->lineEdit()->installEventFilter(this);
  connect(ui_->combousername, &QComboBox::currentTextChanged, this, &TFormLogin::combousernameChange);
  connect(ui_->comservice, &QComboBox::currentTextChanged, this, &TFormLogin::combousernameChange);
  connect(ui_->editpass, &QLineEdit::textEdited, this, [this] {
    passwordAccount_ = ui_->combousername->currentText();
    passwordRecalled_ = false;
  });
  connect(ui_->Button1, &QPushButton::clicked, this, &TFormLogin::Button1Click);
  connect(ui_->Button2, &QPushButton::clicked, this, &TFormLogin::Button2Click);
  connect(ui_->Button3, &QPushButton::clicked, this, &TFormLogin::Button3Click);
  connect(ui_->Button4, &QPushButton::clicked, this, &TFormLogin::Button4Click);
  connect(ui_->FlatCheckBox2, &QCheckBox::clicked, this, &TFormLogin::FlatCheckBox2Click);
  connect(ui_->StaticText1, &QPushButton::clicked, this, &TFormLogin::StaticText1Click);
  FormCreate();
  adjustSize();
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

TFormLogin::~TFormLogin() = default;

void TFormLogin::FormCreate() {
  // Only the window that opens before the main window may compact: a
  // re-login's database is the one the program has open.
  if (purpose_ == Purpose::ReLogin) ui_->Button2->setText("取消");
  controller_ = std::make_unique<LoginController>(purpose_ == Purpose::StartUp);
  controller_->setRequestRunner([this](const std::function<void()>& request) { return call_.run(request); });
  const LoginWindowSettings& loaded = controller_->load();
  {
    const QSignalBlocker blockUsers(ui_->combousername);
    const QSignalBlocker blockService(ui_->comservice);
    ui_->combousername->clear();
    ui_->combousername->addItems(toQt(loaded.users));
    ui_->combousername->setCurrentIndex(-1);
    ui_->combousername->setEditText({});
    ui_->comservice->clear();
    ui_->comservice->addItems(toQt(loaded.addresses));
    ui_->comservice->setCurrentIndex(loaded.addresses.empty() ? -1 : 0);
  }
  ui_->flatcheckproxy->setChecked(loaded.proxy.isProxy);
  ui_->editproxyservice->setText(q(loaded.proxy.proxyAddress));
  ui_->editproxyport->setText(q(loaded.proxy.proxyPort));
  ui_->editproxyname->setText(q(loaded.proxy.proxyName));
  ui_->editproxypass->setText(q(loaded.proxy.proxyPass));
  // Selecting the first remembered account runs the account change.
  if (!loaded.users.empty()) ui_->combousername->setCurrentIndex(0);
  // The first keys typed replace the remembered account.
  ui_->combousername->lineEdit()->selectAll();
}

void TFormLogin::combousernameChange() {
  const QString account = ui_->combousername->currentText();
  const bool sameAccount = account.compare(passwordAccount_, Qt::CaseInsensitive) == 0;
  const auto settings = controller_->accountChanged(account.toStdString());
  if (!settings) {
    // Typing in the account field leaves the operator's password alone; only
    // a password recalled for a listed account never goes with another name.
    if (passwordRecalled_ && !sameAccount) {
      ui_->editpass->clear();
      passwordRecalled_ = false;
    }
    return;
  }
  ui_->FlatCkauto->setChecked(settings->isAutoLogin);
  if (sameAccount) return;
  // Another listed account: its remembered password, or none.
  const std::string recalled = settings->isAutoLogin ? settings->password.value_or(std::string()) : "";
  ui_->editpass->setText(q(recalled));
  passwordAccount_ = account;
  passwordRecalled_ = !recalled.empty();
}

ProxySettings TFormLogin::proxyFromEdits() const {
  ProxySettings proxy;
  proxy.isProxy = ui_->flatcheckproxy->isChecked();
  proxy.proxyAddress = ui_->editproxyservice->text().toStdString();
  proxy.proxyPort = ui_->editproxyport->text().toStdString();
  proxy.proxyName = ui_->editproxyname->text().toStdString();
  proxy.proxyPass = ui_->editproxypass->text().toStdString();
  return proxy;
}

void TFormLogin::Button1Click() {
  // A message box of one attempt must not start another one underneath it.
  if (busy_) return;
  busy_ = true;
  LoginInput input;
  input.account = ui_->combousername->currentText().toStdString();
  input.password = ui_->editpass->text().toStdString();
  input.remember = ui_->FlatCkauto->isChecked();
  input.proxy = proxyFromEdits();
  ui_->Button1->setEnabled(false);
  const bool accepted = controller_->login(input);
  ui_->Button1->setEnabled(true);
  busy_ = false;
  if (!accepted || leaving_) return;
  const QString account = ui_->combousername->currentText();
  {
    const QSignalBlocker block(ui_->combousername);
    ui_->combousername->clear();
    ui_->combousername->addItems(toQt(controller_->users()));
    ui_->combousername->setEditText(account);
  }
  accept();
}

void TFormLogin::Button2Click() {
  // Leaving while the service is asked ends the request; the attempt then
  // changes nothing.
  if (call_.running()) {
    leaving_ = true;
    call_.cancel();
  }
  QDialog::reject();
}

void TFormLogin::reject() { Button2Click(); }

void TFormLogin::Button3Click() {
  controller_->clearHistory();
  const QSignalBlocker block(ui_->combousername);
  ui_->combousername->clear();
  ui_->combousername->setEditText({});
}

void TFormLogin::Button4Click() {
  const std::string address = ui_->comservice->currentText().toStdString();
  controller_->save(address, proxyFromEdits());
  const QSignalBlocker block(ui_->comservice);
  ui_->comservice->clear();
  ui_->comservice->addItems(toQt(controller_->addresses()));
  ui_->comservice->setCurrentText(q(address));
}

void TFormLogin::FlatCheckBox2Click() {
  ui_->Panel1->setVisible(ui_->FlatCheckBox2->isChecked());
  adjustSize();
}

void TFormLogin::StaticText1Click() { prompts().information(ContactMessage); }

bool TFormLogin::eventFilter(QObject* watched, QEvent* event) {
  QLineEdit* account = ui_->combousername->lineEdit();
  if (watched == ui_->combousername && event->type() == QEvent::FocusIn) {
    // The completer's list giving the focus back, or the window coming back
    // to the front, is no focus from another control: the text stays as it is.
    switch (static_cast<QFocusEvent*>(event)->reason()) {
      case Qt::TabFocusReason:
      case Qt::BacktabFocusReason:
      case Qt::ShortcutFocusReason:
        account->selectAll();
        break;
      case Qt::MouseFocusReason:
        // The press that gave the focus places the caret; the release selects.
        selectOnRelease_ = true;
        break;
      default:
        break;
    }
  } else if (watched == ui_->combousername && event->type() == QEvent::FocusOut) {
    selectOnRelease_ = false;
  } else if (watched == account && event->type() == QEvent::MouseButtonRelease && selectOnRelease_) {
    selectOnRelease_ = false;
    // A drag that selected part of the text keeps that part.
    if (!account->hasSelectedText()) account->selectAll();
  }
  return QDialog::eventFilter(watched, event);
}

void TFormLogin::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    Button1Click();
    return;
  }
  // Escape while the service is asked gives up that attempt only: the
  // operator stays at the window to correct the account or the address.
  // With nothing under way it leaves, as Button2 does.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && call_.running()) {
    event->accept();
    call_.cancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace velqa
