// The texts of a personalised send on a real account file: which placeholders
// are filled and from which contact, what stays as typed, and lists longer
// than one query, and what a send gets.
#include "contacts/PersonalTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "platform/ScriptedPrompt.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa::test {
namespace {

// Each test gets a new account file with contacts chosen to hit one rule each: a full row, NULL
// names, a name that reads like a placeholder, numbers shared by several contacts and an empty
// name.
class PersonalTextsTest : public testing::Test {
 protected:
  void SetUp() override {
    setPromptService(prompt_);
    // db_ is opened while the fixture is built, since members start in declaration order (home_,
    // prompt_, file_, db_); by SetUp it is open or the assert prints why it failed.
    ASSERT_TRUE(db_.IsOpen()) << db_.OpenResult().error();
    // Two custom columns: one with a Chinese name, and one with a capital letter so the cases can
    // show that a custom column is named only in its own case.
    exec("alter table member add column 籍贯 text");
    exec("alter table member add column Title text");
    add("张三", "13800000001", "北京", "广州", "经理");
    // Only this contact has phone and addtime, set directly so the several-columns case has known
    // values to expect.
    exec("update member set phone='010-1234', addtime='2024-01-02 03:04:05' where mobilephone='13800000001'");
    // A NULL name under 13800000002: a named column that is NULL leaves the template, a column not
    // named does not.
    exec("insert into member(name,mobilephone) values(NULL,'13800000002')");
    // A name that is itself placeholder text, to show that a filled value is not scanned again.
    add("{mobilephone}", "13800000003");
    // 甲 and 乙 share a number; 甲 is inserted first, has the lower id and is the one used.
    add("甲", "13800000004");
    add("乙", "13800000004");
    // The lower id under 13800000005 has a NULL name, so the text must come from 丙, the next
    // contact that gives one.
    exec("insert into member(name,mobilephone) values(NULL,'13800000005')");
    add("丙", "13800000005");
    // The contact exists but its name is empty, so the template is sent as written.
    add("", "13800000006");
  }
  // Clears the global prompt service so that no later test reaches this fixture's prompt_ after it
  // is gone.
  void TearDown() override { setPromptService(nullptr); }

  // An ASSERT in a helper returns from the helper only: a failing statement marks the test failed,
  // but the caller runs on.
  void exec(const std::string& sql, const SqlParams& params = {}) {
    const ExecResult done = db_.ExecSQL(sql, params);
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }
  // Fields not given are bound as empty strings, not NULL.
  void add(const std::string& name, const std::string& mobile, const std::string& address = "",
           const std::string& origin = "", const std::string& title = "") {
    exec("insert into member(name,mobilephone,address,籍贯,Title) values(?,?,?,?,?)",
         {name, mobile, address, origin, title});
  }
  // Only the lines of texts are returned; unsendable is checked through Build itself in another
  // test.
  std::vector<std::string> build(const std::string& text, const StringList& numbers) {
    return PersonalTexts::Build(db_, text, numbers).texts.lines();
  }

  TempHome home_;
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
  std::string file_ = home_.newAccount("alice");
  TMyADO db_{file_};
};

TEST_F(PersonalTextsTest, PlaceholdersAreFilledByTheRules) {
  struct Case {
    const char* what;
    std::string text;
    std::string number;
    std::string expected;
  };
  const Case cases[] = {
      {"Chinese placeholder", "尊敬的{姓名},您好", "13800000001", "尊敬的张三,您好"},
      {"column placeholder", "尊敬的{name},您好", "13800000001", "尊敬的张三,您好"},
      {"another case alone stays", "尊敬的{Name},您好", "13800000001", "尊敬的{Name},您好"},
      {"once named, any case is filled", "{name}/{NAME}/{Name}", "13800000001", "张三/张三/张三"},
      {"an unknown column stays", "{foo}{name}", "13800000001", "{foo}张三"},
      {"a quote", "It's {name}'", "13800000001", "It's 张三'"},
      {"several columns", "{姓名}{手机号码}{地址}{固定电话}{添加时间}", "13800000001",
       "张三13800000001北京010-12342024-01-02 03:04:05"},
      {"a custom column", "{籍贯}的{Title}", "13800000001", "广州的经理"},
      {"a custom column by another case is not named", "{title}", "13800000001", "{title}"},
      {"a stranger gets the template as written", "{姓名},您好", "13900000000", "{姓名},您好"},
      {"a NULL in a named column gets the template", "{姓名}{手机号码}", "13800000002", "{姓名}{手机号码}"},
      {"a NULL in a column not named does not matter", "{手机号码}", "13800000002", "13800000002"},
      {"a value is not read again", "{name}:{mobilephone}", "13800000003", "{mobilephone}:13800000003"},
      {"a shared number takes the lowest id", "{name}", "13800000004", "甲"},
      {"the lowest id that gives a text", "{name}", "13800000005", "丙"},
      {"an empty text gets the template", "{name}", "13800000006", "{name}"},
      {"no braces", "周末愉快", "13800000001", "周末愉快"},
      {"braces that name nothing", "{}{{name}}{姓名", "13800000001", "{}{张三}{姓名"},
  };
  // One number per case, so exactly one line is expected back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(build(c.text, {c.number}), std::vector<std::string>{c.expected});
  }
}

TEST_F(PersonalTextsTest, EveryNumberGetsItsOwnLineInListOrder) {
  // A stranger gets the template, and a repeated number gets a line each time, in the order of the
  // list.
  EXPECT_EQ(build("{姓名}好", {"13900000000", "13800000004", "13800000001", "13800000004"}),
            (std::vector<std::string>{"{姓名}好", "甲好", "张三好", "甲好"}));
  EXPECT_TRUE(build("{姓名}好", {}).empty());
}

TEST_F(PersonalTextsTest, ListsLongerThanOneQueryAreFilledWhole) {
  {
    // The 10001 inserts go in one transaction and are committed together.
    TMyADO::Transaction tx(db_);
    for (int i = 0; i < 10001; ++i)
      exec("insert into member(name,mobilephone) values(?,?)",
           {"n" + std::to_string(i), std::to_string(15000000000LL + i)});
    tx.Commit();
  }
  // The counts sit either side of 10000, so the larger list needs more than one lookup and must
  // still come back whole.
  for (const std::size_t count : {std::size_t{10000}, std::size_t{10001}}) {
    SCOPED_TRACE(count);
    StringList numbers;
    for (std::size_t i = count; i-- > 0;)
      numbers.add(std::to_string(15000000000LL + static_cast<long long>(i)));
    const std::vector<std::string> texts = build("{name}", numbers);
    ASSERT_EQ(texts.size(), count);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(texts[i], "n" + std::to_string(count - 1 - i)) << i;
  }
}

TEST_F(PersonalTextsTest, TheFirstTextTheServiceCannotCarryIsNamed) {
  // Emoji names and an accented address give values the service may not carry, next to ones it
  // does.
  add("小明😀", "13800000007");
  add("🎉", "13800000008");
  exec("update member set address='é' where mobilephone='13800000001'");
  struct Case {
    const char* what;
    std::string text;
    StringList numbers;
    std::optional<std::size_t> index;
    std::string character;
  };
  const Case cases[] = {
      {"values the service carries", "{name}{address}", {"13800000001", "13900000000"}, std::nullopt, ""},
      {"a contact's value", "{name}好", {"13800000001", "13800000008", "13800000007"}, 1, "🎉"},
      {"the first in the text", "{name}", {"13800000007"}, 0, "😀"},
      {"a value not used does not count", "{address}", {"13800000007"}, std::nullopt, ""},
      {"a repeated number", "{name}", {"13800000001", "13800000001", "13800000007", "13800000007"}, 2, "😀"},
      {"the template's own text", "{name}🚀", {"13800000001"}, 0, "🚀"},
      {"the template a stranger gets", "{mobilephone}⚡", {"13900000000"}, 0, "⚡"},
      {"a template without placeholders", "周末🌞", {"13800000001"}, 0, "🌞"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto built = PersonalTexts::Build(db_, c.text, c.numbers);
    // unsendable is present exactly when the case expects an index; index counts lines, repeats
    // included, so two 13800000001 lines put the first 13800000007 at 2.
    ASSERT_EQ(built.unsendable.has_value(), c.index.has_value());
    if (!c.index) continue;
    EXPECT_EQ(built.unsendable->index, *c.index);
    EXPECT_EQ(built.unsendable->character, c.character);
  }
}

// A send's texts go into its content list, one per number; a contact value
// the service cannot carry refuses the whole send, naming the number, and
// leaves no texts of an earlier send behind.
TEST_F(PersonalTextsTest, ASendGetsItsTextsOrIsRefusedWhole) {
  // The contact whose emoji name makes the second fill fail.
  add("小明😀", "13800000007");
  TSmsSend send;
  *send.GetList(ListNumbers) = StringList{"13800000001", "13900000000"};
  send.GetList(ListSettings)->setValue("发送内容", "{name}好");
  // FillSend takes the numbers and the template from the send's lists and writes one text per
  // number into ListContents.
  PersonalTexts::FillSend(send, file_);
  EXPECT_EQ(send.snapshot(ListContents), (StringList{"张三好", "{name}好"}));

  send.GetList(ListNumbers)->add("13800000007");
  try {
    PersonalTexts::FillSend(send, file_);
    // Reached only if FillSend returns instead of throwing.
    ADD_FAILURE() << "a text the service cannot carry was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "发给 13800000007 "
              "的短信中有无法发送的字符“😀”（来自联系人资料），请修改后再发送。本次没有发送任何短信。");
  }
  // The first fill's two texts are gone after the refusal.
  EXPECT_TRUE(send.snapshot(ListContents).empty());
  // The refusal comes only as the exception: nothing is shown through the prompt service.
  EXPECT_TRUE(prompt_->messages().empty());
}

}  // namespace
}  // namespace velqa::test
