#include "maintenance/DatabaseRepair.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/MyADO.h"
#include "maintenance/BackupRestore.h"
#include "platform/ScriptedPrompt.h"
#include "support/ScratchDir.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

class DatabaseRepairTest : public testing::Test {
 protected:
  void SetUp() override {
    setPromptService(prompt);
    context.appPath = home.path();
    context.databasePath = home.newAccount("alice");
    context.account = "alice";
    TMyADO db(context.databasePath);
    TMyADO::Transaction tx(db);
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(db.ExecSQL("insert into member(name,mobilephone) values(?,?)",
                             {std::string(500, 'n'), std::to_string(13900000000LL + i)}));
    tx.Commit();
    ASSERT_TRUE(db.ExecSQL("delete from member where id > 10"));
  }
  void TearDown() override { setPromptService(nullptr); }

  std::string members() {
    return TMyADO(context.databasePath).QueryValue("select count(*) from member").value_or("");
  }

  test::TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
  MaintenanceContext context;
};

TEST_F(DatabaseRepairTest, RepairCompactsTheDatabaseAndLeavesTheCopy) {
  home.writeFile("data2010.mdb", "an earlier compaction");
  const auto loose = fs::file_size(context.databasePath);
  const CommandResult repaired = DatabaseRepair::Run(context, TaskProgress::none());
  ASSERT_TRUE(repaired.ok) << repaired.message;
  EXPECT_EQ(repaired.message, "修复完成!");
  EXPECT_LT(fs::file_size(context.databasePath), loose / 2);
  EXPECT_EQ(members(), "10");
  const std::string copy = home.path() + DatabaseRepair::CompactTarget;
  EXPECT_EQ(TMyADO(copy).QueryValue("select count(*) from member"), "10");
  EXPECT_EQ(test::fileMode(copy), 0600u);

  // A target that cannot be removed: nothing changes.
  fs::remove(copy);
  fs::create_directories(copy + "/inside");
  const CommandResult failed = DatabaseRepair::Run(context, TaskProgress::none());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message.rfind(DatabaseRepair::RepairFailed, 0), 0u) << failed.message;
  EXPECT_EQ(members(), "10");
  EXPECT_TRUE(prompt->messages().empty());
}

// While another connection of any process has the file open, the repair
// leaves it exactly as it was and says why; that connection's writes land.
TEST_F(DatabaseRepairTest, RepairIsRefusedWhileTheFileIsOpenElsewhere) {
  const std::string refused = std::string(DatabaseRepair::RepairFailed) + DatabaseRepair::RepairInUse;
  const auto before = fs::file_size(context.databasePath);
  {
    test::SqliteShell other(context.databasePath);
    ASSERT_EQ(other.run("select count(*) from member;"), "10");
    const CommandResult result = DatabaseRepair::Run(context, TaskProgress::none());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, refused);
    EXPECT_EQ(fs::file_size(context.databasePath), before);
    EXPECT_EQ(other.run("insert into member(name) values('later'); select count(*) from member;"), "11");
  }
  {
    // A connection of this process keeps the file as well, and the message
    // says it is the program's own work, not another program.
    TMyADO mine(context.databasePath);
    EXPECT_EQ(DatabaseRepair::Run(context, TaskProgress::none()).message,
              std::string(DatabaseRepair::RepairFailed) + DatabaseRepair::RepairInUseHere);
    TMyADO::Closed closed(mine);  // as the command does with the program's own
    EXPECT_TRUE(DatabaseRepair::Run(context, TaskProgress::none()).ok);
  }
  EXPECT_EQ(members(), "11");
  EXPECT_TRUE(prompt->messages().empty());
}

// The logs of the open database are never read as a backup: closing that
// handle would drop the locks of the program's connection.
TEST_F(DatabaseRepairTest, ARestoreNeverReadsTheLogsOfTheOpenDatabase) {
  TMyADO live(context.databasePath);
  for (const char* log : {"-wal", "-shm"}) {
    const CommandResult result =
        BackupRestore::LocalRestore(context, context.databasePath + log, TaskProgress::none());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("正在使用的账户数据库文件"), std::string::npos) << result.message;
  }
  {
    test::SqliteShell other(context.databasePath);
    EXPECT_EQ(other.run("select count(*) from member;"), "10");
  }
  EXPECT_TRUE(fs::exists(context.databasePath + "-wal"));
  ASSERT_TRUE(live.ExecSQL("insert into member(name) values('later')"));
  EXPECT_EQ(live.QueryValue("select count(*) from member"), "11");
}

}  // namespace
}  // namespace velqa
