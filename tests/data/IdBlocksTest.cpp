/*
 * Tests that SplitIdBlocks cuts an id list into consecutive blocks of at most 10000 ids, kept in
 * list order. It also tests that ExecIdBlocks runs a statement prefix once per block on a real
 * account file, putting the given leading values ahead of each block's ids. The on-file fixture
 * fills 25000 member rows, three blocks' worth, before each test.
 */
#include "data/IdBlocks.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/TempHome.h"

namespace velqa {
namespace {

// Gives 1..count. Count must not be negative, since it becomes the vector size.
std::vector<std::int64_t> idsUpTo(std::int64_t count) {
  std::vector<std::int64_t> ids(static_cast<std::size_t>(count));
  std::iota(ids.begin(), ids.end(), 1);
  return ids;
}

// Each case pairs a list length with the expected block sizes. For example, 25000 ids give 10000,
// 10000 and 5000, and 0 ids give no block at all.
TEST(IdBlocks, SplitsInListOrderAtTheLimit) {
  const struct {
    std::int64_t ids;
    std::vector<std::size_t> blocks;
  } cases[] = {{0, {}},
               {1, {1}},
               {9999, {9999}},
               {10000, {10000}},
               {10001, {10000, 1}},
               {25000, {10000, 10000, 5000}}};
  for (const auto& c : cases) {
    const auto ids = idsUpTo(c.ids);
    const auto blocks = SplitIdBlocks(ids);
    std::vector<std::size_t> sizes;
    // next is the id the following block must start with, so a block that skipped or repeated an
    // id fails the front check.
    std::int64_t next = 1;
    for (const auto block : blocks) {
      sizes.push_back(block.size());
      EXPECT_EQ(block.front(), next) << c.ids;
      next = block.back() + 1;
    }
    EXPECT_EQ(sizes, c.blocks) << c.ids;
  }
}

class IdBlocksOnFile : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<TMyADO>(home.newAccount("blocks"));
    // One transaction around the 25000 inserts keeps the setup to a single commit.
    TMyADO::Transaction fill(*db);
    for (int i = 1; i <= 25000; ++i)
      ASSERT_TRUE(db->ExecSQL("insert into member(id,lb,mobilephone) values(?,1,?)", {i, std::to_string(i)}));
    fill.Commit();
  }
  std::string count(const std::string& where) {
    return db->QueryValue("select count(*) from member where " + where).value_or("NULL");
  }
  test::TempHome home;
  std::unique_ptr<TMyADO> db;
};

TEST_F(IdBlocksOnFile, EveryBlockRunsWithItsOwnIdsAndLeadingValues) {
  std::vector<std::int64_t> ids = idsUpTo(25000);
  std::erase_if(ids, [](std::int64_t id) { return id % 2 == 0; });  // 12500 ids: two blocks
  TMyADO::Transaction move(*db);
  // 12500 ids exceed the 10000 limit, so the update runs twice. The 7 must reach each run ahead of
  // that block's ids, or odd ids past the first block would keep lb=1.
  ExecIdBlocks(*db, "update member set lb=? where id in (", ids, {7});
  move.Commit();
  EXPECT_EQ(count("lb=7"), "12500");
  EXPECT_EQ(count("lb=7 and id%2=0"), "0");
}

TEST_F(IdBlocksOnFile, AFailingBlockKeepsEveryRowInsideTheTransaction) {
  // The trigger aborts only the delete of row 15000. That row falls in the second block, after the
  // first block has already deleted rows 1 to 10000.
  ASSERT_TRUE(db->ExecSQL(
      "create trigger keep before delete on member when old.id=15000 begin select raise(abort,'kept'); end"));
  const auto ids = idsUpTo(25000);
  try {
    TMyADO::Transaction remove(*db);
    ExecIdBlocks(*db, "delete from member where id in (", ids);
    // Commit is never reached: the error unwinds past it, and the Transaction's destructor rolls
    // back the first block's deletions, which the count of 25000 then shows.
    remove.Commit();
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("kept"), std::string::npos) << e.what();
  }
  EXPECT_EQ(count("1=1"), "25000");
}

}  // namespace
}  // namespace velqa
