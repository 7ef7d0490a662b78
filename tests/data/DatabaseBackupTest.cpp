/*
 * Checks backup snapshots, integrity checks and restores on real account files under a temporary
 * home. Each test fills the send table through TMyADO, sometimes alters a file with a raw sqlite3
 * connection, then judges the result by row count and first content, by a header byte, or by the
 * integrity check. Connections left open during a snapshot or restore show that both work on files
 * in use. The fixture installs a scripted prompt service before each test and clears it after.
 */
#include "data/DatabaseBackup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "data/MyADO.h"
#include "platform/ScriptedPrompt.h"
#include "support/DatabaseDamage.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

// Reads the 100-byte SQLite file header and returns one byte as a decimal string; byte 18 is the
// write version, 1 for a rollback journal and 2 for WAL.
std::string headerByte(const std::string& path, std::size_t at) {
  std::ifstream in(path, std::ios::binary);
  // A file shorter than 100 bytes leaves the rest of the buffer as zeros.
  std::string header(100, '\0');
  in.read(header.data(), 100);
  return std::to_string(static_cast<unsigned char>(header[at]));
}

// A raw connection, for what the program itself never does to a file
// (another journal mode, another page size).
void exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class DatabaseBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt);
  }
  void TearDown() override { setPromptService(nullptr); }

  // All rows go in one transaction; numbers run up from 13800000000 and every row gets the same
  // content.
  std::string account(const std::string& name, int rows, const std::string& text) {
    const std::string path = home.newAccount(name);
    TMyADO db(path);
    TMyADO::Transaction t(db);
    for (int i = 0; i < rows; ++i)
      EXPECT_TRUE(db.ExecSQL("insert into send(sendphone,sendcontent) values(?,?)",
                             {std::to_string(13800000000LL + i), text}));
    t.Commit();
    return path;
  }
  // Gives "count:content of the lowest sendid", for example "500:乙" once sendid 1 is updated; an
  // empty string if the query gives no value.
  static std::string rows(TMyADO& db) {
    return db
        .QueryValue(
            "select count(*) || ':' || (select sendcontent from send order by sendid limit 1) from send")
        .value_or("");
  }

  test::TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt;
};

// A snapshot of a database in WAL mode, with rows still in the log and a
// connection holding it: the copy holds them, is one file and is sound.
TEST_F(DatabaseBackupTest, SnapshotOfADatabaseInUseIsWholeAndSelfContained) {
  const std::string source = account("alice", 500, "甲");
  exec(source, "PRAGMA journal_mode=WAL");
  TMyADO live(source);
  // live keeps the file open in WAL mode, and its update stays in the -wal log that the snapshot
  // must fold in.
  ASSERT_TRUE(live.ExecSQL("PRAGMA journal_mode=WAL"));
  ASSERT_TRUE(live.ExecSQL("update send set sendcontent='乙' where sendid=1"));
  ASSERT_TRUE(fs::exists(source + "-wal"));

  const std::string copy = home.path() + "copy.dbk";
  EXPECT_EQ(DatabaseBackup::Snapshot(source, copy, DatabaseBackup::Existing::Keep), "");
  EXPECT_EQ(headerByte(copy, 18), "1");  // not WAL
  EXPECT_FALSE(fs::exists(copy + "-wal"));
  EXPECT_EQ(DatabaseBackup::CheckIntegrity(copy), "");
  TMyADO read(copy);
  EXPECT_EQ(rows(read), "500:乙");
  // No temporary file starting with copy.dbk. may be left beside the snapshot.
  for (const auto& entry : fs::directory_iterator(home.path()))
    EXPECT_EQ(entry.path().filename().string().find("copy.dbk."), std::string::npos) << entry.path();
}

TEST_F(DatabaseBackupTest, SnapshotNeverReplacesWhenToldToKeep) {
  const std::string source = account("alice", 3, "x");
  const std::string target = home.writeFile("old.dbk", "the operator's earlier file");
  // With Keep, an existing target is refused, with a message naming it, and its content is
  // untouched.
  EXPECT_EQ(DatabaseBackup::Snapshot(source, target, DatabaseBackup::Existing::Keep),
            "文件已存在：" + target);
  EXPECT_EQ(test::readFile(target), "the operator's earlier file");
  EXPECT_EQ(DatabaseBackup::Snapshot(source, target, DatabaseBackup::Existing::Replace), "");
  TMyADO read(target);
  EXPECT_EQ(rows(read), "3:x");

  // A missing source fails and creates no target; a missing folder fails too.
  EXPECT_NE(DatabaseBackup::Snapshot(home.path() + "none.mdb", home.path() + "n.dbk",
                                     DatabaseBackup::Existing::Keep),
            "");
  EXPECT_FALSE(fs::exists(home.path() + "n.dbk"));
  EXPECT_NE(DatabaseBackup::Snapshot(source, home.path() + "no/folder/x.dbk", DatabaseBackup::Existing::Keep),
            "");
}

TEST_F(DatabaseBackupTest, IntegrityCheckFindsADamagedPage) {
  const std::string path = account("alice", 2000, std::string(200, 'z'));
  EXPECT_EQ(DatabaseBackup::CheckIntegrity(path), "");
  // The table's root page is read in a lambda so that connection is closed before the page is
  // damaged.
  const unsigned root = [&] {
    TMyADO db(path);
    return static_cast<unsigned>(
        std::stoul(*db.QueryValue("select rootpage from sqlite_schema where name='send'")));
  }();
  test::damagePage(path, root);
  const std::string reason = DatabaseBackup::CheckIntegrity(path);
  // rfind at position 0 checks that the reason starts with that message.
  EXPECT_EQ(reason.rfind("数据库文件已损坏", 0), 0u) << reason;
  EXPECT_NE(DatabaseBackup::CheckIntegrity(home.writeFile("text.mdb", "not a database at all")), "");
}

// The target stays open in another object, with a statement of it cached:
// after the restore that object reads the restored rows.
TEST_F(DatabaseBackupTest, RestoreWritesIntoTheOpenDatabase) {
  const std::string target = account("alice", 10, "old");
  const std::string source = account("bob", 4, "new");
  // live and its cached statement stay open across the restore and must see the new rows without
  // reopening.
  TMyADO live(target);
  ASSERT_EQ(rows(live), "10:old");
  EXPECT_EQ(DatabaseBackup::RestoreInto(source, target), "");
  EXPECT_EQ(rows(live), "4:new");
  // The restored target still takes writes.
  EXPECT_TRUE(live.ExecSQL("insert into send(sendcontent) values('after')"));
  EXPECT_EQ(DatabaseBackup::CheckIntegrity(target), "");
}

// A target in WAL mode takes only pages of its own size: a source of
// another page size is made to fit.
TEST_F(DatabaseBackupTest, RestoreIntoAWalDatabaseOfAnotherPageSize) {
  const std::string target = account("alice", 10, "old");
  exec(target, "PRAGMA journal_mode=WAL");
  const std::string source = account("bob", 300, "new");
  // The source is rebuilt with 1024-byte pages, unlike the target's page size.
  exec(source, "PRAGMA page_size=1024; VACUUM");
  TMyADO live(target);
  ASSERT_TRUE(live.ExecSQL("PRAGMA journal_mode=WAL"));
  ASSERT_EQ(rows(live), "10:old");
  EXPECT_EQ(DatabaseBackup::RestoreInto(source, target), "");
  EXPECT_EQ(rows(live), "300:new");
  // The target keeps its WAL mode after taking the source's pages.
  EXPECT_EQ(live.QueryValue("PRAGMA journal_mode").value_or(""), "wal");
}

TEST_F(DatabaseBackupTest, AFailedRestoreLeavesTheTargetAsItWas) {
  const std::string target = account("alice", 10, "old");
  TMyADO live(target);
  // Neither a 5000-byte junk file nor a missing file may be restored; the target's ten rows and
  // its integrity must survive both.
  EXPECT_NE(DatabaseBackup::RestoreInto(home.writeFile("junk.mdb", std::string(5000, 'j')), target), "");
  EXPECT_NE(DatabaseBackup::RestoreInto(home.path() + "missing.mdb", target), "");
  EXPECT_EQ(rows(live), "10:old");
  EXPECT_EQ(DatabaseBackup::CheckIntegrity(target), "");
}

}  // namespace
}  // namespace velqa
