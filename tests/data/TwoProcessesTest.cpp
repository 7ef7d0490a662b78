// Two processes on one account database, as two copies of the program (or
// the program and any other SQLite client) are: nothing that one does to the
// file may cost the other a committed row.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "data/AccountDatabase.h"
#include "data/MyADO.h"
#include "platform/ScriptedPrompt.h"
#include "support/DatabasePeer.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;
using test::DatabasePeer;
using test::SqliteShell;

class TwoProcessesTest : public testing::Test {
 protected:
  void SetUp() override { setPromptService(prompt_); }
  void TearDown() override { setPromptService(nullptr); }

  static std::string count(TMyADO& db, const std::string& table) {
    return db.QueryValue("select count(*) from " + table).value_or("");
  }

  test::TempHome home_;
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
  std::string file_ = home_.newAccount("alice");
};

// A writes and keeps its connection, and checks the file as every new window
// and send of the program does; B opens and closes it three ways. A's log
// stays, and what A commits afterwards survives A's end without a close.
TEST_F(TwoProcessesTest, ACheckBesideAnOpenConnectionCostsItNothing) {
  DatabasePeer a;
  ASSERT_EQ(a.ask("open " + file_), "ok");
  ASSERT_EQ(a.ask("exec insert into send(sendphone) values('13800000001')"), "ok");
  ASSERT_EQ(a.ask("check " + file_), "ok");

  EXPECT_EQ(AccountDatabase::Check(file_), "");
  {
    TMyADO b(file_);
    EXPECT_EQ(count(b, "send"), "1");
  }
  {
    SqliteShell c(file_);
    EXPECT_EQ(c.run("select count(*) from send;"), "1");
  }
  EXPECT_TRUE(fs::exists(file_ + "-wal"));

  ASSERT_EQ(a.ask("exec insert into send(sendphone) values('13800000002')"), "ok");
  ASSERT_EQ(a.ask("check " + file_), "ok");
  a.crash();
  TMyADO after(file_);
  EXPECT_EQ(after.QueryValue("select group_concat(sendphone) from send"), "13800000001,13800000002");
  EXPECT_TRUE(prompt_->messages().empty());
}

// Two copies of the program on one account: each writes between the other's
// writes, opens and closes objects of its own as its windows do, checks the
// file, and logs out and in again (B), while the other keeps its connection.
TEST_F(TwoProcessesTest, TwoCopiesSeeEachOthersWritesAndLoseNone) {
  DatabasePeer a;
  ASSERT_EQ(a.ask("open " + file_), "ok");
  TMyADO b(file_);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(a.ask("exec insert into member(name) values('a" + std::to_string(i) + "')"), "ok");
    ASSERT_EQ(a.ask("check " + file_), "ok");
    ASSERT_TRUE(b.ExecSQL("insert into member(name) values(?)", {"b" + std::to_string(i)}));
    b.SetConnectionString(std::string());
    ASSERT_EQ(AccountDatabase::CheckUsable(file_), "");
    { TMyADO window(file_); }
    b.SetConnectionString(file_);
    ASSERT_EQ(a.ask("open " + file_), "ok");  // the peer's next window, its last one gone
    const std::string both = std::to_string(2 * i);
    ASSERT_EQ(a.ask("value select count(*) from member"), both);
    ASSERT_EQ(count(b, "member"), both);
  }
  ASSERT_EQ(a.ask("exec insert into member(name) values('a-last')"), "ok");
  a.crash();
  ASSERT_TRUE(b.ExecSQL("insert into member(name) values('b-last')"));
  b.SetConnectionString(std::string());
  TMyADO after(file_);
  EXPECT_EQ(count(after, "member"), "22");
  EXPECT_EQ(after.QueryValue("select count(*) from member where name like 'a%'"), "11");
  EXPECT_TRUE(prompt_->messages().empty());
}

// Another process that keeps the file locked past the busy timeout makes the
// file busy, never damaged; once the lock goes, the same file opens.
TEST_F(TwoProcessesTest, ALockHeldPastTheBusyTimeoutIsBusyNotDamage) {
  { TMyADO first(file_); }  // the file runs in WAL mode from now on
  auto locker = std::make_unique<SqliteShell>(file_);
  ASSERT_EQ(locker->run("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), "exclusive");

  const AccountDatabase::Verdict verdict = AccountDatabase::Examine(file_, std::chrono::milliseconds(200));
  EXPECT_TRUE(verdict.busy);
  EXPECT_NE(verdict.problem.find("正被其他程序或窗口占用"), std::string::npos) << verdict.problem;
  EXPECT_EQ(verdict.problem.find("损坏"), std::string::npos) << verdict.problem;

  // The object a window or a send makes, and a login's check, beside it.
  auto login = std::async(std::launch::async, [&] { return AccountDatabase::ExamineUsable(file_); });
  TMyADO db(file_);
  EXPECT_FALSE(db.IsOpen());
  const ExecResult opened = db.OpenResult();
  EXPECT_TRUE(opened.busy());
  ASSERT_EQ(opened.messages().size(), 1u);
  EXPECT_EQ(opened.messages()[0].rfind("错误信息：账户数据库文件正被其他程序或窗口占用", 0), 0u)
      << opened.messages()[0];
  const AccountDatabase::Verdict usable = login.get();
  EXPECT_TRUE(usable.busy);
  EXPECT_EQ(usable.problem.find("损坏"), std::string::npos) << usable.problem;

  locker.reset();
  EXPECT_TRUE(AccountDatabase::Examine(file_).ok());
  db.SetConnectionString(file_);
  EXPECT_TRUE(db.IsOpen());
  EXPECT_TRUE(db.OpenResult().ok());
}

// A lock that goes within the busy timeout is waited for.
TEST_F(TwoProcessesTest, ALockThatEndsWithinTheBusyTimeoutIsWaitedFor) {
  auto locker = std::make_unique<SqliteShell>(file_);
  ASSERT_EQ(locker->run("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), "exclusive");
  std::promise<void> checking;
  std::thread release([&] {
    checking.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    locker.reset();
  });
  checking.set_value();
  const AccountDatabase::Verdict verdict = AccountDatabase::Examine(file_, std::chrono::seconds(60));
  release.join();
  EXPECT_TRUE(verdict.ok()) << verdict.problem;
}

}  // namespace
}  // namespace velqa
