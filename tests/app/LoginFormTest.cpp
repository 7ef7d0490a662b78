/*
 * Drives the login dialog TFormLogin through its widgets and checks what each attempt leaves
 * behind: requests seen by service_, messages recorded by prompt_, passwords held by keyring_,
 * login.ini, the global settings and connection, and the per-account database copied from
 * DataBase/smsdata.mdb. Most tests first set how service_ answers (accept, refuse, stall, trickle,
 * endless). They then build a form and log in through typeAndLogin, loginAs or button clicks, so
 * the answer is fixed before the request goes out. The last two tests call LoginPage directly on
 * reply lines, with no window.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "LoginTestSupport.h"
#include "data/LoginRules.h"
#include "data/MyADO.h"
#include "gateway/HttpClient.h"
#include "gateway/LoginPage.h"
#include "gateway/TransferPace.h"
#include "platform/Cp936.h"

namespace velqa::test {
namespace {

namespace fs = std::filesystem;

using LoginFormTest = LoginFixture;

TEST_F(LoginFormTest, EmptySettingsFileShowsDefaults) {
  // With no login.ini the form falls back to its built-in defaults. Merely building the form
  // already sets the global service address, as the checks below show.
  fs::remove(appPath() + "login.ini");
  TFormLogin form;
  auto view = LoginUi(form);
  EXPECT_EQ(form.windowTitle(), "系统登录");
  EXPECT_EQ(view.combousername->count(), 0);
  EXPECT_EQ(view.comservice->currentText().toStdString(), kDefaultServiceAddress);
  EXPECT_EQ(GServiceAddress(), kDefaultServiceAddress);
  EXPECT_FALSE(view.flatcheckproxy->isChecked());
  EXPECT_FALSE(view.FlatCkauto->isChecked());
  EXPECT_TRUE(view.editpass->text().isEmpty());
  // The form is never shown, so isVisibleTo(&form) tests the panel's own visibility relative to
  // the form. Each click on FlatCheckBox2 toggles Panel1.
  EXPECT_FALSE(view.Panel1->isVisibleTo(&form));
  EXPECT_EQ(view.editpass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(view.editproxypass->echoMode(), QLineEdit::Password);
  view.FlatCheckBox2->click();
  EXPECT_TRUE(view.Panel1->isVisibleTo(&form));
  view.FlatCheckBox2->click();
  EXPECT_FALSE(view.Panel1->isVisibleTo(&form));
}

TEST_F(LoginFormTest, FirstLoginMakesTheDatabaseFromTheTemplateAndSwitches) {
  // The non-empty 主叫号码 item turns the 短信回复 setting to 开通, and 最大短信长度=65 becomes 短信长度 65. The later
  // tests with an empty 主叫号码 show the other case.
  accept({"主叫号码=10657", "最大短信长度=65"});
  TFormLogin form;
  typeAndLogin(form, "alice", "secret");
  // Streaming the last prompt puts the form's own reason for a refusal into the failure output.
  ASSERT_EQ(form.result(), QDialog::Accepted) << prompt_->lastMessage();

  const auto requests = service_.requests("default.aspx");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fields.value("account"), "alice");
  EXPECT_EQ(requests[0].fields.value("password"), "secret");

  // The database is named after the account and exists once the service has accepted.
  EXPECT_TRUE(fs::exists(databasePath("alice")));
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
  EXPECT_EQ(GMyADO().ConnectionString(), databasePath("alice"));
  EXPECT_TRUE(GMyADO().IsOpen());
  EXPECT_EQ(GSetting("LoginName"), "alice");
  EXPECT_EQ(GSetting("LoginPass"), "secret");
  EXPECT_EQ(GSetting("短信回复"), "开通");
  EXPECT_EQ(GSetting("短信长度"), "65");
  EXPECT_EQ(ini().readString("账号列表", "users"), "alice");
  // Without the remember flag, IsAutoLogin is written as 否 and nothing reaches the keyring.
  EXPECT_EQ(ini().readString("alice", "IsAutoLogin"), "否");
  EXPECT_EQ(keyring_->size(), 0u);
}

TEST_F(LoginFormTest, ExistingDatabaseIsNeverOverwritten) {
  // The account's file exists before its first login. The marker table shows that the login opens
  // the file as it is instead of copying the template over it.
  fs::copy_file(appPath() + "DataBase/smsdata.mdb", databasePath("alice"));
  {
    // The block closes this connection before the login opens the same file.
    TMyADO db(databasePath("alice"));
    ASSERT_TRUE(db.ExecSQL("create table keepme (x text)"));
  }
  loginAs("alice");
  StringList tables;
  TMyADO(databasePath("alice")).GetTableNames(tables);
  EXPECT_GE(tables.indexOf("keepme"), 0);
}

TEST_F(LoginFormTest, AccountInAnotherLetterCaseIsTheListedAccount) {
  // The second spelling matches the listed account without regard to case. The list keeps "Alice",
  // the connection stays on Alice's file, and no second database is made.
  loginAs("Alice");
  loginAs("ALICE");
  EXPECT_EQ(ini().readString("账号列表", "users"), "Alice");
  EXPECT_EQ(GConnectionString(), databasePath("Alice"));
  EXPECT_FALSE(fs::exists(databasePath("ALICE")));
}

TEST_F(LoginFormTest, RefusedLoginShowsTheServiceTextAndSwitchesNothing) {
  loginAs("alice", "pw1");
  // Snapshot of every global setting after a good login; the refused attempt must leave it
  // unchanged.
  const StringList before = GSettings();
  refuse("密码错误");
  // Under ReLogin a session for alice is already open; the checks below show that a refusal leaves
  // it exactly as it was.
  TFormLogin form(TFormLogin::Purpose::ReLogin);
  typeAndLogin(form, "bob", "wrong");
  EXPECT_EQ(prompt_->lastMessage(), "登陆失败：密码错误");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(GSettings(), before);
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
  EXPECT_EQ(GMyADO().ConnectionString(), databasePath("alice"));
  EXPECT_EQ(ini().readString("账号列表", "users"), "alice");
  // The third argument is what readString returns for a missing key, so "absent" proves nothing
  // was written under [bob].
  EXPECT_EQ(ini().readString("bob", "IsAutoLogin", "absent"), "absent");

  // The operator may retry in the same window.
  accept();
  // The refusal left the form usable. This second attempt is the one that switches the settings
  // and the connection to bob.
  typeAndLogin(form, "bob", "right");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GSetting("LoginName"), "bob");
  EXPECT_EQ(GConnectionString(), databasePath("bob"));
}

TEST_F(LoginFormTest, TransportFailureIsALoginFailure) {
  // Written before the form is built, because the form reads the service address at construction.
  ini().writeString("ServiceAddress", "address", FakeService::refusedAddress());
  TFormLogin form;
  typeAndLogin(form, "alice", "pw");
  EXPECT_NE(form.result(), QDialog::Accepted);
  // rfind at position 0 is a starts-with test: whatever transport text follows the prefix is
  // accepted.
  EXPECT_EQ(prompt_->lastMessage().rfind("登陆失败：", 0), 0u) << prompt_->lastMessage();
  EXPECT_NE(GSetting("LoginName"), "alice");
}

// A login reply that trickles a byte at a time, each after a silence of two
// thirds of the pace's window, is ended, and the box says why.
TEST_F(LoginFormTest, ALoginReplyThatTricklesIsEndedAndTheBoxSaysWhy) {
  const HttpClient::Timeouts saved = HttpClient::timeouts();
  // setTimeouts is static and process-wide. The values are restored right after the login, before
  // any check could end the test, so later tests see the old ones.
  HttpClient::setTimeouts({.connect = std::chrono::milliseconds(5000),
                           .idleRead = std::chrono::seconds(60),
                           .leastBytes = 1024,
                           .paceWindow = std::chrono::milliseconds(1000)});
  // With 667 ms between bytes, each silence stays far below the 60 s idle timeout. Yet only one or
  // two bytes arrive per 1000 ms window, far under the 1024 the pace asks, so only the pace check
  // can end the reply.
  service_.trickle("default.aspx", std::chrono::milliseconds(667));
  TFormLogin form;
  typeAndLogin(form, "alice", "pw");
  HttpClient::setTimeouts(saved);
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(prompt_->lastMessage(),
            std::string("登陆失败：") + TransferPace::TooSlowMessage(1024, std::chrono::milliseconds(1000)));
  EXPECT_NE(GSetting("LoginName"), "alice");
}

TEST_F(LoginFormTest, TheServiceIsAskedOffTheWindowThreadAndLeavingEndsTheRequest) {
  loginAs("alice");
  const StringList before = GSettings();
  // ticks counts timer firings. A nonzero count shows the window's event loop kept running while
  // the request was under way.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start(1);

  // A reply that never ends stops at the cap; the window handled its events meanwhile.
  service_.endless("default.aspx");
  TFormLogin form(TFormLogin::Purpose::ReLogin);
  typeAndLogin(form, "bob", "pw");
  EXPECT_NE(form.result(), QDialog::Accepted);
  // The endless reply is cut at HttpClient's size cap and reported with the usual failure prefix.
  EXPECT_EQ(prompt_->lastMessage(), std::string("登陆失败：") + HttpClient::ReplyTooLargeMessage);
  EXPECT_GT(ticks, 0);

  // A reply that never comes: 取消 ends the request and the attempt changes nothing.
  service_.stall("default.aspx");
  // Clearing the record makes the leave timer wait for this attempt's request, not the earlier
  // one.
  service_.clearRequests();
  prompt_->clear();
  ticks = 0;
  QTimer leave;
  QObject::connect(&leave, &QTimer::timeout, [&] {
    // Button2 is clicked only once the request is in flight, so cancelling is tested in the middle
    // of a request rather than before it starts.
    if (service_.requestCount("default.aspx") > 0) ui(form).Button2->click();
  });
  leave.start(5);
  typeAndLogin(form, "bob", "pw");
  // Rejected with no message at all: a cancel is not reported as a failed login.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(GSettings(), before);
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
  // Lets the stalled request finish, so service_ does not keep holding it after the test.
  service_.release();
}

// The list is one value far longer than a profile read once returned, and
// it holds a zero byte and a byte that is no code page 936.
TEST_F(LoginFormTest, TenThousandAccountsAndForeignBytesInTheListSurviveALogin) {
  StringList first, second;
  for (int i = 0; i < 5000; ++i) {
    first.add("用户" + std::to_string(i));
    second.add("用户" + std::to_string(5000 + i));
  }
  // Laid out, the value is 5000 names, then the entry \xFFx, then a zero byte joined to the front
  // of 用户5000, then 4999 more names. That is 10001 raw entries, written in code page 936 with CRLF
  // line ends.
  const std::string users = cp936::fromUtf8(first.commaText()) + ",\xFFx," + std::string(1, '\0') +
                            cp936::fromUtf8(second.commaText());
  std::ofstream(appPath() + "login.ini", std::ios::binary)
      << "[ServiceAddress]\r\naddress=" << service_.baseAddress() << "\r\n"
      << cp936::fromUtf8("[账号列表]\r\nusers=") << users << "\r\n";

  accept();
  TFormLogin form;
  // The form lists 10000 names, one fewer than the raw entries. The last is 用户9999, which lies
  // beyond the zero byte, so the value was read past it.
  ASSERT_EQ(ui(form).combousername->count(), 10000);
  EXPECT_EQ(ui(form).combousername->itemText(9999).toStdString(), "用户9999");
  typeAndLogin(form, "新用户", "pw");
  ASSERT_EQ(form.result(), QDialog::Accepted) << prompt_->lastMessage();

  StringList saved;
  // Saving writes back the 10000 listed names and appends the new account, 10001 entries in all.
  saved.setCommaText(ini().readString("账号列表", "users"));
  ASSERT_EQ(saved.count(), 10001u);
  EXPECT_EQ(saved[0], "用户0");
  EXPECT_EQ(saved[9999], "用户9999");
  EXPECT_EQ(saved[10000], "新用户");
}

TEST_F(LoginFormTest, EmptyAccountOrPasswordIsRefusedBeforeAnything) {
  TFormLogin form;
  // Either empty field stops the attempt with the same message, before any request is sent or any
  // database file is made.
  typeAndLogin(form, "alice", "");
  EXPECT_EQ(prompt_->lastMessage(), "用户名或密码不能为空!");
  typeAndLogin(form, "", "pw");
  EXPECT_EQ(prompt_->lastMessage(), "用户名或密码不能为空!");
  EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
  EXPECT_FALSE(fs::exists(databasePath("alice")));
}

TEST_F(LoginFormTest, MissingTemplateStopsTheLoginWithTheReason) {
  // Without the template the attempt ends with an 错误信息： message and no request, so the template is
  // checked before the service is asked.
  fs::remove(appPath() + "DataBase/smsdata.mdb");
  TFormLogin form;
  typeAndLogin(form, "alice", "pw");
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_EQ(prompt_->lastMessage().rfind("错误信息：", 0), 0u) << prompt_->lastMessage();
  EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
  EXPECT_NE(GSetting("LoginName"), "alice");
}

TEST_F(LoginFormTest, AccountNamesThatLeaveTheFolderOrBreakTheSettingsFileAreRefused) {
  for (const char* name :
       {"../evil", "a/b", "a\\b", "..", "a..b", "x]y", "tab\tname", "line\nbreak", " lead", "emoji😀"}) {
    SCOPED_TRACE(name);
    prompt_->clear();
    TFormLogin form;
    typeAndLogin(form, name, "pw");
    EXPECT_EQ(prompt_->lastMessage(), LoginRules::BadAccountNameMessage);
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
  // Nothing named after the escaping name appears in the application folder.
  EXPECT_FALSE(fs::exists(appPath() + "evil.mdb"));
  // An inner space, a single dot and a comma are allowed, unlike the double dot and the leading
  // space refused above.
  EXPECT_TRUE(LoginRules::IsValidAccountName("张三 001"));
  EXPECT_TRUE(LoginRules::IsValidAccountName("a.b,c"));
}

// The database file is named after the account: a name longer than a file
// name may be is told as too long, before a file is made or the service asked.
TEST_F(LoginFormTest, AnAccountTooLongForItsFileNameIsToldSo) {
  // Repeats piece n times to build long names.
  const auto times = [](const std::string& piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
  };
  // Lengths count UTF-8 bytes. 243 'a' plus the 12 bytes of ".mdb-journal" make 255, a common
  // file-name limit, while 244 make 256. 账 takes 3 bytes, so 81 of them are 243 bytes and 82 are
  // 246.
  const std::pair<std::string, bool> cases[] = {
      // The longest file beside the database is "<account>.mdb-journal".
      {times("a", 243), true},  {times("a", 244), false},
      {times("q", 300), false}, {times("账", 81), true},  // 243 bytes
      {times("账", 82), false},
  };
  accept();
  for (const auto& [name, accepted] : cases) {
    SCOPED_TRACE(name.size());
    prompt_->clear();
    service_.clearRequests();
    TFormLogin form;
    typeAndLogin(form, name, "pw");
    EXPECT_EQ(form.result() == QDialog::Accepted, accepted) << prompt_->lastMessage();
    // An accepted name reaches the service exactly once; a refused one never does.
    EXPECT_EQ(service_.requestCount("default.aspx"), accepted ? 1u : 0u);
    if (!accepted) {
      // The too-long message is the only one shown, so no other rule fired first.
      EXPECT_EQ(prompt_->messages(), std::vector<std::string>{LoginRules::TooLongAccountMessage});
    }
  }
}

TEST_F(LoginFormTest, RememberMeOnAndOff) {
  // With remember-me ticked, IsAutoLogin becomes 是 and the password goes to keyring_, not into
  // login.ini.
  loginAs("alice", "secret", true);
  EXPECT_EQ(ini().readString("alice", "IsAutoLogin"), "是");
  EXPECT_EQ(ini().readString("alice", "Password", "none"), "none");  // the keyring holds it
  {
    TFormLogin form;
    // A new form preselects the remembered account and fills in its password from the keyring.
    EXPECT_EQ(ui(form).combousername->currentText(), "alice");
    EXPECT_TRUE(ui(form).FlatCkauto->isChecked());
    EXPECT_EQ(ui(form).editpass->text(), "secret");
    // Set before the click, so the request that click sends finds an accepting service.
    accept();
    ui(form).FlatCkauto->setChecked(false);
    ui(form).Button1->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(ini().readString("alice", "IsAutoLogin"), "否");
  // Because IsAutoLogin is now 否, the next form leaves the password empty even though the keyring
  // entry remains.
  EXPECT_EQ(keyring_->size(), 1u);  // an unticked box leaves the old one in place
  TFormLogin form;
  EXPECT_FALSE(ui(form).FlatCkauto->isChecked());
  EXPECT_TRUE(ui(form).editpass->text().isEmpty());
}

TEST_F(LoginFormTest, WithoutKeyringTheLoginGoesOnAndTheOperatorIsToldOnce) {
  // With no keyring the login still succeeds. The message appears once even with remember-me
  // ticked, and the password is not written to login.ini instead.
  keyring_->setAvailable(false);
  accept();
  TFormLogin form;
  typeAndLogin(form, "alice", "secret", true);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const auto shown = prompt_->messages();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), kKeyringUnavailableMessage), 1);
  EXPECT_EQ(ini().readString("alice", "Password", "none"), "none");
  EXPECT_EQ(GSetting("LoginName"), "alice");
}

// What the missing keyring's message says holds: the passwords of an older
// version, a second section of the account's name included, are in neither
// the file nor the window.
TEST_F(LoginFormTest, WithoutKeyringNoCopyOfAnOldPasswordStaysWhatTheMessageSays) {
  keyring_->setAvailable(false);
  const std::string path = appPath() + "login.ini";
  // Appending keeps what the file already holds and adds Password keys under both [alice] and
  // [ALICE], encoded in code page 936.
  std::ofstream(path, std::ios::binary | std::ios::app) << cp936::fromUtf8(
      "[账号列表]\r\nusers=alice\r\n[alice]\r\nIsAutoLogin=是\r\nPassword=old1\r\n"
      "[ALICE]\r\nPassword=old2\r\n");
  // Only the form is built, with no login. By the end of construction the old passwords are gone
  // from the file, and the keyring message is the only one shown.
  TFormLogin form;
  const auto shown = prompt_->messages();
  EXPECT_EQ(shown, std::vector<std::string>{kKeyringUnavailableMessage});
  EXPECT_EQ(ui(form).combousername->currentText(), "alice");
  EXPECT_TRUE(ui(form).editpass->text().isEmpty());
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // One search for "old" over the whole file covers both sections.
  EXPECT_EQ(text.find("old"), std::string::npos) << text;
}

// A folder or a pipe where login.ini belongs: the window opens at once with
// the defaults and tells what is wrong once; nothing replaces what is there.
TEST_F(LoginFormTest, ASettingsPathThatIsNoFileIsToldOnceAndTheDefaultsServe) {
  const std::string path = appPath() + "login.ini";
  // Each case makes the non-file object, names the IniFile::Found kind its message must report,
  // and gives the file type that must still be at the path afterwards.
  struct Case {
    const char* what;
    std::function<void()> make;
    IniFile::Found found;
    fs::file_type type;
  } const cases[] = {
      {"folder", [&] { fs::create_directory(path); }, IniFile::Found::Directory, fs::file_type::directory},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, IniFile::Found::Pipe,
       fs::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, so each case starts with nothing at the path.
    fs::remove(path);
    c.make();
    prompt_->clear();
    {
      // A FIFO with no writer blocks a plain open for reading, so reaching the next line shows the
      // form did not open it that way.
      TFormLogin form;
      EXPECT_EQ(prompt_->messages(), std::vector<std::string>{LoginSettings::NotAFileMessage(path, c.found)});
      EXPECT_EQ(ui(form).comservice->currentText().toStdString(), kDefaultServiceAddress);
      EXPECT_EQ(ui(form).combousername->count(), 0);
      // Account changes read the defaults without telling it again; 保存
      // says the file cannot be written.
      ui(form).combousername->setEditText("alice");
      // Changing the account rereads the settings but adds no second message.
      EXPECT_EQ(prompt_->messages().size(), 1u);
      ui(form).Button4->click();
      // 保存 (Button4) reports the failed write, including the path.
      EXPECT_EQ(prompt_->lastMessage(), "Unable to write to " + path);
    }
    // symlink_status does not follow links, so this checks that the folder or FIFO itself is still
    // there and was not replaced by a file.
    EXPECT_EQ(fs::symlink_status(path).type(), c.type);
  }
  EXPECT_NE(LoginSettings::NotAFileMessage(path, IniFile::Found::Pipe).find(path), std::string::npos);
}

TEST_F(LoginFormTest, PasswordIsReplacedOnlyWhenAnotherListedAccountIsChosen) {
  // alice is remembered with her password; bob logs in without remember-me.
  loginAs("alice", "secret", true);
  loginAs("bob", "bobpw");
  TFormLogin form;  // alice first, her password recalled
  ASSERT_EQ(ui(form).editpass->text(), "secret");
  ui(form).combousername->setCurrentText("bob");  // nothing remembered for bob
  EXPECT_TRUE(ui(form).editpass->text().isEmpty());

  // Typing in the account field, key by key, leaves a typed password alone.
  QTest::keyClicks(ui(form).editpass, "typed");
  // The account text is replaced key by key, which leaves the password the operator typed in
  // place.
  ui(form).combousername->lineEdit()->selectAll();
  QTest::keyClicks(ui(form).combousername->lineEdit(), "carol");
  EXPECT_EQ(ui(form).combousername->currentText(), "carol");
  EXPECT_EQ(ui(form).editpass->text(), "typed");

  // ALICE matches alice without regard to case, so her remembered password is filled in. Moving on
  // to alicia clears it again, whereas the typed password survived carol: only a recalled password
  // is cleared.
  ui(form).combousername->setEditText("ALICE");
  EXPECT_EQ(ui(form).editpass->text(), "secret");
  // alice's recalled password never goes with another name.
  ui(form).combousername->setEditText("alicia");
  EXPECT_TRUE(ui(form).editpass->text().isEmpty());
}

// A typed name that begins a remembered one is the account typed: the
// remembered one is offered and taken only when picked.
TEST_F(LoginFormTest, ATypedPrefixOfARememberedAccountLogsInAsTyped) {
  loginAs("qa01qa01", "secret", true);
  TFormLogin form;
  // The completer popup appears only over a shown, active window, hence show and setActiveWindow.
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_EQ(ui(form).editpass->text(), "secret");
  QLineEdit* account = ui(form).combousername->lineEdit();
  account->setFocus();
  account->selectAll();
  // Typing qa01 over the selected name makes the completer offer qa01qa01 without taking it.
  QTest::keyClicks(account, "qa01");
  QCompleter* completer = ui(form).combousername->completer();
  EXPECT_TRUE(completer->popup()->isVisible());
  EXPECT_EQ(completer->currentCompletion(), "qa01qa01");
  // Tab keeps the typed prefix as the account and clears the password that had been recalled for
  // qa01qa01.
  QTest::keyClick(account, Qt::Key_Tab);
  EXPECT_EQ(ui(form).combousername->currentText(), "qa01");
  EXPECT_TRUE(ui(form).editpass->text().isEmpty());

  QTest::keyClicks(ui(form).editpass, "typed");
  accept();
  ui(form).Button1->click();
  ASSERT_EQ(form.result(), QDialog::Accepted) << prompt_->lastMessage();
  // back() is this click's request; the earlier loginAs request comes before it.
  const auto request = service_.requests("default.aspx").back();
  EXPECT_EQ(request.fields.value("account"), "qa01");
  EXPECT_EQ(request.fields.value("password"), "typed");
}

// Where the platform sends a person's keys: to an open popup (the
// completer's list) before the window's focused control.
QWidget* keyTarget(TFormLogin& form) {
  // The popup's focused child takes the keys if it has one, otherwise the popup itself; with no
  // popup open, the form's focused control does.
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup->focusWidget() ? popup->focusWidget() : popup;
  return form.focusWidget();
}
void typeAsAPerson(TFormLogin& form, const QString& text) {
  // keyTarget is asked again for each character because the completer popup may open after the
  // first key. toLatin1 limits this to Latin-1 text, and the tests pass only ASCII.
  for (const QChar c : text) QTest::keyClick(keyTarget(form), c.toLatin1());
}
void pressAsAPerson(TFormLogin& form, Qt::Key key) { QTest::keyClick(keyTarget(form), key); }

// The window opens on the remembered account; an operator who types another
// name, whether the box has the focus from the start or takes it by Tab or a
// click, logs in with the name typed, never with it added to the remembered one.
TEST_F(LoginFormTest, TypingIntoTheAccountBoxReplacesTheRememberedAccount) {
  loginAs("qa01qa01", "secret", true);
  // Three ways the account box can hold the focus: it has it from opening, it gets it by a mouse
  // click, or by Backtab from the password field.
  enum class Reach { Opening, Click, Backtab };
  for (const Reach reach : {Reach::Opening, Reach::Click, Reach::Backtab}) {
    SCOPED_TRACE(static_cast<int>(reach));
    service_.clearRequests();
    TFormLogin form;
    form.show();
    QApplication::setActiveWindow(&form);
    // Waiting for activation makes focus and popups behave as in a real window before any key is
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QComboBox* box = ui(form).combousername;
    ASSERT_EQ(box->currentText(), "qa01qa01");
    // On opening, the box has the focus and shows the remembered name.
    ASSERT_EQ(form.focusWidget(), box);
    if (reach != Reach::Opening) {
      // Moving the focus away first makes the return to the box a real change of focus.
      QTest::mouseClick(ui(form).editpass, Qt::LeftButton);
      ASSERT_EQ(form.focusWidget(), ui(form).editpass);
      // The click lands five pixels from the left edge of the typing field, at half its height.
      if (reach == Reach::Click)
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton, {}, QPoint(5, box->lineEdit()->height() / 2));
      else
        pressAsAPerson(form, Qt::Key_Backtab);
      ASSERT_EQ(form.focusWidget(), box);
    }
    // Keys go to the completer popup while it is open, as they would for a person typing.
    typeAsAPerson(form, "qa01");
    pressAsAPerson(form, Qt::Key_Tab);
    ASSERT_EQ(form.focusWidget(), ui(form).editpass);
    typeAsAPerson(form, "typed");
    accept();
    // Return in the password field logs in. Exactly one request, with account qa01, shows that
    // every way of reaching the box sent the typed name alone.
    pressAsAPerson(form, Qt::Key_Return);
    ASSERT_EQ(form.result(), QDialog::Accepted) << prompt_->lastMessage();
    const auto requests = service_.requests("default.aspx");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields.value("account"), "qa01");
    EXPECT_EQ(requests[0].fields.value("password"), "typed");
  }
}

// A click inside the box that already has the focus places the caret, as
// in any edit: the operator is correcting the name, not replacing it.
TEST_F(LoginFormTest, AClickInTheFocusedAccountBoxPlacesTheCaret) {
  loginAs("qa01qa01", "secret", true);
  TFormLogin form;
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QLineEdit* account = ui(form).combousername->lineEdit();
  // On opening, the remembered name is fully selected, so typing would replace it.
  ASSERT_EQ(account->selectedText(), "qa01qa01");
  // The click is two pixels from the right edge. The selection is dropped and the caret moves to
  // the end, so the x is appended.
  QTest::mouseClick(account, Qt::LeftButton, {}, QPoint(account->width() - 2, account->height() / 2));
  EXPECT_FALSE(account->hasSelectedText());
  typeAsAPerson(form, "x");
  EXPECT_EQ(ui(form).combousername->currentText(), "qa01qa01x");
}

// Picking the offered account takes it with its remembered password.
TEST_F(LoginFormTest, PickingTheOfferedAccountTakesItWithItsPassword) {
  loginAs("qa01qa01", "secret", true);
  loginAs("bob", "bobpw");
  TFormLogin form;
  form.show();
  QApplication::setActiveWindow(&form);
  // Starting from bob means qa01qa01's password can only come from picking it in the popup.
  ui(form).combousername->setEditText("bob");
  QLineEdit* account = ui(form).combousername->lineEdit();
  account->setFocus();
  account->selectAll();
  QTest::keyClicks(account, "qa");
  QAbstractItemView* popup = ui(form).combousername->completer()->popup();
  ASSERT_TRUE(popup->isVisible());
  // Down selects the one offered entry, and Return in the popup takes it.
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(ui(form).combousername->currentText(), "qa01qa01");
  EXPECT_EQ(ui(form).editpass->text(), "secret");
  // Choosing is not logging in.
  EXPECT_EQ(service_.requestCount("default.aspx"), 2u);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(LoginFormTest, PasswordTypedFirstSurvivesTypingTheAccount) {
  TFormLogin form;
  // The password is typed first; typing the account afterwards must not clear it.
  QTest::keyClicks(ui(form).editpass, "pw");
  QTest::keyClicks(ui(form).combousername->lineEdit(), "newuser");
  EXPECT_EQ(ui(form).editpass->text(), "pw");
  accept();
  ui(form).Button1->click();
  ASSERT_EQ(form.result(), QDialog::Accepted) << prompt_->lastMessage();
  EXPECT_EQ(service_.requests("default.aspx")[0].fields.value("password"), "pw");
}

// The template's own name would make the account's database the template,
// which is never opened: the send would keep no records.
TEST_F(LoginFormTest, AnAccountNamedLikeTheTemplateIsRefused) {
  // The template's size before the attempts. An unchanged size afterwards shows that no login
  // wrote into it.
  const auto before = fs::file_size(appPath() + "DataBase/smsdata.mdb");
  // Every case variant is refused. The checks at the end show that the match ignores case but
  // covers only the whole name.
  for (const char* name : {"smsdata", "SMSDATA", "SmsData"}) {
    SCOPED_TRACE(name);
    prompt_->clear();
    accept();
    TFormLogin form;
    typeAndLogin(form, name, "pw");
    EXPECT_EQ(prompt_->lastMessage(), LoginRules::TemplateAccountMessage);
    EXPECT_NE(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
  EXPECT_EQ(ini().readString("账号列表", "users"), "");
  EXPECT_EQ(fs::file_size(appPath() + "DataBase/smsdata.mdb"), before);
  EXPECT_TRUE(LoginRules::IsTemplateAccount("smsDATA"));
  EXPECT_FALSE(LoginRules::IsTemplateAccount("smsdata2"));
  EXPECT_FALSE(LoginRules::IsTemplateAccount("smsdata.mdb"));
}

TEST_F(LoginFormTest, EachLoginSetsTheReplySwitchFromItsOwnReply) {
  accept({"主叫号码=10657"});
  {
    TFormLogin form;
    typeAndLogin(form, "alice", "pw");
    ASSERT_EQ(form.result(), QDialog::Accepted);
  }
  // 短信回复 comes from the first reply. The second reply's empty 主叫号码 resets it to "", so nothing
  // carries over from the previous login.
  EXPECT_EQ(GSetting("短信回复"), "开通");
  accept({"主叫号码="});
  {
    TFormLogin form(TFormLogin::Purpose::ReLogin);
    typeAndLogin(form, "bob", "pw");
    ASSERT_EQ(form.result(), QDialog::Accepted);
  }
  EXPECT_EQ(GSetting("短信回复"), "");
}

TEST_F(LoginFormTest, ClearHistoryForgetsAccountsAndPasswordsButKeepsOtherKeys) {
  loginAs("alice", "secret", true);
  ini().writeString("alice", "显示属性", "手机号码,姓名");
  {
    TFormLogin form;
    // Button3 empties the account list and the box at once, but leaves the password field as it
    // is.
    ui(form).Button3->click();
    EXPECT_EQ(ui(form).combousername->count(), 0);
    EXPECT_TRUE(ui(form).combousername->currentText().isEmpty());
    EXPECT_EQ(ui(form).editpass->text(), "secret");
  }
  // After the form closes, the list and IsAutoLogin are gone and the keyring is empty. Other keys
  // of the account's section, such as 显示属性, remain.
  EXPECT_EQ(ini().readString("账号列表", "users", "none"), "none");
  EXPECT_EQ(ini().readString("alice", "IsAutoLogin", "none"), "none");
  EXPECT_EQ(ini().readString("alice", "显示属性"), "手机号码,姓名");
  EXPECT_EQ(keyring_->size(), 0u);
  TFormLogin form;
  EXPECT_EQ(ui(form).combousername->count(), 0);
}

TEST_F(LoginFormTest, SaveStoresAddressesAndProxy) {
  TFormLogin form;
  auto view = LoginUi(form);
  // FlatCheckBox2 opens the panel before its fields are filled in.
  view.FlatCheckBox2->click();
  view.comservice->setEditText("http://10.0.0.1/sms/");
  view.flatcheckproxy->setChecked(true);
  view.editproxyservice->setText("proxy.local");
  view.editproxyport->setText("3128");
  view.editproxyname->setText("pu");
  view.editproxypass->setText("pp");
  // Saving changes the global address and proxy settings at once, without any login.
  view.Button4->click();
  EXPECT_EQ(prompt_->lastMessage(), "保存成功!");
  EXPECT_EQ(GServiceAddress(), "http://10.0.0.1/sms/");
  EXPECT_EQ(GSetting("IsProxy"), "是");
  EXPECT_EQ(GSetting("ProxyAddress"), "proxy.local");
  EXPECT_EQ(GSetting("ProxyPort"), "3128");
  EXPECT_EQ(GSetting("ProxyName"), "pu");
  EXPECT_EQ(GSetting("ProxyPass"), "pp");
  // Two entries: the address already listed plus the new one.
  EXPECT_EQ(view.comservice->count(), 2);

  TFormLogin again;
  EXPECT_EQ(ui(again).comservice->count(), 2);
  EXPECT_EQ(ui(again).comservice->itemText(1), "http://10.0.0.1/sms/");
  // Reopening selects item 0, the first listed address, so the saved address is listed but not
  // current.
  EXPECT_EQ(GServiceAddress(), service_.baseAddress());  // the first listed one again
  EXPECT_TRUE(ui(again).flatcheckproxy->isChecked());
  EXPECT_EQ(ui(again).editproxyservice->text(), "proxy.local");
  EXPECT_EQ(ui(again).editproxyport->text(), "3128");
  EXPECT_EQ(ui(again).editproxyname->text(), "pu");
  EXPECT_EQ(ui(again).editproxypass->text(), "pp");
}

TEST_F(LoginFormTest, EnterLogsInOnPressNeverOnTheReleaseOfADismissedBox) {
  accept();
  TFormLogin form;
  ui(form).combousername->setEditText("alice");
  ui(form).editpass->setText("pw");
  // A Return release with no press before it, as a dismissed message box can leave behind.
  // sendEvent delivers synchronously, so the request count can be checked right away.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(ui(form).editpass, &release);
  EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // A press in the account field logs in directly and accepts the dialog.
  QApplication::sendEvent(ui(form).combousername->lineEdit(), &press);
  EXPECT_EQ(service_.requestCount("default.aspx"), 1u);
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// Escape while the service is asked gives up that attempt and leaves the
// window open for another; with nothing under way it leaves as 退出 does.
TEST_F(LoginFormTest, EscapeCancelsALoginUnderWayAndOtherwiseLeaves) {
  const StringList before = GSettings();
  TFormLogin form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The stalled request stays open until release() is called.
  service_.stall("default.aspx");
  QTimer escape;
  QObject::connect(&escape, &QTimer::timeout, [&] {
    // Waits until the request is in flight, then sends a single Escape and stops, so only the
    // attempt is cancelled and not the window.
    if (service_.requestCount("default.aspx") == 0) return;
    escape.stop();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Escape);
  });
  escape.start(5);
  typeAndLogin(form, "alice", "pw");
  // The window stays open, nothing is shown, the settings are unchanged and Button1 is enabled
  // again for another try.
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
  EXPECT_EQ(GSettings(), before);
  EXPECT_TRUE(ui(form).Button1->isEnabled());
  service_.release();

  // The same window logs in afterwards.
  accept();
  // The fields still hold alice and pw from the cancelled attempt, so a click is enough.
  ui(form).Button1->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GSetting("LoginName"), "alice");

  // Nothing under way: Escape leaves without a login.
  TFormLogin idle;
  idle.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&idle));
  // With nothing under way, Escape closes the window as rejected.
  QTest::keyClick(ui(idle).editpass, Qt::Key_Escape);
  EXPECT_FALSE(idle.isVisible());
  EXPECT_EQ(idle.result(), QDialog::Rejected);
}

// Tab walks the window as it reads: the account, the password, 记住我, then
// the buttons.
TEST_F(LoginFormTest, TabFollowsTheWindowFromAccountToRememberMeToTheButtons) {
  TFormLogin form;
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // The walk starts from the account box.
  ui(form).combousername->setFocus(Qt::OtherFocusReason);
  std::vector<std::string> visited;
  for (int step = 0; step < 6; ++step) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The account box's typing field stands for the box.
    if (focused->parentWidget() == ui(form).combousername) focused = ui(form).combousername;
    visited.push_back(focused->objectName().toStdString());
    // Tab is sent to the widget that really has the focus, the typing field inside the box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"combousername", "editpass", "FlatCkauto", "Button1",
                                               "Button2", "Button3"}));
}

TEST_F(LoginFormTest, ReplyCountZeroAndOutOfRangeLengthLeaveTheDefaults) {
  // 5000 is outside 1 to 1000, so 短信长度 keeps its default of 60; the empty 主叫号码 leaves 短信回复 empty.
  accept({"最大短信长度=5000", "主叫号码="});
  TFormLogin form;
  typeAndLogin(form, "alice", "pw");
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(GSetting("短信长度"), "60");
  EXPECT_EQ(GSetting("短信回复"), "");
}

TEST_F(LoginFormTest, DatabaseSizeWarningAboveTheLimitOnly) {
  // One size exactly at the limit and one a byte above; only the second must warn.
  for (const std::uintmax_t size : {LoginRules::MaxDatabaseFileSize, LoginRules::MaxDatabaseFileSize + 1}) {
    SCOPED_TRACE(size);
    prompt_->clear();
    { std::ofstream(databasePath("big"), std::ios::trunc); }
    fs::resize_file(databasePath("big"), size);
    TFormLogin form;
    typeAndLogin(form, "big", "pw");
    const auto shown = prompt_->messages();
    const bool warned = std::find(shown.begin(), shown.end(), LoginRules::TooLargeMessage) != shown.end();
    EXPECT_EQ(warned, size > LoginRules::MaxDatabaseFileSize);
    // Not an account database: refused before the service is asked.
    EXPECT_EQ(service_.requestCount("default.aspx"), 0u);
  }
}

// One LoginPage::Read case: the reply lines, whether they mean acceptance, the expected failure
// text and the expected items.
struct ReplyCase {
  const char* name;
  StringList reply;
  bool accepted;
  std::string failure;
  StringList items;
};

TEST(LoginPageTest, ReadsTheLoginReply) {
  // The items follow count, not the Item keys present: a missing Item1 becomes "", and count=0
  // ignores Item1. A missing or non-numeric count fails with conversion text that quotes the
  // value. errcode 1 and -2 both give the 登陆失败： prefix followed by codetext. The huge count with
  // three reply lines yields only three items, k=v and two empty ones.
  const ReplyCase cases[] = {
      {"items",
       {"errcode=0", "count=2", "Item1=主叫号码=10657", "Item2=最大短信长度=65"},
       true,
       "",
       {"主叫号码=10657", "最大短信长度=65"}},
      {"count zero", {"errcode=0", "count=0", "Item1=a=b"}, true, "", {}},
      {"missing item", {"errcode=0", "count=2", "Item2=x=1"}, true, "", {"", "x=1"}},
      {"count missing", {"errcode=0", "codetext=ok"}, false, "'' is not a valid integer value", {}},
      {"count not a number", {"errcode=0", "count=2a"}, false, "'2a' is not a valid integer value", {}},
      {"refused", {"errcode=1", "codetext=密码错误"}, false, "登陆失败：密码错误", {}},
      {"transport",
       {"errcode=-2", "codetext=Couldn't connect to server"},
       false,
       "登陆失败：Couldn't connect to server",
       {}},
      {"huge count", {"errcode=0", "count=2000000000", "Item1=k=v"}, true, "", {"k=v", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = LoginPage::Read(c.reply);
    EXPECT_EQ(reply.accepted, c.accepted);
    EXPECT_EQ(reply.failure, c.failure);
    EXPECT_EQ(reply.items, c.items);
  }
}

TEST(LoginPageTest, MessageLengthIsAWholeNumberFromOneToOneThousand) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"65", "65"},           {"1", "1"},           {"1000", "1000"},      {"0", std::nullopt},
      {"1001", std::nullopt}, {"-5", std::nullopt}, {"6.5", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    // MessageLength reads 最大短信长度 from the item line. It returns the text only for whole numbers
    // from 1 to 1000; 0, 1001, a sign, a decimal, letters or empty give nullopt.
    EXPECT_EQ(LoginPage::MessageLength(StringList{std::string("最大短信长度=") + text}), expected);
  }
}

}  // namespace
}  // namespace velqa::test
