/*
 * Tests what LoginController does to the account database at login. It compacts an oversized file
 * at start-up on the first attempt only. It leaves the file alone when this program or another
 * process has it open, and only warns on a re-login. It refuses a damaged file before asking the
 * service, makes a new account's files private, and loads the reminders of the account that logged
 * in. The tests rely on LoginFixture's prompt_, service_, accept() and loginAs().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "LoginTestSupport.h"
#include "app/LoginController.h"
#include "data/AccountDatabase.h"
#include "data/MyADO.h"
#include "support/ScratchDir.h"
#include "support/SqliteShell.h"

namespace velqa::test {
namespace {

namespace fs = std::filesystem;

class LoginControllerTest : public LoginFixture {
 protected:
  // An account database with much free space inside: rows written, then deleted.
  void makeLooseDatabase(const std::string& account) {
    // Starts from the database file shipped beside the program, under the account's name.
    fs::copy_file(appPath() + "DataBase/smsdata.mdb", databasePath(account));
    TMyADO db(databasePath(account));
    ASSERT_TRUE(db.ExecSQL("create table keepme (x text)"));
    TMyADO::Transaction tx(db);
    // Writes 2000 rows of 200 bytes in one transaction and then deletes all but 10. The file keeps
    // its pages, so it is larger than its contents, and the 10 rows left show that compaction
    // keeps data.
    for (int i = 0; i < 2000; ++i)
      ASSERT_TRUE(db.ExecSQL("insert into keepme values (?)", {SqlValue(std::string(200, 'x'))}));
    tx.Commit();
    ASSERT_TRUE(db.ExecSQL("delete from keepme where rowid > 10"));
  }
  static LoginInput input(const std::string& account) {
    LoginInput in;
    in.account = account;
    in.password = "pw";
    return in;
  }
  bool shown(const std::string& text) const {
    const auto all = prompt_->messages();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
};

TEST_F(LoginControllerTest, StartUpCompactsAnOversizedDatabaseOnceAndKeepsItsRows) {
  makeLooseDatabase("alice");
  const auto before = fs::file_size(databasePath("alice"));
  // The third argument is one byte below the file's size, so this database counts as oversized.
  LoginController controller(true, LoginSettings(), before - 1);
  controller.load();
  accept();
  ASSERT_TRUE(controller.login(input("alice"))) << prompt_->lastMessage();
  EXPECT_TRUE(shown(LoginRules::CompactedMessage));
  EXPECT_FALSE(shown(LoginRules::TooLargeMessage));
  EXPECT_LT(fs::file_size(databasePath("alice")), before);
  EXPECT_EQ(AccountDatabase::Check(databasePath("alice")), "");
  // The shared connection sees the 10 rows that the delete kept.
  EXPECT_EQ(GMyADO().QueryValue("select count(*) from keepme"), "10");

  // Only the first attempt compacts.
  prompt_->clear();
  // A second login by the same controller must neither compact nor report that the file is in use.
  ASSERT_TRUE(controller.login(input("alice")));
  EXPECT_FALSE(shown(LoginRules::CompactedMessage));
  EXPECT_FALSE(shown(LoginRules::CompactionInUseMessage));
}

TEST_F(LoginControllerTest, ADamagedDatabaseIsRefusedAtLogin) {
  loginAs("alice");
  fs::copy_file(appPath() + "DataBase/smsdata.mdb", databasePath("bob"));
  {
    TMyADO db(databasePath("bob"));
    TMyADO::Transaction tx(db);
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(db.ExecSQL("insert into send(sendphone, sendcontent) values('13800138000', ?)",
                             {SqlValue(std::string(200, 'c'))}));
    tx.Commit();
  }
  {
    std::fstream f(databasePath("bob"), std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the file's last 4096 bytes with 0xFF, damaging the rows written above.
    f.seekp(static_cast<std::streamoff>(fs::file_size(databasePath("bob")) - 4096));
    f << std::string(4096, '\xFF');
  }
  LoginController controller(false);
  controller.load();
  prompt_->clear();
  EXPECT_FALSE(controller.login(input("bob")));
  EXPECT_EQ(prompt_->lastMessage().rfind("错误信息：账户数据库文件已损坏", 0), 0u) << prompt_->lastMessage();
  // Only alice's login reached the service: bob's damaged file is refused before any request is
  // made.
  EXPECT_EQ(service_.requestCount("default.aspx"), 1u);  // alice's only
  // A refused login leaves the shared connection on the account that was already logged in.
  EXPECT_EQ(GConnectionString(), databasePath("alice"));
}

TEST_F(LoginControllerTest, ReLoginNeverCompactsButStillWarns) {
  makeLooseDatabase("alice");
  const auto before = fs::file_size(databasePath("alice"));
  // With a limit of 1 every file is oversized. A re-login (false) still warns, but the file size
  // stays the same.
  LoginController controller(false, LoginSettings(), 1);
  controller.load();
  accept();
  ASSERT_TRUE(controller.login(input("alice")));
  EXPECT_FALSE(shown(LoginRules::CompactedMessage));
  EXPECT_TRUE(shown(LoginRules::TooLargeMessage));
  EXPECT_EQ(fs::file_size(databasePath("alice")), before);
}

// Another running instance (here: another process) has the account open: the
// start-up compaction changes nothing, says so, and that instance's writes
// still reach the file.
TEST_F(LoginControllerTest, AnAccountOpenElsewhereIsNotCompactedAndTheOperatorIsTold) {
  makeLooseDatabase("alice");
  SqliteShell other(databasePath("alice"));
  // The query makes sure the other process really has the file open before the login starts.
  ASSERT_EQ(other.run("select count(*) from keepme;"), "10");
  const auto before = fs::file_size(databasePath("alice"));
  LoginController controller(true, LoginSettings(), 1);
  controller.load();
  accept();
  ASSERT_TRUE(controller.login(input("alice"))) << prompt_->lastMessage();
  EXPECT_FALSE(shown(LoginRules::CompactedMessage));
  EXPECT_TRUE(shown(LoginRules::CompactionInUseMessage));
  EXPECT_TRUE(shown(LoginRules::TooLargeMessage));
  EXPECT_EQ(fs::file_size(databasePath("alice")), before);
  // The other process can still write after the login, and this program's connection sees its row,
  // so the count becomes 11.
  EXPECT_EQ(other.run("insert into keepme values ('later'); select count(*) from keepme;"), "11");
  EXPECT_EQ(GMyADO().QueryValue("select count(*) from keepme"), "11");
}

TEST_F(LoginControllerTest, AnAccountOpenInThisProgramIsNeverCompacted) {
  makeLooseDatabase("alice");
  loginAs("alice");
  prompt_->clear();
  LoginController controller(true, LoginSettings(), 1);  // as a start-up window would
  controller.load();
  accept();
  ASSERT_TRUE(controller.login(input("alice")));
  EXPECT_FALSE(shown(LoginRules::CompactedMessage));
  EXPECT_TRUE(shown(LoginRules::CompactionInUseMessage));
}

// A new account's database, and the logs the engine makes for it, are the
// operator's alone; so is the folder that holds them.
TEST_F(LoginControllerTest, ANewAccountsDatabaseIsReadableByTheOperatorAlone) {
  LoginController controller(true);
  controller.load();
  accept();
  ASSERT_TRUE(controller.login(input("carol"))) << prompt_->lastMessage();
  // The insert makes the engine create the -wal and -shm files, whose modes are checked next.
  ASSERT_TRUE(GMyADO().ExecSQL("insert into member(name) values('张三')"));
  for (const char* log : {"", "-wal", "-shm"}) EXPECT_EQ(fileMode(databasePath("carol") + log), 0600u) << log;
  EXPECT_EQ(fileMode(appPath() + "DataBase"), 0700u);
}

TEST_F(LoginControllerTest, RemindersAreThoseOfTheAccountThatLoggedIn) {
  loginAs("alice");
  ini().writeString("alice", "IsBirthdayRemaind", "是");
  ini().writeString("alice", "DaysBirthdayRemaind", "3");
  ini().writeString("alice", "IsAccoutRemaind", "是");
  LoginController controller(false);
  controller.load();
  ASSERT_TRUE(controller.accountChanged("ALICE").has_value());
  accept();
  ASSERT_TRUE(controller.login(input("bob")));
  // bob has no settings of his own, so he gets the defaults rather than alice's values.
  EXPECT_EQ(GSetting("生日提醒"), "否");
  EXPECT_EQ(GSetting("生日提醒天数"), "0");
  EXPECT_EQ(GSetting("余额提醒条数"), "100");
  // The account name typed in a different case reaches alice's settings, while LoginName keeps the
  // case as typed.
  ASSERT_TRUE(controller.login(input("Alice")));
  EXPECT_EQ(GSetting("LoginName"), "Alice");
  EXPECT_EQ(GSetting("生日提醒"), "是");
  EXPECT_EQ(GSetting("生日提醒天数"), "3");
  EXPECT_EQ(GSetting("余额提醒"), "是");
}

}  // namespace
}  // namespace velqa::test
