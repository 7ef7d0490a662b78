/*
 * Tests TMyADO, the SQLite account-database wrapper, on account files made by TempHome, with a
 * ScriptedPrompt installed so each test can check that nothing reached the operator. Statement
 * runs return ExecResult values that collect failure messages in order, while query readers raise
 * DatabaseError. The tests also cover the one-statement rule, bound and named parameters, row,
 * column and record readers, name validation and quoting, and compaction into a new file or in
 * place. WAL settings, transactions, prepared statements, refusal of foreign files, worker threads
 * and concurrent writers on separate connections are covered as well.
 */
#include "data/MyADO.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ScriptedPrompt.h"
#include "support/SqliteShell.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;
using test::TempHome;

class MyADOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    // The prompt service is installed before any connection is made, so any message a connection
    // showed would land in the script.
    setPromptService(prompt);
    file = home.newAccount("tester");
  }
  // Uninstalled so the scripted prompt does not outlive the test.
  void TearDown() override { setPromptService(nullptr); }

  std::string count(TMyADO& db, const std::string& table) {
    // value_or turns a missing row into the text NULL, so it shows as a plain mismatch.
    return db.QueryValue("select count(*) from " + table).value_or("NULL");
  }

  TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt;
  std::string file;
};

// The object tells a failure in its result and shows nothing itself: the
// window decides when the operator sees it.
TEST_F(MyADOTest, FailingStatementGivesBothMessagesAndObjectStaysUsable) {
  TMyADO db(file);
  ASSERT_TRUE(db.IsOpen());
  // The missing table makes the run fail. The result holds a fixed context line and then SQLite's
  // message, and error() returns that second line.
  const ExecResult failed = db.ExecSQL("insert into nosuchtable(a) values(1)");
  EXPECT_FALSE(failed);
  ASSERT_EQ(failed.messages().size(), 2u);
  EXPECT_EQ(failed.messages()[0], "GetExecuteNoQuery method error");
  EXPECT_NE(failed.messages()[1].find("nosuchtable"), std::string::npos);
  EXPECT_EQ(failed.error(), failed.messages()[1]);
  EXPECT_NE(failed.code(), 0);

  std::string withZero = "insert into send(sendphone) values('x')";
  withZero[withZero.find('x')] = '\0';
  // An embedded zero byte makes the statement fail at preparation, reported by the single
  // InitQuery line alone.
  const ExecResult unreadable = db.ExecSQL(withZero);
  EXPECT_EQ(unreadable.messages(), std::vector<std::string>{"InitQuery method error"});

  const ExecResult done =
      db.ExecSQL("insert into send(sendphone,sendtime) values(?,?)", {"13800000000", "2026-01-02 10:11:12"});
  EXPECT_TRUE(done);
  EXPECT_TRUE(done.messages().empty());
  EXPECT_EQ(done.error(), "");
  // Neither the failure nor the success put anything in front of the operator.
  EXPECT_TRUE(prompt->messages().empty());
}

// Statements that each run whatever became of the one before collect their
// failures in order; the first one's text and code stay.
TEST_F(MyADOTest, FailuresCollectInOrder) {
  TMyADO db(file);
  // A default ExecResult counts as success, and += appends each later result's messages.
  ExecResult all;
  all += db.ExecSQL("insert into first_missing(a) values(1)");
  all += db.ExecSQL("insert into send(sendphone) values('1')");
  all += db.ExecSQL("insert into second_missing(a) values(1)");
  // Two failures give four messages, two per failure. The successful insert in between adds none.
  ASSERT_EQ(all.messages().size(), 4u);
  EXPECT_EQ(all.messages()[0], "GetExecuteNoQuery method error");
  EXPECT_NE(all.messages()[1].find("first_missing"), std::string::npos);
  EXPECT_EQ(all.messages()[2], "GetExecuteNoQuery method error");
  EXPECT_NE(all.messages()[3].find("second_missing"), std::string::npos);
  // error() keeps the first failure's text, not the last one's.
  EXPECT_NE(all.error().find("first_missing"), std::string::npos);
  try {
    all.throwIfFailed();
    ADD_FAILURE() << "a failure raises";
  } catch (const DatabaseError& e) {
    // throwIfFailed raises with the same text and code that the result holds.
    EXPECT_EQ(std::string(e.what()), all.error());
    EXPECT_EQ(e.code(), all.code());
  }
  EXPECT_NO_THROW(ExecResult().throwIfFailed());
  // The middle insert ran even though the statement before it failed.
  EXPECT_EQ(count(db, "send"), "1");
}

// A colon inside a literal is text, not a parameter; values from outside are
// bound and stored verbatim, whatever SQL they look like.
TEST_F(MyADOTest, LiteralsAndBoundValuesAreTakenAsWritten) {
  TMyADO db(file);
  EXPECT_TRUE(db.ExecSQL("insert into send(sendphone,sendtime) values('1','2026-01-02 10:11:12')"));
  // The text looks like an injected statement, but as a bound value it is stored verbatim.
  const std::string hostile = "x'); drop table member; --";
  EXPECT_TRUE(db.ExecSQL("insert into send(sendphone,sendtime) values(?,'2026-01-02 10:11:13')", {hostile}));
  EXPECT_EQ(db.QueryValue("select sendtime from send where sendphone='1'"), "2026-01-02 10:11:12");
  EXPECT_EQ(db.QueryValue("select sendphone from send where sendtime=?", {"2026-01-02 10:11:13"}), hostile);
  // member still exists and is empty, so the bound text never ran as SQL.
  EXPECT_EQ(count(db, "member"), "0");
  EXPECT_TRUE(prompt->messages().empty());
}

TEST_F(MyADOTest, OneStatementPerCall) {
  TMyADO db(file);
  // Two statements in one call are refused whole, so neither row goes in. A trailing semicolon
  // followed only by a comment still counts as one statement.
  EXPECT_FALSE(
      db.ExecSQL("insert into send(sendphone) values('1'); insert into send(sendphone) values('2')"));
  EXPECT_EQ(count(db, "send"), "0");
  EXPECT_TRUE(db.ExecSQL("insert into send(sendphone) values('1');  -- done\n"));
  EXPECT_EQ(count(db, "send"), "1");
}

TEST_F(MyADOTest, QueryValueGivesNullForNoRowAndRaisesOnError) {
  TMyADO db(file);
  // No row gives nullopt, while an error raises instead of returning.
  EXPECT_EQ(db.QueryValue("select sendphone from send"), std::nullopt);
  EXPECT_EQ(count(db, "send"), "0");
  EXPECT_THROW(db.QueryValue("select nosuchcolumn from send"), DatabaseError);
  EXPECT_TRUE(prompt->messages().empty());
}

TEST_F(MyADOTest, TextParametersMustMatchTheStatement) {
  TMyADO db(file);
  // Two parameters, one value: refused before anything runs.
  const ExecResult refused =
      db.ExecSQLParams("insert into send(sendphone,sendtime) values(:a,:b)", StringList{"1"});
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.messages(), std::vector<std::string>{"参数个数不一致"});
  EXPECT_EQ(count(db, "send"), "0");
  // A colon inside a literal does not count as a parameter.
  EXPECT_TRUE(db.ExecSQLParams("insert into send(sendphone,sendtime) values(:a,'2026-01-01 08:00:00')",
                               StringList{"001"}));
  EXPECT_EQ(db.QueryValueParams("select sendtime from send where sendphone=:p", StringList{"001"}),
            "2026-01-01 08:00:00");
  // One parameter with no value gives nullopt rather than raising.
  EXPECT_EQ(db.QueryValueParams("select sendtime from send where sendphone=:p", StringList{}), std::nullopt);
  // A statement that fails is given back as ExecSQL gives it, never raised.
  const ExecResult failed = db.ExecSQLParams("insert into nosuch values(:a)", StringList{"1"});
  EXPECT_FALSE(failed);
  ASSERT_EQ(failed.messages().size(), 2u);
  EXPECT_EQ(failed.messages()[0], "GetExecuteNoQuery method error");
  EXPECT_NE(failed.error().find("nosuch"), std::string::npos) << failed.error();
}

class MyADORowsTest : public MyADOTest {
 protected:
  void SetUp() override {
    MyADOTest::SetUp();
    db = std::make_unique<TMyADO>(file);
    // Three members in lb 3 with a demo text holding '=' signs, plus one in lb 5 with a NULL
    // phone.
    for (const char* phone : {"13800000001", "13800000002", "13800000003"})
      ASSERT_TRUE(db->ExecSQL("insert into member(name,mobilephone,demo,lb) values(?,?,?,?)",
                              {std::string("n") + phone, phone, "a=b=c", 3}));
    ASSERT_TRUE(db->ExecSQL("insert into member(name,mobilephone,lb) values('x',null,5)"));
  }
  std::unique_ptr<TMyADO> db;
};

TEST_F(MyADORowsTest, QueryRowKeepsTheLastRowOrLeavesTheListAlone) {
  StringList row{"keep=me"};
  // No matching row leaves the list as it was and returns false.
  EXPECT_FALSE(db->QueryRow("select * from member where lb=?", row, {99}));
  EXPECT_EQ(row, (StringList{"keep=me"}));

  // Of several rows only the last stays, as name=value pairs keyed by the column aliases.
  EXPECT_TRUE(db->QueryRow("select mobilephone as 手机号码, demo from member where lb=3 order by id", row));
  EXPECT_EQ(row, (StringList{"手机号码=13800000003", "demo=a=b=c"}));
  // value() splits at the first '=' only and matches the name without regard to case.
  EXPECT_EQ(row.value("DEMO"), "a=b=c");

  // An aggregate over no rows still gives one row, whose NULL is written as an empty value.
  EXPECT_TRUE(db->QueryRow("select max(lborder) as 最大编号 from membertype", row));
  EXPECT_EQ(row, (StringList{"最大编号="}));
}

TEST_F(MyADORowsTest, ForEachRowStopsWhenAskedAndReportsWhetherThereWasARow) {
  std::vector<std::string> seen;
  // A callback returning true stops after the first row. The result says whether any row came.
  EXPECT_TRUE(
      db->ForEachRow("select mobilephone from member where lb=3 order by id", [&](const StringList& r) {
        seen.push_back(r.value("mobilephone"));
        return true;
      }));
  EXPECT_EQ(seen, std::vector<std::string>{"13800000001"});
  // A null callback still runs the query and reports that a row came.
  EXPECT_TRUE(db->ForEachRow("select * from member", nullptr));
  // No row gives false, whatever the callback would return.
  EXPECT_FALSE(
      db->ForEachRow("select * from member where lb=?", [&](const StringList&) { return false; }, {7}));

  std::vector<std::optional<std::string>> phones;
  std::vector<std::string> header;
  // ForEachRecord passes the column names and optional values. The fourth row's NULL phone arrives
  // as nullopt.
  EXPECT_TRUE(db->ForEachRecord("select id as 编号, mobilephone from member order by id",
                                [&](const auto& columns, const auto& values) {
                                  header = columns;
                                  phones.push_back(values[1]);
                                  return false;
                                }));
  EXPECT_EQ(header, (std::vector<std::string>{"编号", "mobilephone"}));
  EXPECT_EQ(phones.size(), 4u);
  EXPECT_EQ(phones[3], std::nullopt);
}

TEST_F(MyADORowsTest, RecordViewsGiveTheSameTextsInPlace) {
  std::vector<std::string> texts;
  std::vector<bool> nulls;
  EXPECT_TRUE(
      db->ForEachRecordView("select id as 编号, mobilephone, 2.0*lb, 0.5 from member order by id",
                            [&](const auto& columns, const RecordView& row) {
                              EXPECT_EQ(columns.size(), 4u);
                              // Every text of the row stays valid until the callback returns.
                              const std::string_view a = row.text(2), b = row.text(3), c = row.text(1);
                              texts.push_back(std::string(c) + "|" + std::string(a) + "|" + std::string(b));
                              nulls.push_back(row.isNull(1));
                              // An index past the row's columns gives empty text rather than
                              // failing.
                              EXPECT_EQ(row.text(9), "");
                              return false;
                            }));
  // 2.0*lb prints as 6 and 10 without a trailing .0, and the NULL phone reads as empty text.
  EXPECT_EQ(texts, (std::vector<std::string>{"13800000001|6|0.5", "13800000002|6|0.5", "13800000003|6|0.5",
                                             "|10|0.5"}));
  EXPECT_EQ(nulls, (std::vector<bool>{false, false, false, true}));
  // No row gives false, even with no callback.
  EXPECT_FALSE(db->ForEachRecordView("select * from member where 0", nullptr));
}

TEST_F(MyADORowsTest, ColumnsAndPairs) {
  StringList list{"old"};
  // QueryColumn replaces the list's old content with one entry per row.
  db->QueryColumn("select mobilephone from member order by id desc", list);
  EXPECT_EQ(list, (StringList{"13800000003", "13800000002", "13800000001"}));

  // The two integer columns come out as key=value pairs.
  db->QueryIntPairs("select lb,count(*) from member group by lb order by lb", list);
  EXPECT_EQ(list, (StringList{"3=3", "5=1"}));

  // A statement that does not run leaves the list alone; a NULL met while
  // reading raises after the list was cleared.
  StringList kept{"kept"};
  EXPECT_THROW(db->QueryColumn("select nosuch from member", kept), DatabaseError);
  EXPECT_EQ(kept, (StringList{"kept"}));
  EXPECT_THROW(db->QueryIntPairs("select mobilephone,lb from member where mobilephone is null", kept),
               DatabaseError);
  EXPECT_EQ(kept, (StringList{}));
}

TEST_F(MyADORowsTest, LongIdListsAndComputedNumbers) {
  std::string ids;
  // Builds an inline list of 10000 ids in one statement.
  for (int id = 1; id <= 10000; ++id) ids += (id > 1 ? "," : "") + std::to_string(id);
  EXPECT_TRUE(db->ExecSQL("delete from member where lb=3 and id in (" + ids + ")"));
  EXPECT_EQ(db->QueryValue("select count(*) from member"), "1");
  // A real with no fraction prints without .0, and 1/4.0 gives 0.25.
  EXPECT_EQ(db->QueryValue("select 4/2.0"), "2");
  EXPECT_EQ(db->QueryValue("select 1/4.0"), "0.25");
}

TEST_F(MyADORowsTest, FillItemsReplacesTheBox) {
  // A minimal ItemList that starts with an entry, so the result shows FillItems clears the box
  // before adding.
  struct Box : ItemList {
    std::vector<std::string> items{"stale"};
    void clear() override { items.clear(); }
    void addItem(const std::string& t) override { items.push_back(t); }
  } box;
  db->FillItems(box, "select name from member where lb=? order by id", {3});
  EXPECT_EQ(box.items, (std::vector<std::string>{"n13800000001", "n13800000002", "n13800000003"}));
}

TEST_F(MyADOTest, NamesOfTablesAndColumns) {
  TMyADO db(file);
  StringList names{"old"};
  db.GetTableNames(names);
  // Table names come back in alphabetical order, replacing the list's old content.
  EXPECT_EQ(names, (StringList{"member", "membertype", "message", "messagelb", "mmsnumbers", "mmsresume",
                               "mmssend", "mmstemp", "receive", "send", "sendinflight"}));
  // QuoteName lets a Chinese column name into the DDL. It is then listed last, in column order.
  ASSERT_TRUE(db.ExecSQL("alter table member add " + TMyADO::QuoteName("预约号") + " TEXT"));
  db.GetFieldNames("member", names);
  EXPECT_EQ(names, (StringList{"id", "name", "mobilephone", "phone", "address", "demo", "birthday", "sex",
                               "email", "addtime", "updatetime", "lb", "xb", "预约号"}));
  EXPECT_THROW(db.GetFieldNames("nosuch", names), DatabaseError);
}

TEST(MyADONames, ValidationAndQuoting) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Names without a leading space and without . ! ` [ ] or a newline pass, and a double quote is
  // allowed because QuoteName doubles it. 64 x's pass while 65 fail.
  const Case cases[] = {{"预约号", true},
                        {"a\"b", true},
                        {"", false},
                        {" lead", false},
                        {"a.b", false},
                        {"a!b", false},
                        {"a`b", false},
                        {"a[b", false},
                        {"a]b", false},
                        {"a\nb", false},
                        {std::string(64, 'x'), true},
                        {std::string(65, 'x'), false}};
  for (const auto& c : cases) EXPECT_EQ(TMyADO::IsValidName(c.name), c.valid) << c.name;
  EXPECT_EQ(TMyADO::QuoteName("a\"b"), "\"a\"\"b\"");
  // A name that fails validation raises instead of being quoted.
  EXPECT_THROW(TMyADO::QuoteName("x]; drop table member"), DatabaseError);
}

TEST_F(MyADOTest, CompactionWritesANewFileOnly) {
  {
    TMyADO db(file);
    // A 5000-byte row is inserted and then deleted, leaving free pages for compaction to drop.
    ASSERT_TRUE(
        db.ExecSQL("insert into receive(phone,messagecontent) values('1', ?)", {std::string(5000, 'z')}));
    ASSERT_TRUE(db.ExecSQL("delete from receive"));
    ASSERT_TRUE(db.ExecSQL("insert into receive(phone) values('001')"));
  }
  const std::string existing = home.writeFile("data2010.mdb", "occupied");
  TMyADO db(file);
  // A target that already exists is refused and left as it was, and the failed attempt leaves db
  // closed.
  EXPECT_FALSE(db.CompactDatabase(file, existing));
  EXPECT_FALSE(db.IsOpen());
  std::ifstream in(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "occupied");

  const std::string target = home.path() + "data2011.mdb";
  TMyADO again(file);
  // A fresh connection compacts into a new file whose data reads back.
  EXPECT_TRUE(again.CompactDatabase(file, target));
  TMyADO copy(target);
  EXPECT_EQ(copy.QueryValue("select phone from receive"), "001");
  // A missing source fails without creating the target.
  EXPECT_FALSE(TMyADO(file).CompactDatabase(home.path() + "missing.mdb", home.path() + "x.mdb"));
  EXPECT_FALSE(fs::exists(home.path() + "x.mdb"));
  EXPECT_TRUE(prompt->messages().empty());
}

// Reads a file's raw bytes, so any rewrite shows as a difference.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compaction in place never pulls the file from under a connection: while
// another process has it open nothing changes and the caller is told so, and
// that connection's later writes land in the file everyone reads.
TEST_F(MyADOTest, CompactionInPlaceLeavesAFileInUseAloneAndLosesNoWrite) {
  {
    TMyADO db(file);
    TMyADO::Transaction tx(db);
    // 300 rows of 1000 bytes, then deleting all but one, leave a file made mostly of free pages.
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(db.ExecSQL("insert into receive(phone,messagecontent) values(?, ?)",
                             {std::to_string(i), std::string(1000, 'z')}));
    tx.Commit();
  }
  {
    TMyADO db(file);
    ASSERT_TRUE(db.ExecSQL("delete from receive where id > 1"));
  }
  // Size before compaction, used for the quarter check below.
  const auto loose = fs::file_size(file);
  {
    test::SqliteShell other(file);
    ASSERT_EQ(other.run("select count(*) from receive;"), "1");
    const std::string before = bytesOf(file);
    // While an outside sqlite shell holds the file open, compaction reports InUse and the bytes
    // stay the same. The shell's later insert still lands.
    EXPECT_EQ(TMyADO::CompactInPlace(file), TMyADO::CompactResult::InUse);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(other.run("insert into receive(phone) values('later'); select count(*) from receive;"), "2");
  }
  {
    TMyADO mine(file);  // a connection of this process counts the same
    EXPECT_EQ(TMyADO::CompactInPlace(file), TMyADO::CompactResult::InUse);
    // also one that has only just opened a file fresh from the template
    const std::string fresh = home.newAccount("fresh");
    TMyADO justOpened(fresh);
    EXPECT_EQ(TMyADO::CompactInPlace(fresh), TMyADO::CompactResult::InUse);
  }
  // With no connection left, the file compacts to below a quarter of its loose size, and the
  // shell's later row survives.
  EXPECT_EQ(TMyADO::CompactInPlace(file), TMyADO::CompactResult::Compacted);
  EXPECT_LT(fs::file_size(file), loose / 4);
  TMyADO after(file);
  EXPECT_EQ(after.QueryValue("select phone from receive where phone = 'later'"), "later");
  EXPECT_EQ(count(after, "receive"), "2");
  // A missing file gives Failed rather than InUse.
  EXPECT_EQ(TMyADO::CompactInPlace(home.path() + "missing.mdb"), TMyADO::CompactResult::Failed);
  EXPECT_TRUE(prompt->messages().empty());
}

TEST_F(MyADOTest, EveryConnectionRunsInWalModeWithoutFlushOnCommit) {
  TMyADO db(file);
  EXPECT_EQ(db.QueryValue("pragma journal_mode"), "wal");
  EXPECT_EQ(db.QueryValue("pragma synchronous"), "1");  // NORMAL
}

TEST_F(MyADOTest, TransactionRollsBackUnlessCommitted) {
  TMyADO db(file);
  {
    // The Transaction destructor rolls back when Commit was not called.
    TMyADO::Transaction t(db);
    ASSERT_TRUE(db.ExecSQL("insert into send(sendphone) values('1')"));
  }
  EXPECT_EQ(count(db, "send"), "0");
  {
    TMyADO::Transaction t(db);
    ASSERT_TRUE(db.ExecSQL("insert into send(sendphone) values('1')"));
    t.Commit();
  }
  EXPECT_EQ(count(db, "send"), "1");
}

// A statement run once per row raises for the row that fails, shows nothing,
// and takes the next row; a wrong number of values runs nothing.
TEST_F(MyADOTest, PreparedStatementRunsPerRowAndRaisesForAFailingOne) {
  TMyADO db(file);
  // A unique index makes the second insert of the same phone fail with SQLite's unique-constraint
  // code.
  ASSERT_TRUE(db.ExecSQL("create unique index one_phone on send(sendphone)"));
  {
    TMyADO::Transaction t(db);
    TMyADO::Statement insert(db, "insert into send(sendphone,sendtime) values(?,?)");
    insert.Run({"13800000001", "2026-01-02 10:11:12"});
    try {
      insert.Run({"13800000001", "2026-01-02 10:11:13"});
      ADD_FAILURE() << "a second row with the same number went in";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_UNIQUE) << e.what();
    }
    // One value for two placeholders raises, and no row goes in.
    EXPECT_THROW(insert.Run({"13800000003"}), DatabaseError);
    // The statement stays usable after failed runs, and the SQL-like text is bound verbatim.
    insert.Run({"13800000002", std::string("x'); drop table send; --")});
    t.Commit();
  }
  EXPECT_EQ(count(db, "send"), "2");
  EXPECT_EQ(db.QueryValue("select sendtime from send where sendphone='13800000002'"),
            "x'); drop table send; --");
  EXPECT_TRUE(prompt->messages().empty());
  // A statement that cannot prepare, or that holds more than one statement, raises at
  // construction.
  EXPECT_THROW(TMyADO::Statement(db, "insert into nosuchtable(a) values(1)"), DatabaseError);
  EXPECT_THROW(TMyADO::Statement(db, "select 1; select 2"), DatabaseError);
}

// Files that are not account databases are refused before SQLite could take
// them for new, empty ones.
TEST_F(MyADOTest, ForeignFilesAreRefused) {
  // A file with a Jet header is refused with a message naming Access (Jet).
  const std::string jet = home.writeFile("old.mdb", std::string("\x00\x01\x00\x00Standard Jet DB\x00", 20));
  const std::string empty = home.writeFile("empty.mdb", "");
  const std::string text = home.writeFile("notes.mdb", "just some text");
  const std::string bare = home.path() + "bare.mdb";
  {
    TMyADO maker(file);
    // vacuum into copies the database, then receive is dropped. The result has the right format
    // but lacks a table.
    ASSERT_TRUE(maker.ExecSQL("vacuum into ?", {bare}));
  }
  {
    TMyADO strip(bare);
    ASSERT_TRUE(strip.ExecSQL("drop table receive"));
  }
  struct Case {
    std::string path;
    std::string expected;
  };
  // Each case gives a fragment its open message must contain. The last case is the database
  // template itself.
  const Case cases[] = {{jet, "Access (Jet)"},
                        {empty, "不是本程序的账户数据库"},
                        {text, "不是本程序的账户数据库"},
                        {bare, "缺少表 receive"},
                        {home.path() + "missing.mdb", "找不到账户数据库文件"},
                        {home.path() + "DataBase/smsdata.mdb", "数据库模板"}};
  for (const auto& c : cases) {
    prompt->clear();
    TMyADO db(c.path);
    EXPECT_FALSE(db.IsOpen()) << c.path;
    const ExecResult opened = db.OpenResult();
    ASSERT_EQ(opened.messages().size(), 1u) << c.path;
    // The single open message starts with the error prefix and then names the cause.
    EXPECT_EQ(opened.messages()[0].rfind("错误信息：", 0), 0u) << c.path;
    EXPECT_NE(opened.messages()[0].find(c.expected), std::string::npos) << opened.messages()[0];
    // A refused file still yields results: statements report failure, and queries raise.
    const ExecResult statement = db.ExecSQL("insert into send(sendphone) values('1')");
    ASSERT_FALSE(statement.messages().empty());
    EXPECT_EQ(statement.messages()[0], "GetExecuteNoQuery method error");
    StringList row;
    EXPECT_THROW(db.QueryRow("select 1", row), DatabaseError);
  }
  // The empty file is still zero bytes, so opening did not create a database in it.
  std::ifstream in(empty, std::ios::binary | std::ios::ate);
  EXPECT_EQ(in.tellg(), 0);  // never turned into a database
}

TEST_F(MyADOTest, WorkerThreadsShowNothingAndGetTheFailureAsResult) {
  TMyADO db(file);
  ExecResult statement;
  ExecResult opened;
  // On a worker thread, both a failed statement and a failed open come back only as results, and
  // the prompt stays empty.
  std::thread([&] {
    statement = db.ExecSQL("insert into nosuch values(1)");
    opened = TMyADO(home.path() + "missing.mdb").OpenResult();
  }).join();
  EXPECT_FALSE(statement);
  EXPECT_NE(statement.error().find("nosuch"), std::string::npos);
  EXPECT_FALSE(opened);
  EXPECT_NE(opened.error().find("找不到账户数据库文件"), std::string::npos) << opened.error();
  EXPECT_TRUE(prompt->messages().empty());
}

// Two writers, each on its own connection, and a reader at the same time:
// the busy timeout lets every statement through.
TEST_F(MyADOTest, ConcurrentWritersWithTheirOwnConnectionsAndAReader) {
  constexpr int kRows = 40;
  std::atomic<int> failures = 0;
  std::atomic<bool> done = false;
  // Each writer opens its own connection and inserts 40 rows. Two of them, at i = 0 and 20, go
  // inside a transaction.
  auto writer = [&](const std::string& tag) {
    TMyADO own(file);
    for (int i = 0; i < kRows; ++i) {
      if (i % 20 == 0) {
        TMyADO::Transaction t(own);
        if (!own.ExecSQL("insert into send(sendphone,sendresult) values(?,?)", {std::to_string(i), tag}))
          ++failures;
        t.Commit();
      } else if (!own.ExecSQL("insert into send(sendphone,sendresult) values(?,?)",
                              {std::to_string(i), tag})) {
        ++failures;
      }
    }
  };
  std::thread a(writer, "a"), b(writer, "b");
  TMyADO reader(file);
  int reads = 0;
  // The watcher joins both writers and then sets done, which ends the main thread's read loop.
  std::thread watcher([&] {
    a.join();
    b.join();
    done = true;
  });
  // The reader queries while the writers run. The busy timeout must let every insert and read
  // through.
  while (!done) {
    StringList pairs;
    reader.QueryIntPairs("select count(*), count(distinct sendresult) from send", pairs);
    ++reads;
  }
  watcher.join();
  EXPECT_EQ(failures, 0);
  EXPECT_GT(reads, 0);
  StringList perTag;
  reader.QueryColumn("select sendresult || ':' || count(*) from send group by sendresult order by 1", perTag);
  // Each writer's 40 rows all landed.
  EXPECT_EQ(perTag, (StringList{"a:40", "b:40"}));
  EXPECT_TRUE(prompt->messages().empty());
}

}  // namespace
}  // namespace velqa
