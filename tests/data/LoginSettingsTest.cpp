/*
 * Tests LoginSettings against a login.ini in a scratch home directory, with a MemoryPasswordStore
 * installed for each test so secrets can be counted and the keyring can be switched off. SetUp
 * points VELQA_HOME at the scratch directory and resets the application path, so LoginSettings
 * resolves the file there. writeFile and fileText convert between UTF-8 and CP936, so expected
 * file contents, Chinese keys included, can be written in UTF-8. The tests cover defaults,
 * accounts matched without regard to letter case, and passwords moved from the file into the
 * keyring. They also cover a single rewrite for many passwords, behaviour without a keyring,
 * clearing history, proxy settings, the fetch date and a failed write.
 */
#include "data/LoginSettings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/AppPath.h"
#include "platform/Cp936.h"
#include "platform/IniFile.h"
#include "platform/PasswordStore.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace velqa {
namespace {

class LoginSettingsTest : public testing::Test {
 protected:
  // resetAppPath follows setenv so that the new VELQA_HOME takes effect for this test.
  void SetUp() override {
    ::setenv("VELQA_HOME", (home_.string() + "/").c_str(), 1);
    resetAppPath();
    store_ = std::make_shared<MemoryPasswordStore>();
    setPasswordStore(store_);
  }
  // Uninstalling the store keeps this test's store from reaching the next test.
  void TearDown() override { setPasswordStore(nullptr); }

  std::string path() const { return (home_ / "login.ini").string(); }
  void writeFile(const std::string& utf8) {
    // The file is written as CP936 bytes, the encoding the settings are read in, so tests can
    // spell Chinese sections and keys in UTF-8.
    std::ofstream(path(), std::ios::binary) << cp936::fromUtf8(utf8);
  }
  std::string fileText() const {
    std::ifstream in(path(), std::ios::binary);
    // Reads the whole file as bytes and converts it back to UTF-8 for comparison.
    return cp936::toUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
  }

  test::ScratchDir scratch_;
  fs::path home_ = scratch_.path();
  std::shared_ptr<MemoryPasswordStore> store_;
};

// Shorthand for building expected StringList values.
StringList items(std::initializer_list<std::string> list) { return StringList(list); }

TEST_F(LoginSettingsTest, MissingFileGivesEveryDefault) {
  LoginSettings settings;
  EXPECT_EQ(settings.fileName(), path());

  const auto window = settings.readLoginWindow();
  EXPECT_TRUE(window.users.empty());
  EXPECT_EQ(window.addresses, items({kDefaultServiceAddress}));
  EXPECT_FALSE(window.proxy.isProxy);
  EXPECT_EQ(
      window.proxy.proxyAddress + window.proxy.proxyPort + window.proxy.proxyName + window.proxy.proxyPass,
      "");
  EXPECT_EQ(window.keyring, KeyringResult::Ok);

  const auto account = settings.readAccount("user1");
  EXPECT_FALSE(account.isAutoLogin);
  EXPECT_FALSE(account.password.has_value());
  EXPECT_EQ(account.reminders.isAccoutRemaind, "否");
  EXPECT_EQ(account.reminders.daysAccoutRemaind, "100");
  EXPECT_EQ(account.reminders.isBirthdayRemaind, "否");
  EXPECT_EQ(account.reminders.daysBirthdayRemaind, "0");
  // The reminder dialog reads a different birthday-days default (1) than the account read (0) for
  // the same missing key.
  EXPECT_EQ(settings.readReminders("user1", ReminderReader::ReminderDialog).daysBirthdayRemaind, "1");
  EXPECT_TRUE(settings.readShownColumns("user1").empty());
  EXPECT_FALSE(settings.readIsAccountRemaind("user1"));
  EXPECT_EQ(settings.readInitDate("user1"), "2000-01-01");
  EXPECT_FALSE(fs::exists(path()));  // reading never makes the file
}

TEST_F(LoginSettingsTest, AddressKeyPresentButEmptyGivesNoAddress) {
  // An empty address= value is taken as given, yielding no address instead of the default service
  // address.
  writeFile("[ServiceAddress]\r\naddress=\r\n");
  EXPECT_TRUE(LoginSettings().readLoginWindow().addresses.empty());
}

TEST_F(LoginSettingsTest, AccountsRoundTripAndNamesDifferingInCaseShareOneEntry) {
  LoginSettings settings;
  StringList users;
  EXPECT_EQ(settings.saveLoginEntries(users, "li si", true, "pw1"), KeyringResult::Ok);
  EXPECT_EQ(settings.saveLoginEntries(users, "a,b", false, "pw2"), KeyringResult::Ok);
  // Names that differ only in letter case share one entry. The third save, spelled LI SI, adds no
  // user and keeps the first spelling in the list.
  EXPECT_EQ(settings.saveLoginEntries(users, "LI SI", false, "other"), KeyringResult::Ok);
  EXPECT_EQ(users, items({"li si", "a,b"}));
  EXPECT_EQ(settings.readLoginWindow().users, items({"li si", "a,b"}));

  // Unchecked last time: the password stays remembered but is not filled in.
  auto account = settings.readAccount("Li Si");
  EXPECT_FALSE(account.isAutoLogin);
  EXPECT_FALSE(account.password.has_value());

  // Saving under yet another spelling still updates the same account, now with the remember flag
  // set, so the password is filled in.
  settings.saveLoginEntries(users, "Li Si", true, "pw3");
  account = settings.readAccount("li si");
  EXPECT_TRUE(account.isAutoLogin);
  EXPECT_EQ(account.password, "pw3");
  // Remembered but never given: the box is emptied.
  settings.saveLoginEntries(users, "a,b", true, "");
  EXPECT_EQ(settings.readAccount("a,b").password, "");

  // The file must hold neither any password text nor any Password key. The comma in "a,b" forces
  // quoting in the users value.
  const std::string text = fileText();
  EXPECT_EQ(text.find("pw"), std::string::npos) << text;
  EXPECT_EQ(text.find("Password"), std::string::npos) << text;
  EXPECT_NE(text.find("users=\"li si\",\"a,b\""), std::string::npos) << text;
}

TEST_F(LoginSettingsTest, PasswordsLeftInTheFileMoveToTheKeyring) {
  // An older file with clear-text account and proxy passwords, plus a stray section that is not in
  // the user list.
  writeFile(
      "[账号列表]\r\nusers=张三\r\n"
      "[张三]\r\nIsAutoLogin=是\r\nPassword=秘密1\r\n显示属性=姓名\r\n"
      "[Proxy]\r\nIsProxy=是\r\nProxyAddress=p.example\r\nProxyPass=pp\r\n"
      "[old]\r\nPassword=x\r\n");
  LoginSettings settings;
  const auto window = settings.readLoginWindow();
  EXPECT_EQ(window.keyring, KeyringResult::Ok);
  EXPECT_EQ(window.proxy.proxyPass, "pp");
  EXPECT_TRUE(window.proxy.isProxy);
  // Every Password and ProxyPass key leaves the file, while section headers and all other keys
  // stay in place and in order.
  EXPECT_EQ(fileText(),
            "[账号列表]\r\nusers=张三\r\n"
            "[张三]\r\nIsAutoLogin=是\r\n显示属性=姓名\r\n"
            "[Proxy]\r\nIsProxy=是\r\nProxyAddress=p.example\r\n"
            "[old]\r\n");
  // Three secrets reach the store: the listed account, the proxy and the unlisted [old] section.
  EXPECT_EQ(store_->size(), 3u);
  EXPECT_EQ(settings.readAccount("张三").password, "秘密1");

  // A password written by an older version after the window opened.
  writeFile("[张三]\r\nIsAutoLogin=是\r\nPassword=秘密2\r\n");
  // readAccount reads the file again, so a password written there later replaces the stored one
  // and is removed from the file once more.
  EXPECT_EQ(settings.readAccount("张三").password, "秘密2");
  EXPECT_EQ(fileText(), "[张三]\r\nIsAutoLogin=是\r\n");
}

// Sections of one name ignore letter case: reads see only the first, but a
// copy of a password in a later one is still in the clear, and goes too,
// keyring or not. The keyring gets the password reads see.
TEST_F(LoginSettingsTest, EveryCopyOfAPasswordLeavesTheFileInSectionsOfOneName) {
  const std::string file =
      "[acct]\r\nIsAutoLogin=是\r\nPassword=first\r\n"
      "[Proxy]\r\nIsProxy=是\r\nProxyName=n\r\nProxyPass=pp1\r\n"
      "[ACCT]\r\nPassword=second\r\n显示属性=姓名\r\n"
      "[proxy]\r\nProxyPass=pp2\r\n"
      "[only later]\r\nx=1\r\n[ONLY LATER]\r\npassword=third\r\n";
  const std::string cleaned =
      "[acct]\r\nIsAutoLogin=是\r\n"
      "[Proxy]\r\nIsProxy=是\r\nProxyName=n\r\n"
      "[ACCT]\r\n显示属性=姓名\r\n"
      "[proxy]\r\n"
      "[only later]\r\nx=1\r\n[ONLY LATER]\r\n";
  // Runs once with the store available and once without. The file ends up cleaned identically
  // either way.
  for (const bool keyring : {true, false}) {
    SCOPED_TRACE(keyring ? "keyring" : "no keyring");
    store_ = std::make_shared<MemoryPasswordStore>();
    store_->setAvailable(keyring);
    setPasswordStore(store_);
    writeFile(file);
    LoginSettings settings;
    const auto window = settings.readLoginWindow();
    EXPECT_EQ(fileText(), cleaned);
    EXPECT_EQ(window.keyring, keyring ? KeyringResult::Ok : KeyringResult::Unavailable);
    // Without a keyring the proxy password is dropped rather than returned from the file.
    EXPECT_EQ(window.proxy.proxyPass, keyring ? "pp1" : "");
    // With a keyring, only the copies that reads see are stored, the first acct and the first
    // Proxy, giving 2. The later copies and the ONLY LATER password are discarded.
    EXPECT_EQ(store_->size(), keyring ? 2u : 0u);
    const auto account = settings.readAccount("acct");
    EXPECT_EQ(account.password, keyring ? "first" : "");
    // Reads stop at the first acct section, which has no column key, so the columns in the later
    // ACCT section are not found.
    EXPECT_EQ(settings.readShownColumns("acct"), StringList());

    // Written by an older version after the window opened: the account's own
    // read takes every copy out as well.
    writeFile("[acct]\r\nIsAutoLogin=是\r\n[Acct]\r\nPassword=late\r\n");
    // The later [Acct] copy is dropped from the file, and the password stored earlier is still
    // what comes back.
    EXPECT_EQ(settings.readAccount("ACCT").password, keyring ? "first" : "");
    EXPECT_EQ(fileText(), "[acct]\r\nIsAutoLogin=是\r\n[Acct]\r\n");
    writeFile("[acct]\r\n[Acct]\r\nPassword=late2\r\n");
    StringList users;
    // Saving login entries strips later copies too, even when no password is remembered.
    settings.saveLoginEntries(users, "acct", false, "pw");
    EXPECT_EQ(fileText().find("late2"), std::string::npos) << fileText();
  }
}

// A keyring that notes, at each call, which file stands under the settings
// file's name (each rewrite puts a new one there).
class WatchingStore : public MemoryPasswordStore {
 public:
  explicit WatchingStore(std::string path) : path_(std::move(path)) {}
  // Records the inode standing at the settings path at each set call. Since each rewrite puts a
  // new file there, more than one inode means the file was replaced while the keyring was being
  // written.
  void set(const std::string& service, const std::string& key, const std::string& secret) override {
    ++calls;
    struct stat st {};
    ::stat(path_.c_str(), &st);
    files.insert(st.st_ino);
    MemoryPasswordStore::set(service, key, secret);
  }
  // Number of set calls, and the distinct inodes seen across them.
  int calls = 0;
  std::set<ino_t> files;

 private:
  std::string path_;
};

// login.ini of an older version with many remembered passwords: start-up
// takes one look at the file and writes it once, keyring or not.
TEST_F(LoginSettingsTest, ManyPasswordsLeaveTheFileInOneRewrite) {
  // 10000 account sections, each with a clear password, auto-login on and a shown-columns key.
  constexpr int kAccounts = 10'000;
  std::string file = "[账号列表]\r\nusers=a0\r\n";
  for (int i = 0; i < kAccounts; ++i)
    file += "[a" + std::to_string(i) + "]\r\nIsAutoLogin=是\r\nPassword=pw" + std::to_string(i) +
            "\r\n显示属性=姓名\r\n";
  for (const bool keyring : {true, false}) {
    SCOPED_TRACE(keyring ? "keyring" : "no keyring");
    writeFile(file);
    struct stat before {};
    ::stat(path().c_str(), &before);
    auto store = std::make_shared<WatchingStore>(path());
    store->setAvailable(keyring);
    setPasswordStore(store);
    const auto window = LoginSettings().readLoginWindow();
    EXPECT_EQ(window.keyring, keyring ? KeyringResult::Ok : KeyringResult::Unavailable);
    // No rewrite while the keyring is asked, and without one it is asked once.
    EXPECT_EQ(store->files, std::set<ino_t>{before.st_ino});
    // With a keyring each of the 10000 passwords is stored. Without one, the store is asked once
    // and then no more.
    EXPECT_EQ(store->calls, keyring ? kAccounts : 1);
    EXPECT_EQ(store->size(), keyring ? std::size_t{kAccounts} : 0u);
    const std::string text = fileText();
    EXPECT_EQ(text.find("Password"), std::string::npos);
    // One bracket per account section plus the user-list section gives 10001, so no section was
    // lost in the rewrite.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), kAccounts + 1);
    // The last account's columns still read back after the single rewrite.
    EXPECT_EQ(LoginSettings().readShownColumns("a9999"), items({"姓名"}));
  }
}

TEST_F(LoginSettingsTest, ClearHistoryTellsAMissingKeyringOnlyWhenAPasswordWasRemembered) {
  struct Case {
    const char* what;
    std::string file;
    KeyringResult result;
  } const cases[] = {
      {"nothing remembered", "[u1]\r\nIsAutoLogin=否\r\n[u2]\r\n", KeyringResult::Ok},
      {"one remembered", "[u1]\r\nIsAutoLogin=否\r\n[u2]\r\nIsAutoLogin=是\r\n", KeyringResult::Unavailable},
      {"a password left in the file", "[u1]\r\nPassword=x\r\n", KeyringResult::Unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("[账号列表]\r\nusers=u1,u2\r\n" + c.file);
    store_->setAvailable(false);
    EXPECT_EQ(LoginSettings().clearHistory(items({"u1", "u2"})), c.result);
    const std::string text = fileText();
    // Whatever the case, the flags and the user list are gone from the file afterwards.
    EXPECT_EQ(text.find("IsAutoLogin"), std::string::npos) << text;
    EXPECT_EQ(text.find("users"), std::string::npos) << text;
  }
}

TEST_F(LoginSettingsTest, WithoutKeyringNoPasswordIsRememberedAndTheCallerIsTold) {
  writeFile("[张三]\r\nIsAutoLogin=是\r\nPassword=秘密\r\n[Proxy]\r\nProxyPass=pp\r\n");
  store_->setAvailable(false);
  LoginSettings settings;
  const auto window = settings.readLoginWindow();
  EXPECT_EQ(window.keyring, KeyringResult::Unavailable);
  EXPECT_EQ(window.proxy.proxyPass, "");
  EXPECT_EQ(fileText(), "[张三]\r\nIsAutoLogin=是\r\n[Proxy]\r\n");  // never kept in the clear

  // A password that cannot be read is no password lost: nothing to tell.
  auto account = settings.readAccount("张三");
  EXPECT_EQ(account.keyring, KeyringResult::Ok);
  EXPECT_EQ(account.password, "");

  StringList users;
  // Every write that would remember a password reports Unavailable, and the secret goes neither to
  // the file nor to the store.
  EXPECT_EQ(settings.saveLoginEntries(users, "张三", true, "new"), KeyringResult::Unavailable);
  EXPECT_EQ(settings.savePassword("张三", "new2"), KeyringResult::Unavailable);
  EXPECT_EQ(settings.saveServiceAndProxy(items({"http://a/"}), {true, "h", "1", "n", "pp"}),
            KeyringResult::Unavailable);
  EXPECT_EQ(settings.clearHistory(users), KeyringResult::Unavailable);
  const std::string text = fileText();
  EXPECT_EQ(text.find("new"), std::string::npos) << text;
  EXPECT_EQ(text.find("pp"), std::string::npos) << text;
  EXPECT_EQ(store_->size(), 0u);

  // No store installed at all behaves the same.
  setPasswordStore(nullptr);
  EXPECT_EQ(settings.savePassword("张三", "x"), KeyringResult::Unavailable);
}

TEST_F(LoginSettingsTest, WithoutKeyringNothingToRememberIsNoNews) {
  // A first start, or a proxy without a user name: no password was ever
  // asked to be remembered, so the missing keyring is not reported.
  writeFile("[Proxy]\r\nIsProxy=是\r\nProxyAddress=h\r\nProxyPort=8080\r\n");
  store_->setAvailable(false);
  LoginSettings settings;
  EXPECT_EQ(settings.readLoginWindow().keyring, KeyringResult::Ok);
  // A proxy with no user name or password has nothing to remember, so Ok comes back despite the
  // unavailable store.
  EXPECT_EQ(settings.saveServiceAndProxy(items({"http://a/"}), {true, "h", "8080", "", ""}),
            KeyringResult::Ok);
  StringList users;
  // Saving without remembering asks nothing of the keyring, so Ok.
  EXPECT_EQ(settings.saveLoginEntries(users, "张三", false, "pw"), KeyringResult::Ok);
  EXPECT_EQ(settings.readAccount("张三").keyring, KeyringResult::Ok);
}

TEST_F(LoginSettingsTest, ClearHistoryForgetsListFlagAndPasswordOnly) {
  LoginSettings settings;
  StringList users;
  settings.saveLoginEntries(users, "u1", true, "p1");
  settings.saveLoginEntries(users, "u2", true, "p2");
  settings.writeShownColumns("u1", items({"姓名", "手机 号码"}));
  settings.writeReminders("u1", {"是", "50", "是", "3"});

  // clearHistory removes the stored passwords, the auto-login flags and the user list. Shown
  // columns and reminders stay.
  EXPECT_EQ(settings.clearHistory(users), KeyringResult::Ok);
  EXPECT_EQ(store_->size(), 0u);
  EXPECT_TRUE(settings.readLoginWindow().users.empty());
  // The column name containing a space is quoted, and the emptied user-list section header stays
  // in the file.
  EXPECT_EQ(fileText(),
            "[u1]\r\n显示属性=姓名,\"手机 号码\"\r\nIsAccoutRemaind=是\r\nIsBirthdayRemaind=是\r\n"
            "DaysAccoutRemaind=50\r\nDaysBirthdayRemaind=3\r\n[账号列表]\r\n[u2]\r\n");

  // Logging in again brings the old shown columns and reminders back.
  users.clear();
  // Logging in as U1 after clearing matches the old u1 section again, since names are compared
  // without regard to case.
  settings.saveLoginEntries(users, "U1", false, "p1");
  EXPECT_EQ(settings.readShownColumns("u1"), items({"姓名", "手机 号码"}));
  const auto account = settings.readAccount("u1");
  EXPECT_FALSE(account.password.has_value());
  EXPECT_EQ(account.reminders.daysBirthdayRemaind, "3");
  EXPECT_EQ(account.reminders.isAccoutRemaind, "是");
}

TEST_F(LoginSettingsTest, ServiceAddressesAndProxyRoundTripWithPasswordInKeyring) {
  LoginSettings settings;
  const StringList addresses = items({"http://a.example/", "http://b.example/sms/"});
  EXPECT_EQ(settings.saveServiceAndProxy(addresses, {true, "proxy.example", "3128", "张", "秘"}),
            KeyringResult::Ok);
  auto window = settings.readLoginWindow();
  EXPECT_EQ(window.addresses, addresses);
  EXPECT_TRUE(window.proxy.isProxy);
  EXPECT_EQ(window.proxy.proxyAddress, "proxy.example");
  EXPECT_EQ(window.proxy.proxyPort, "3128");
  EXPECT_EQ(window.proxy.proxyName, "张");
  EXPECT_EQ(window.proxy.proxyPass, "秘");
  // The proxy password lives only in the store. The file holds the other proxy keys and the
  // addresses as one comma-joined value.
  EXPECT_EQ(fileText(),
            "[serviceaddress]\r\naddress=http://a.example/,http://b.example/sms/\r\n"
            "[Proxy]\r\nIsProxy=是\r\nProxyAddress=proxy.example\r\nProxyPort=3128\r\nProxyName=张\r\n");

  // Turning the proxy off removes its stored password, leaving the store empty.
  settings.saveServiceAndProxy(addresses, {false, "", "", "", ""});
  window = settings.readLoginWindow();
  EXPECT_FALSE(window.proxy.isProxy);
  EXPECT_EQ(window.proxy.proxyPass, "");
  EXPECT_EQ(store_->size(), 0u);
}

TEST_F(LoginSettingsTest, PasswordChangeIsKeptButFilledOnlyWhenRemembered) {
  LoginSettings settings;
  StringList users;
  settings.saveLoginEntries(users, "u1", false, "old");
  // savePassword matches the account without regard to case and keeps the new password, but with
  // auto-login off it is not filled in.
  EXPECT_EQ(settings.savePassword("U1", "new"), KeyringResult::Ok);
  EXPECT_FALSE(settings.readAccount("u1").password.has_value());
  settings.saveLoginEntries(users, "u1", true, "new");
  EXPECT_EQ(settings.readAccount("u1").password, "new");
}

TEST_F(LoginSettingsTest, OtherKeysRoundTripAndAFailedWriteNamesTheFile) {
  LoginSettings settings;
  // The fetch time is each account's own; one without starts from the value
  // every account once shared.
  writeFile("[Receive]\r\nInitDate=2023-01-02 03:04:00\r\n");
  // writeInitDate writes under the account. An account without its own value reads the shared
  // [Receive] value, which stays untouched.
  settings.writeInitDate("u2", "2024-05-06 07:08:00");
  EXPECT_EQ(settings.readInitDate("U2"), "2024-05-06 07:08:00");
  EXPECT_EQ(settings.readInitDate("u1"), "2023-01-02 03:04:00");
  EXPECT_EQ(IniFile(path()).readString("Receive", "InitDate"), "2023-01-02 03:04:00");
  // The flag is found under the key IsAccountRemaind, in a section matched without regard to
  // letter case.
  writeFile("[u1]\r\nIsAccountRemaind=是\r\nIsBirthdayRemaind=yes\r\n");
  EXPECT_TRUE(settings.readIsAccountRemaind("U1"));
  // Reminder texts come back as stored, even a value that isYes does not accept.
  EXPECT_EQ(settings.readReminders("u1", ReminderReader::LoginWindow).isBirthdayRemaind, "yes");
  EXPECT_FALSE(isYes("yes"));

  // A directory under the file's name makes the write fail, and the error names that path.
  fs::remove(path());
  fs::create_directory(path());
  StringList users;
  try {
    settings.saveLoginEntries(users, "u1", true, "p");
    FAIL() << "no exception";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path());
  }
  EXPECT_EQ(store_->size(), 0u);  // the rest of the step was skipped
}

}  // namespace
}  // namespace velqa
