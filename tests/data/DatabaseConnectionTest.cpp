#include "data/DatabaseConnection.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <utility>

#include "data/DatabaseBackup.h"
#include "data/MyADO.h"
#include "platform/DatabaseFiles.h"
#include "platform/FileBytes.h"
#include "platform/ScriptedPrompt.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

class DatabaseConnectionTest : public testing::Test {
 protected:
  void SetUp() override { setPromptService(prompt_); }
  void TearDown() override { setPromptService(nullptr); }

  test::TempHome home_;
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
  std::string file_ = home_.newAccount("alice");
};

// No road of the process opens a database or its logs while a connection
// of the process is on it; the connections of a whole-file step go with it.
TEST_F(DatabaseConnectionTest, EveryConnectionHoldsItsFileWhileItIsOpen) {
  {
    TMyADO db(file_);
    ASSERT_TRUE(db.IsOpen());
    for (const char* log : {"", "-wal", "-shm"}) EXPECT_TRUE(DatabaseFiles::isHeld(file_ + log)) << log;
    EXPECT_THROW(readFileBytes(file_ + "-shm", 1 << 20), DatabaseFiles::InUse);

    const std::string backup = home_.path() + "20100701080509.dbk";
    ASSERT_EQ(DatabaseBackup::Snapshot(file_, backup, DatabaseBackup::Existing::Keep), "");
    EXPECT_FALSE(DatabaseFiles::isHeld(backup));
    EXPECT_EQ(test::fileMode(backup), 0600u);
  }
  EXPECT_FALSE(DatabaseFiles::isHeld(file_));
  EXPECT_FALSE(readFileBytes(file_, 1 << 20).empty());
}

// A database and the logs the engine makes for it are the operator's alone,
// also one made readable to all by an earlier version, whose folder is
// tightened when the program starts.
TEST_F(DatabaseConnectionTest, DatabasesAndTheirLogsAreTheOwnersAlone) {
  EXPECT_EQ(test::fileMode(home_.path() + "DataBase"), 0700u);
  {
    TMyADO db(file_);
    ASSERT_TRUE(db.ExecSQL("insert into member(name) values('张三')"));
    for (const char* log : {"", "-wal", "-shm"}) EXPECT_EQ(test::fileMode(file_ + log), 0600u) << log;
  }
  {
    TMyADO keep(file_);  // so that the logs stay for the next one
    for (const char* log : {"", "-wal", "-shm"}) fs::permissions(file_ + log, fs::perms(0644));
    TMyADO db(file_);
    for (const char* log : {"", "-wal", "-shm"}) EXPECT_EQ(test::fileMode(file_ + log), 0600u) << log;
    EXPECT_EQ(db.QueryValue("select name from member"), "张三");
  }
  EXPECT_TRUE(prompt_->messages().empty());
}

// A file from outside cannot rewrite its own schema through the connection
// that reads it; the program's own files keep the engine's usual rules.
TEST_F(DatabaseConnectionTest, AFileFromOutsideCannotWriteItsSchema) {
  const std::string file = home_.path() + "outside.db";
  {
    DatabaseConnection made(":memory:");
    ASSERT_EQ(made.exec("create table t(a)"), SQLITE_OK);
    ASSERT_EQ(made.compactInto(file), "");
  }
  const char* rewrite = "PRAGMA writable_schema=ON; update sqlite_schema set sql=sql where name='t'";
  for (const auto& [source, allowed] : {std::pair{DatabaseConnection::Source::Own, true},
                                        std::pair{DatabaseConnection::Source::Outside, false}}) {
    DatabaseConnection conn(file, source);
    EXPECT_EQ(conn.exec(rewrite) == SQLITE_OK, allowed) << conn.error();
  }
}

}  // namespace
}  // namespace velqa
