#include "platform/DatabaseFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/AtomicFileWriter.h"
#include "platform/FileBytes.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

// A database held open is found under every name of it and of its logs, and
// every road that reads or replaces a file by a name the operator gives
// refuses it, for as long as any connection holds it.
TEST(DatabaseFiles, EveryReaderRefusesAHeldDatabaseAndItsLogs) {
  test::ScratchDir dir;
  const std::string db = dir.write("alice.mdb", "database");
  const std::string wal = dir.write("alice.mdb-wal", "log");
  const std::string shm = dir.write("alice.mdb-shm", "index");
  const std::string other = dir.write("other.txt", "13800138000");
  fs::create_hard_link(db, dir.file("another-name.txt"));
  fs::create_symlink(shm, dir.file("link.jpg"));

  DatabaseFiles::hold(db);
  DatabaseFiles::hold(db);  // a second connection on the same file
  for (const std::string& path : {db, wal, shm, dir.file("another-name.txt"), dir.file("link.jpg")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(DatabaseFiles::isHeld(path));
    EXPECT_THROW(readFileBytes(path, 1000), DatabaseFiles::InUse);
    EXPECT_EQ(readableFileSize(path), std::nullopt);
    EXPECT_THROW(copyFileBytes(path, dir.file("copy"), AtomicFileWriter::Existing::Replace,
                               AtomicFileWriter::Flush::NotNeeded),
                 DatabaseFiles::InUse);
    AtomicFileWriter over(path);
    over.write("x", 1);
    EXPECT_THROW(over.commit(), std::system_error);
  }
  EXPECT_FALSE(fs::exists(dir.file("copy")));
  EXPECT_FALSE(DatabaseFiles::isHeld(other));
  EXPECT_EQ(readFileBytes(other, 100), "13800138000");
  EXPECT_FALSE(DatabaseFiles::isHeld(dir.file("missing")));

  DatabaseFiles::release(db);
  EXPECT_TRUE(DatabaseFiles::isHeld(wal));
  DatabaseFiles::release(db);
  EXPECT_FALSE(DatabaseFiles::isHeld(wal));
  EXPECT_EQ(readFileBytes(db, 100), "database");
}

TEST(DatabaseFiles, DatabasesAndTheirLogsAreTheOwnersAlone) {
  test::ScratchDir dir;
  fs::create_directory(dir.file("DataBase"));
  const std::string db = dir.write("DataBase/alice.mdb", "database");
  const std::string wal = dir.write("DataBase/alice.mdb-wal", "log");
  ::chmod(db.c_str(), 0644);
  ::chmod(wal.c_str(), 0666);
  DatabaseFiles::keepPrivate(db);
  EXPECT_EQ(test::fileMode(db), 0600u);
  EXPECT_EQ(test::fileMode(wal), 0600u);
  EXPECT_FALSE(fs::exists(db + "-shm"));
  // A file already kept so, or kept narrower, is left as it is.
  ::chmod(db.c_str(), 0400);
  DatabaseFiles::keepPrivate(db);
  EXPECT_EQ(test::fileMode(db), 0400u);
}

}  // namespace
}  // namespace velqa
