/*
 * Tests MemberRecord. The first test checks which date strings ParseDate accepts and how
 * FormatDate writes a date. The fixture adds two custom columns, one whose name holds a double
 * quote. It then runs an Insert, Load and Update round trip, including an update of a row that
 * does not exist.
 */
#include "contacts/MemberRecord.h"

#include <gtest/gtest.h>

#include "contacts/CustomColumns.h"
#include "data/MyADO.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

TEST(MemberRecord, DatesThePickerCanShow) {
  // Each text is paired with the date it should give, or with nullopt when the picker cannot show
  // it. 2023-02-29 fails because 2023 is not a leap year. Mixed separators, a two-digit year,
  // trailing text and hour 25 also fail.
  const std::pair<const char*, std::optional<MemberDate>> cases[] = {
      {"1990-05-01", MemberDate{1990, 5, 1}},
      {"1985-5-1", MemberDate{1985, 5, 1}},
      {"2000/12/31", MemberDate{2000, 12, 31}},
      {"2024-02-29 08:30", MemberDate{2024, 2, 29}},
      {"2024-02-29 08:30:15", MemberDate{2024, 2, 29}},
      {"", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"1990-13-01", std::nullopt},
      {"1990-05", std::nullopt},
      {"1990-05/01", std::nullopt},
      {"90-05-01", std::nullopt},
      {"1990-05-01x", std::nullopt},
      {"1990-05-01 25:00", std::nullopt},
      {"五月一日", std::nullopt},
  };
  for (const auto& [text, date] : cases) EXPECT_EQ(MemberRecord::ParseDate(text), date) << text;
  // Month and day are zero-padded, so 6 and 2 become 06 and 02.
  EXPECT_EQ(MemberRecord::FormatDate({2010, 6, 2}), "2010-06-02");
}

class MemberRecordTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
    // The doubled quote makes the column name a"b, which checks that custom column names are
    // quoted when written.
    ASSERT_TRUE(db_.ExecSQL("alter table member add column \"a\"\"b\" text"));
  }
  std::string field(std::int64_t id, const std::string& column) { return test::memberField(db_, id, column); }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
};

TEST_F(MemberRecordTest, InsertsAndUpdatesWithCustomColumnsAndKeepsTheAddTime) {
  MemberRecord r;
  // The apostrophe and comma must come back unchanged.
  r.name = "O'Neil, Jr";
  r.mobilephone = "13800138000";
  r.sex = "女";
  r.birthday = "1990-05-01";
  r.lb = 3;
  r.custom = {{"籍贯", "广州"}, {"a\"b", ""}};
  // The one time given fills both addtime and updatetime.
  ASSERT_TRUE(r.Insert(db_, "2024-01-02"));
  const auto id = test::count(db_, "select max(id) from member");
  EXPECT_EQ(field(id, "name"), "O'Neil, Jr");
  EXPECT_EQ(field(id, "addtime"), "2024-01-02");
  EXPECT_EQ(field(id, "updatetime"), "2024-01-02");
  EXPECT_EQ(field(id, "籍贯"), "广州");
  EXPECT_EQ(field(id, "a\"b"), "");
  EXPECT_EQ(field(id, "lb"), "3");

  const auto group = test::addGroup(db_, "客户", 0);
  // Fillable lists the custom columns, so custom[0] holds 籍贯.
  auto loaded = MemberRecord::Load(db_, id, CustomColumns::Fillable(db_));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name, "O'Neil, Jr");
  EXPECT_EQ(loaded->storedSex, "女");
  EXPECT_EQ(loaded->storedBirthday, "1990-05-01");
  EXPECT_EQ(loaded->addtime, "2024-01-02");
  EXPECT_EQ(loaded->lbname, "");  // group 3 does not exist
  EXPECT_EQ(loaded->custom[0].second, "广州");

  loaded->lb = group;
  // A reset optional means Update leaves that column alone; storedSex and storedBirthday still
  // hold what was loaded.
  loaded->sex.reset();       // left alone: stays
  loaded->birthday.reset();  // left alone: stays
  loaded->custom[0].second = "深圳";
  // Update replaces updatetime, but addtime keeps its inserted value.
  EXPECT_EQ(loaded->Update(db_, id, "2024-06-07").outcome, Outcome::Done);
  EXPECT_EQ(field(id, "addtime"), "2024-01-02");
  EXPECT_EQ(field(id, "updatetime"), "2024-06-07");
  EXPECT_EQ(field(id, "sex"), "女");
  EXPECT_EQ(field(id, "birthday"), "1990-05-01");
  EXPECT_EQ(field(id, "籍贯"), "深圳");
  // Even with no custom columns, Load still resolves the group name from lb.
  EXPECT_EQ(MemberRecord::Load(db_, id, {})->lbname, "客户");

  // Updating an id with no row reports Gone rather than Done.
  EXPECT_EQ(loaded->Update(db_, id + 1, "2024-06-07").outcome, Outcome::Gone);
  EXPECT_FALSE(MemberRecord::Load(db_, id + 1, {}));
}

}  // namespace
}  // namespace velqa
