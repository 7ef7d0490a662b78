/*
 * Runs SQL in the forms the program uses against a new account database made from the template,
 * checking each result against a fixed value. SetUp seeds two groups, four members and four send
 * rows on either side of a month's bounds; one test runs a table of selects and compares the first
 * column of every row, the other runs schema statements. TearDown also fails a test if any prompt
 * message was raised, so an error shown to the operator is caught even when the result looked
 * right.
 */
#include <gtest/gtest.h>

#include "data/MyADO.h"
#include "support/TempHome.h"
#include "platform/ScriptedPrompt.h"

namespace velqa {
namespace {

// The statement forms the windows build, written for this engine, run against
// a real account database made from the template.
class DialectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt);
    db = std::make_unique<TMyADO>(home.newAccount("dialect"));
    // The cases assume these two groups get lbid 1 and 2 in this order.
    ASSERT_TRUE(db->ExecSQL("insert into membertype(lbname,lborder,sjid) values('Friends',1,0)"));
    ASSERT_TRUE(db->ExecSQL("insert into membertype(lbname,lborder,sjid) values('黑名单',2,0)"));
    struct Member {
      const char* name;
      const char* mobile;
      const char* phone;
      const char* birthday;
      // A SqlValue, so that Cid's group can be bound as NULL.
      SqlValue lb;
    };
    // Ann's mobile 001 and phone 0755 test leading zeros; bob and dee get no phone; birthdays come
    // padded (1990-05-01) and plain (1985-5-1).
    const Member members[] = {{"Ann", "001", "0755", "1990-05-01", 1},
                              {"bob", "13800000002", nullptr, "1985-5-1", 2},
                              {"Cid", "13800000003", "12", "1990-05-02", nullptr},
                              {"dee", "13800000004", nullptr, "2001-12-25", 1}};
    for (const auto& m : members)
      ASSERT_TRUE(db->ExecSQL(
          "insert into member(name,mobilephone,phone,birthday,lb,addtime,updatetime) values(?,?,?,?,?,?,?)",
          {m.name, m.mobile, m.phone ? SqlValue(m.phone) : SqlValue(), m.birthday, m.lb, "2026-03-05",
           "2026-03-05 10:00:00"}));
    // Two of these four times fall within March 2026: the first is a second before it, the last a
    // second after.
    for (const char* time :
         {"2026-02-28 23:59:59", "2026-03-01 00:00:00", "2026-03-31 23:59:59", "2026-04-01 00:00:00"})
      ASSERT_TRUE(db->ExecSQL("insert into send(sendphone,sendtime,sendcount) values('001',?,1)", {time}));
  }
  void TearDown() override {
    EXPECT_TRUE(prompt->messages().empty()) << prompt->lastMessage();
    setPromptService(nullptr);
  }

  test::TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt;
  std::unique_ptr<TMyADO> db;
};

// Worked example for the birthday case: substr('1990-05-01',-5) is 05-01 and substr('1985-5-1',6)
// is 5-1, so Ann and bob count and Cid's 05-02 does not, giving 2.
TEST_F(DialectTest, RewrittenSelectsGiveTheOldResults) {
  struct Case {
    const char* what;
    std::string sql;
    SqlParams params;
    StringList expected;  // first column of every row
  };
  // In the text-time cases, a bare date such as 2026-03-05 sorts before 2026-03-05 23:59:59, so
  // all four addtime values fall in the range; Cid's lb was bound as NULL yet must read 0.
  const Case cases[] = {
      {"text keeps leading zeros", "select mobilephone from member where name='Ann'", {}, {"001"}},
      {"top n is limit", "select name from member order by id desc limit 2", {}, {"dee", "Cid"}},
      {"joining texts never adds",
       "select phone || mobilephone from member where name='Cid'",
       {},
       {"1213800000003"}},
      {"joined type stays text",
       "select typeof(phone || mobilephone) from member where name='Cid'",
       {},
       {"text"}},
      {"iif becomes case",
       "select case when phone is null then '无' else phone end from member order by id",
       {},
       {"0755", "无", "12", "无"}},
      {"isnull becomes is null", "select count(*) from member where phone is null", {}, {"2"}},
      {"right becomes substr", "select substr(birthday,-5) from member where name='Ann'", {}, {"05-01"}},
      {"mid/len become substr/length",
       "select substr(birthday,6,length(birthday)) from member where name='bob'",
       {},
       {"5-1"}},
      {"birthday in both forms",
       "select count(*) as 数量 from member where substr(birthday,-5)=? or substr(birthday,6)=?",
       {"05-01", "5-1"},
       {"2"}},
      {"birthday list with like",
       "select name from member where substr(birthday,-5) like ? or substr(birthday,6) like ? order by "
       "mobilephone asc",
       {"%05-01%", "%5-1%"},
       {"Ann", "bob"}},
      {"names ignore letter case", "select count(*) from member where name=?", {"ANN"}, {"1"}},
      {"group names ignore letter case", "select lbid from membertype where lbname=?", {"friends"}, {"1"}},
      {"ordering by name ignores case",
       "select name from member order by name",
       {},
       {"Ann", "bob", "Cid", "dee"}},
      {"like ignores case", "select name from member where name like ?", {"%N%"}, {"Ann"}},
      {"missing group reads 0", "select lb from member where name='Cid'", {}, {"0"}},
      {"times compare as text",
       "select count(*) from send where sendtime>=? and sendtime<=?",
       {"2026-03-01", "2026-03-31 23:59:59"},
       {"2"}},
      {"date-only and full times compare",
       "select count(*) from member where addtime>=? and addtime<=?",
       {"2026-03-05", "2026-03-05 23:59:59"},
       {"4"}},
      {"left join names the group",
       "select m.name || '/' || ifnull(t.lbname,'') from member m left join membertype t on m.lb=t.lbid "
       "order by m.id",
       {},
       {"Ann/Friends", "bob/黑名单", "Cid/", "dee/Friends"}},
      {"blacklist by not exists",
       "select mobilephone from member m where not exists (select 1 from membertype t where t.lbid=m.lb and "
       "t.lbname='黑名单') order by id",
       {},
       {"001", "13800000003", "13800000004"}},
      {"in list", "select name from member where id in (1,3,99) order by id", {}, {"Ann", "Cid"}},
      {"group by having", "select lb from member group by lb having count(*)>1", {}, {"1"}},
      {"distinct", "select count(distinct sendphone) from send", {}, {"1"}},
  };
  // QueryColumn replaces got with the first column of each row; the case's name is printed on a
  // mismatch.
  for (const auto& c : cases) {
    StringList got;
    db->QueryColumn(c.sql, got, c.params);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// With lb=1, grouping by mobile keeps Ann (id 1) and dee (id 4), the expected 1 and 4.
TEST_F(DialectTest, SchemaStatementsOfTheWindows) {
  // SELECT INTO becomes CREATE TABLE AS; the index and the drop as before.
  ASSERT_TRUE(db->ExecSQL(
      "create table oneid_list as select min(id) as 编号 from member where lb=? group by mobilephone "
      "having count(mobilephone) >= 1",
      {1}));
  ASSERT_TRUE(db->ExecSQL("create index id on oneid_list(编号)"));
  StringList ids;
  EXPECT_EQ(db->QueryColumn("select 编号 from oneid_list order by 1", ids), (StringList{"1", "4"}));
  ASSERT_TRUE(db->ExecSQL("drop table oneid_list"));

  // A custom column is TEXT, never NUMERIC: the appointment number keeps its zeros.
  const std::string column = TMyADO::QuoteName("预约号");
  ASSERT_TRUE(db->ExecSQL("alter table member add " + column + " TEXT"));
  ASSERT_TRUE(db->ExecSQL("update member set " + column + "=? where name='Ann'", {"001"}));
  // A literal '010' bound into a TEXT column stays text, so its leading zero survives.
  ASSERT_TRUE(db->ExecSQL("update member set " + column + "='010' where name='bob'"));
  EXPECT_EQ(db->QueryColumn("select " + column + " from member order by id", ids),
            (StringList{"001", "010"}));
  ASSERT_TRUE(db->ExecSQL("alter table member drop column " + column));

  // The upgrade's tables, with the engine's own key form.
  ASSERT_TRUE(db->ExecSQL("create table extra(id integer primary key autoincrement, t TEXT, n INTEGER)"));
  ASSERT_TRUE(db->ExecSQL("insert into extra(t,n) values(?,?)", {"007", 7}));
  EXPECT_EQ(db->QueryColumn("select id || ':' || t || ':' || n from extra", ids), (StringList{"1:007:7"}));
}

}  // namespace
}  // namespace velqa
