#include "maintenance/DatabaseUpgrade.h"

#include <gtest/gtest.h>

#include "platform/ScriptedPrompt.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

class DatabaseUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt);
  }
  void TearDown() override { setPromptService(nullptr); }

  static std::string schemaOf(TMyADO& db) {
    StringList tables;
    db.GetTableNames(tables);
    StringList columns;
    db.GetFieldNames("member", columns);
    std::string text;
    // The MMS tables of the upgrade and their look-alikes; the send makes
    // its own mmsnumbers (and reads an older mmsresume), and the upgrade
    // leaves them alone.
    for (const auto& t : tables)
      if (sameText(t.substr(0, 3), "mms") && !sameText(t, "mmsresume") && !sameText(t, "mmsnumbers"))
        text += t + ";";
    for (const auto& c : columns)
      if (c.find("mail") != std::string::npos) text += c + ";";
    return text;
  }

  test::TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt;
};

// Older databases, each brought up to the template; a second run finds
// nothing to do. Names count whole, ignoring letter case as the engine does.
TEST_F(DatabaseUpgradeTest, AddsWhatEachDatabaseLacksOnce) {
  struct Case {
    const char* name;
    std::vector<const char*> older;  // what makes the older database
    const char* after;
    std::size_t statements;
  };
  const Case cases[] = {
      {"current", {}, "mmssend;mmstemp;email;", 0},
      {"oldest",
       {"drop table mmssend", "drop table mmstemp", "alter table member drop column email"},
       "mmssend;mmstemp;email;",
       3},
      {"mmssend without mmstemp", {"drop table mmstemp"}, "mmssend;mmstemp;email;", 1},
      {"a custom column holding email",
       {"alter table member drop column email", "alter table member add column myemail memo"},
       "mmssend;mmstemp;myemail;email;",
       1},
      {"names in capitals",
       {"drop table mmssend", "create table MMSSEND(id integer primary key)"},
       "MMSSEND;mmstemp;email;",
       0},
      {"a longer name",
       {"drop table mmssend", "create table mmssend_old(id integer)"},
       "mmssend;mmssend_old;mmstemp;email;",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = home.newAccount(std::string("a") + std::to_string(&c - cases));
    TMyADO db(path);
    for (const char* sql : c.older) ASSERT_TRUE(db.ExecSQL(sql)) << sql;
    EXPECT_EQ(DatabaseUpgrade::MissingStatements(db).size(), c.statements);
    EXPECT_TRUE(DatabaseUpgrade::Run(db));
    EXPECT_EQ(schemaOf(db), c.after);
    EXPECT_TRUE(DatabaseUpgrade::MissingStatements(db).empty());
    EXPECT_TRUE(DatabaseUpgrade::Run(db));
    EXPECT_EQ(schemaOf(db), c.after);
    EXPECT_TRUE(prompt->messages().empty());
  }
}

// What is added is what the template defines: an upgraded database answers
// like a new one (text that stays text, names compared without case).
TEST_F(DatabaseUpgradeTest, DefinitionsComeFromTheTemplate) {
  EXPECT_EQ(DatabaseUpgrade::ColumnDefinition("member", "email"), "email TEXT COLLATE NOCASE");
  EXPECT_EQ(DatabaseUpgrade::TableDefinition("mmssend").rfind("CREATE TABLE mmssend (", 0), 0u);
  EXPECT_THROW(DatabaseUpgrade::ColumnDefinition("member", "nosuch"), std::logic_error);

  const std::string path = home.newAccount("old");
  TMyADO db(path);
  for (const char* sql : {"drop table mmstemp", "alter table member drop column email"})
    ASSERT_TRUE(db.ExecSQL(sql));
  ASSERT_TRUE(DatabaseUpgrade::Run(db));
  ASSERT_TRUE(db.ExecSQL("insert into member(email) values('A@X.CN')"));
  ASSERT_TRUE(db.ExecSQL("insert into mmstemp(mmstitle, mmssize) values('标题','001')"));
  EXPECT_EQ(db.QueryValue("select count(*) from member where email='a@x.cn'"), "1");
  EXPECT_EQ(db.QueryValue("select mmssize from mmstemp"), "001");
}

// A statement that fails undoes the whole upgrade.
TEST_F(DatabaseUpgradeTest, AFailureRollsEverythingBack) {
  const std::string path = home.newAccount("broken");
  TMyADO db(path);
  for (const char* sql : {"drop table mmssend", "drop table mmstemp", "create table other(a)",
                          "create index mmstemp on other(a)"})
    ASSERT_TRUE(db.ExecSQL(sql));
  const std::string reason = DatabaseUpgrade::Run(db).error();
  EXPECT_NE(reason.find("mmstemp"), std::string::npos) << reason;
  EXPECT_EQ(schemaOf(db), "email;");
  EXPECT_TRUE(prompt->messages().empty());
}

}  // namespace
}  // namespace velqa
