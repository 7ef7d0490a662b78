#include <gtest/gtest.h>

#include <memory>

#include "sending/SendRecords.h"
#include "support/ScratchDir.h"
#include "support/SendRows.h"
#include "support/SqliteShell.h"

namespace velqa {
namespace {

// Another process keeps the account database locked past the busy timeout
// just when the send's writer opens it: the rows are busy, never given up as
// a damaged file's, and go in once the lock goes.
TEST(SendRecordsLock, AFileLockedWhileTheWriterOpensItLeavesTheRowsWaiting) {
  test::ScratchDir dir;
  const std::string db = dir.account("account.mdb");
  StringList numbers;
  for (int i = 0; i < 100; ++i) numbers.add(std::to_string(13800000000L + i));
  SendRecords records(db, "2026-12-14 15:00:00", numbers, "通知", "60");

  auto locker = std::make_unique<test::SqliteShell>(db);
  ASSERT_EQ(locker->run("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"), "exclusive");
  EXPECT_EQ(records.write({records.batch(100, 100, "通知", "成功")}), SendRecords::Result::Busy);
  EXPECT_EQ(records.lastError().find("损坏"), std::string::npos) << records.lastError();

  locker.reset();
  EXPECT_EQ(records.write({records.batch(100, 100, "通知", "成功")}), SendRecords::Result::Written)
      << records.lastError();
  EXPECT_EQ(test::sendRows(db).count(), 100u);
}

}  // namespace
}  // namespace velqa
