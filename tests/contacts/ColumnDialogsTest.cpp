// The shown-columns and custom-columns dialogs, and the rules behind them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "contacts/CustomColumns.h"
#include "contacts/ShownColumns.h"
#include "contacts/TMemberShowField.h"
#include "contacts/TfrmFieldManager.h"
#include "data/LoginSettings.h"
#include "data/MyADO.h"
#include "platform/ScriptedPrompt.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

// Builds a StringList holding the given items in the given order, so test cases can write stored
// and expected lists inline.
StringList list(std::initializer_list<const char*> items) {
  StringList out;
  for (const char* item : items) out.add(item);
  return out;
}

// Each case merges stored entries with the dialog's tick boxes and compares comma text, so order
// counts: kept entries stay where they were, newly ticked boxes follow in box order, and unticked
// ones and entries matching no label drop out. For example, entries 手机号码,姓名 with 姓名, 手机号码 and 地址
// ticked give 手机号码,姓名,地址.
TEST(ShownColumnsMerge, TicksAreMergedIntoTheEntriesAndEveryEntryThatIsNoColumnGoes) {
  // The labels Merge checks entries against; an entry matching none of them, such as 旧属性, is
  // dropped.
  const std::vector<std::string> labels = {"id", "姓名", "手机号码", "地址", "xb", "籍贯"};
  const struct {
    const char* name;
    StringList entries;
    std::vector<ShownColumns::Box> boxes;
    StringList expected;
  } cases[] = {
      {"nothing stored, nothing ticked", {}, {{"姓名", false}, {"手机号码", false}}, {}},
      {"ticked from nothing: box order",
       {},
       {{"姓名", true}, {"手机号码", true}},
       list({"姓名", "手机号码"})},
      {"kept entries keep their places, new ones follow",
       list({"手机号码", "姓名"}),
       {{"姓名", true}, {"手机号码", true}, {"地址", true}},
       list({"手机号码", "姓名", "地址"})},
      {"unticking the first makes the next the caption",
       list({"手机号码", "姓名"}),
       {{"姓名", true}, {"手机号码", false}},
       list({"姓名"})},
      {"letter case is ignored", list({"XB"}), {{"xb", true}}, list({"XB"})},
      {"every dropped column goes at once",
       list({"旧属性", "手机号码", "另一个旧属性", "姓名"}),
       {{"姓名", true}, {"手机号码", true}},
       list({"手机号码", "姓名"})},
  };
  // In the letter-case case, the stored spelling XB survives even though the box says xb: matching
  // ignores case, but the entry itself is kept as it was stored.
  for (const auto& c : cases)
    EXPECT_EQ(ShownColumns::Merge(c.entries, c.boxes, labels).commaText(), c.expected.commaText()) << c.name;
}

// The entries name the id column "id"; "编号" is no column's label and goes.
TEST(ShownColumnsMerge, TheIdColumnKeepsItsOwnName) {
  // Labels turns column names into captions: name, mobilephone and addtime get their Chinese
  // labels, while id, lb and xb pass through unchanged.
  const auto labels = ShownColumns::Labels(list({"id", "name", "mobilephone", "lb", "xb", "addtime"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"id", "姓名", "手机号码", "lb", "xb", "添加时间"}));
  // Only 姓名 has a box here. Entries without a box stay when they match a label, so 手机号码 and ID
  // (matched to id ignoring case, and kept as stored) remain, while 编号 matches no label and goes.
  EXPECT_EQ(
      ShownColumns::Merge(list({"手机号码", "ID", "编号", "姓名"}), {{"姓名", true}}, labels).commaText(),
      "手机号码,ID,姓名");
}

// Each test gets a temporary home with account a, a database opened on that account and a scripted
// prompt. home_ must stay declared before db_, since members are built in declaration order and
// db_ uses the account home_ makes.
class ColumnDialogsTest : public testing::Test {
 protected:
  // Installs the scripted prompt so the dialogs' messages are recorded in prompt_ for the test to
  // read; TearDown removes it so no later test uses this one's prompt.
  void SetUp() override { setPromptService(prompt_); }
  void TearDown() override { setPromptService(nullptr); }
  // The names in the field manager's list, top to bottom, so whole lists can be compared at once.
  std::vector<std::string> listed(const TfrmFieldManager& form) {
    std::vector<std::string> names;
    for (int i = 0; i < form.ListBox1()->count(); ++i)
      names.push_back(form.ListBox1()->item(i)->text().toStdString());
    return names;
  }
  // Makes the item with exactly this text current; the name must be listed, since the first exact
  // match is used.
  void select(TfrmFieldManager& form, const QString& name) {
    form.ListBox1()->setCurrentItem(form.ListBox1()->findItems(name, Qt::MatchExactly).first());
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
};

// The stored key ticks 姓名 and 手机号码, while 已删除的属性 has no column. After ticking homephone and
// unticking 姓名, OK writes 手机号码,homephone: the kept entry stays first, the new one follows and the
// stale entry is gone.
TEST_F(ColumnDialogsTest, ShownColumnsTicksFromTheKeyAndWritesTheMergeOnOk) {
  // A custom column, so its box is the last one, at index 11.
  ASSERT_TRUE(db_.ExecSQL("alter table member add column homephone text"));
  LoginSettings().writeShownColumns("a", list({"手机号码", "已删除的属性", "姓名"}));
  TMemberShowField dialog(db_, "a");
  EXPECT_EQ(dialog.windowTitle(), "设置要显示的属性");
  std::vector<std::string> captions;
  for (const auto* box : dialog.boxes()) captions.push_back(box->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"姓名", "手机号码", "固定电话", "地址", "备注", "生日",
                                                "性别", "邮箱", "添加时间", "修改时间", "xb", "homephone"}));
  EXPECT_EQ(dialog.boxes()[0]->objectName(), "check1");
  EXPECT_TRUE(dialog.boxes()[0]->isChecked());
  EXPECT_TRUE(dialog.boxes()[1]->isChecked());
  EXPECT_FALSE(dialog.boxes()[2]->isChecked());

  // Index 11 is homephone and index 0 is 姓名, as in the caption list above.
  dialog.boxes()[11]->setChecked(true);
  dialog.boxes()[0]->setChecked(false);
  dialog.Button1()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(LoginSettings().readShownColumns("a").commaText(), "手机号码,homephone");
}

// A key that cannot be saved is reported with a message starting 无法保存显示设置：; the dialog stays open
// and the stored key keeps its old value.
TEST_F(ColumnDialogsTest, AShownColumnsKeyThatCannotBeWrittenKeepsTheDialogOpenAndTheKey) {
  // A name code page 936 cannot hold could never be stored in login.ini.
  ASSERT_TRUE(db_.ExecSQL("alter table member add column \"备注😀\" text"));
  LoginSettings().writeShownColumns("a", list({"手机号码"}));
  TMemberShowField dialog(db_, "a");
  // Shown first, so that isVisible afterwards tells whether OK closed the dialog.
  dialog.show();
  // The last box belongs to the column added above, whose name the key cannot hold.
  dialog.boxes().back()->setChecked(true);
  dialog.Button1()->click();
  // rfind at position 0 checks that the message starts with the prefix.
  EXPECT_EQ(prompt_->lastMessage().rfind("无法保存显示设置：", 0), 0u) << prompt_->lastMessage();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(LoginSettings().readShownColumns("a").commaText(), "手机号码");
}

// Three members get 籍贯 values 城0, NULL and 城2. Renaming 籍贯 to 家乡 must carry each value, the null
// included, keep the column ahead of 爱好 and leave the new name in the edit box.
TEST_F(ColumnDialogsTest, ARenameKeepsEveryValueAndThePlaceAndMakesNoOtherColumn) {
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 爱好 text"));
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(test::addMember(db_, 0, "人" + std::to_string(i), "1380013800" + std::to_string(i)));
    ASSERT_TRUE(db_.ExecSQL("update member set 籍贯=? where id=?",
                            {i == 1 ? SqlValue() : SqlValue("城" + std::to_string(i)), ids.back()}));
  }
  TfrmFieldManager form(db_);
  EXPECT_EQ(form.windowTitle(), "自定义属性维护");
  // Only the custom columns are listed, in the order they were added.
  EXPECT_EQ(listed(form), (std::vector<std::string>{"籍贯", "爱好"}));
  select(form, "籍贯");
  form.editkey()->setText("家乡");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "修改成功!");
  EXPECT_EQ(listed(form), (std::vector<std::string>{"家乡", "爱好"}));
  EXPECT_EQ(test::memberField(db_, ids[0], "家乡"), "城0");
  EXPECT_EQ(test::memberField(db_, ids[1], "家乡"), "<null>");
  EXPECT_EQ(test::memberField(db_, ids[2], "家乡"), "城2");
  EXPECT_EQ(form.editkey()->text(), "家乡");
}

// Each refused name is tried twice, as an add and as a rename of 籍贯, and must bring a message
// naming the reason. The check against existing names ignores case and quotes the stored spelling,
// so Mobilephone is reported as mobilephone.
TEST_F(ColumnDialogsTest, RefusedNamesRunNoStatement) {
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  const struct {
    const char* name;
    const char* says;
  } cases[] = {
      {"Mobilephone", "已经有名为“mobilephone”的字段"},
      {"籍贯", "已经有名为“籍贯”的字段"},
      {"a]; drop table member; --", "不能使用"},
      {"a.b", "不能使用"},
      {" 前导空格", "不能使用"},
      {"家乡😀", "无法保存到设置文件中"},
  };
  TfrmFieldManager form(db_);
  for (const auto& c : cases) {
    prompt_->clear();
    form.editkey()->setText(QString::fromUtf8(c.name));
    form.Button4()->click();
    // Exactly one message: the refusal, with no success message after it.
    ASSERT_EQ(prompt_->messages().size(), 1u) << c.name;
    EXPECT_NE(prompt_->lastMessage().find(c.says), std::string::npos)
        << c.name << ": " << prompt_->lastMessage();
    prompt_->clear();
    // A rename needs a selected column, so 籍贯 is selected before each try.
    select(form, "籍贯");
    form.Button1()->click();
    EXPECT_NE(prompt_->lastMessage().find(c.says), std::string::npos)
        << c.name << ": " << prompt_->lastMessage();
  }
  EXPECT_EQ(listed(form), std::vector<std::string>{"籍贯"});
  // The member table still exists, even though one refused name carried a drop statement.
  EXPECT_EQ(test::count(db_, "select count(*) from sqlite_master where name='member'"), 1);
}

// A column may be renamed in letter case alone; another column's name in
// any letter case is still refused.
TEST_F(ColumnDialogsTest, ARenameInLetterCaseOnlyIsAllowed) {
  // Two custom columns and a member whose abc holds 值, so the value can be followed through a
  // rename that changes letter case only.
  ASSERT_TRUE(db_.ExecSQL("alter table member add column abc text"));
  ASSERT_TRUE(db_.ExecSQL("alter table member add column xyz text"));
  const auto id = test::addMember(db_, 0, "甲", "13800138000");
  ASSERT_TRUE(db_.ExecSQL("update member set abc='值' where id=?", {id}));
  TfrmFieldManager form(db_);
  select(form, "abc");
  form.editkey()->setText("XYZ");
  form.Button1()->click();
  // XYZ matches xyz when case is ignored, so it is refused; the message quotes the existing
  // spelling.
  EXPECT_EQ(prompt_->lastMessage(), "已经有名为“xyz”的字段，请换一个名称");
  // ABC differs from abc only in letter case, so the rename goes through and the value follows it.
  form.editkey()->setText("ABC");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "修改成功!");
  EXPECT_EQ(listed(form), (std::vector<std::string>{"ABC", "xyz"}));
  EXPECT_EQ(test::memberField(db_, id, "ABC"), "值");
}

// Walks the form from an empty list. With nothing listed, drop and rename say why they cannot run,
// and an add with an empty name shows no message at all. Once a column exists, drop and rename ask
// for a selection first.
TEST_F(ColumnDialogsTest, AddDropAndTheMessagesOfAnEmptyList) {
  TfrmFieldManager form(db_);
  EXPECT_TRUE(listed(form).empty());
  form.Button5()->click();
  EXPECT_EQ(prompt_->lastMessage(), "没有要删除的属性");
  // With an empty name box, rename complains of the empty name before it notices the list is
  // empty.
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "属性名字不能为空字符");
  form.editkey()->setText("家乡");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "没有属性需要修改");
  prompt_->clear();
  form.editkey()->clear();
  form.Button4()->click();
  EXPECT_TRUE(prompt_->messages().empty());

  form.editkey()->setText("家乡");
  form.Button4()->click();
  EXPECT_EQ(prompt_->lastMessage(), "添加成功");
  EXPECT_EQ(listed(form), std::vector<std::string>{"家乡"});
  // The new column is declared with type TEXT.
  EXPECT_EQ(db_.QueryValue("select type from pragma_table_info('member') where name='家乡'"), "TEXT");
  form.Button5()->click();
  EXPECT_EQ(prompt_->lastMessage(), "先选择要删除的属性!");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "请选择要修改的属性!");
  select(form, "家乡");
  form.Button5()->click();
  EXPECT_EQ(prompt_->lastMessage(), "删除成功");
  EXPECT_TRUE(listed(form).empty());
  // CustomColumns::List agrees with the dialog that no custom column remains.
  EXPECT_TRUE(CustomColumns::List(db_).empty());
}

// A change that fails is told once, as the database gave it, and neither its
// success nor anything else follows; the list stays as it was.
TEST_F(ColumnDialogsTest, AChangeThatFailsIsToldOnceAndNothingElse) {
  // The form lists 籍贯 before the lock is taken, so each failed step can be checked against that
  // list.
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  TfrmFieldManager form(db_);
  // Another copy of the program keeps the file locked for writing.
  TMyADO peer(db_.ConnectionString());
  // begin immediate takes the write lock on the file and holds it until the rollback below.
  ASSERT_TRUE(peer.ExecSQL("begin immediate"));
  // With a 20 ms busy timeout, each change gives up quickly on the lock instead of waiting long.
  db_.SetBusyTimeout(std::chrono::milliseconds(20));
  const struct {
    const char* step;
    std::function<void()> click;
  } cases[] = {
      {"add",
       [&] {
         form.editkey()->setText("家乡");
         form.Button4()->click();
       }},
      {"drop",
       [&] {
         select(form, "籍贯");
         form.Button5()->click();
       }},
      {"rename",
       [&] {
         select(form, "籍贯");
         form.editkey()->setText("老家");
         form.Button1()->click();
       }},
  };
  for (const auto& c : cases) {
    prompt_->clear();
    c.click();
    // Two boxes in all: the fixed heading checked next and one more, so no success message follows
    // a failure.
    ASSERT_EQ(prompt_->shown().size(), 2u) << c.step << ": " << testing::PrintToString(prompt_->messages());
    EXPECT_EQ(prompt_->shown()[0].text, "GetExecuteNoQuery method error") << c.step;
    // Every box carries the program's caption.
    for (const auto& box : prompt_->shown()) EXPECT_EQ(box.caption, "Velqa") << c.step;
    EXPECT_EQ(listed(form), std::vector<std::string>{"籍贯"}) << c.step;
  }
  // Once the lock is released, the list shows that none of the three changes reached the file.
  ASSERT_TRUE(peer.ExecSQL("rollback"));
  EXPECT_EQ(CustomColumns::List(db_), std::vector<std::string>{"籍贯"});
}

// A standard column is never dropped or renamed, and a name that cannot be
// quoted never reaches a statement: each is a failure given back, not raised.
TEST_F(ColumnDialogsTest, ChangesTheRulesRefuseAreFailuresGivenBack) {
  // Calls CustomColumns directly: each refused change must return a failed ExecResult with one
  // message instead of throwing.
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  const struct {
    const char* step;
    std::function<ExecResult()> change;
  } cases[] = {
      {"drop a standard column", [&] { return CustomColumns::Drop(db_, "mobilephone"); }},
      {"rename a standard column", [&] { return CustomColumns::Rename(db_, "name", "名字"); }},
      {"add an unquotable name", [&] { return CustomColumns::Add(db_, "a]b"); }},
      {"rename to an unquotable name", [&] { return CustomColumns::Rename(db_, "籍贯", "a.b"); }},
  };
  for (const auto& c : cases) {
    // Held in an optional so that, if the call throws, result stays empty and the assertion below
    // stops the case.
    std::optional<ExecResult> result;
    EXPECT_NO_THROW(result = c.change()) << c.step;
    ASSERT_TRUE(result) << c.step;
    // An ExecResult that tests false is a failure.
    EXPECT_FALSE(*result) << c.step;
    EXPECT_EQ(result->messages().size(), 1u) << c.step;
  }
  EXPECT_EQ(CustomColumns::List(db_), std::vector<std::string>{"籍贯"});
  // Both standard columns are still in the member table after the refused drop and rename.
  EXPECT_EQ(test::count(
                db_, "select count(*) from pragma_table_info('member') where name in ('mobilephone','name')"),
            2);
}

}  // namespace
}  // namespace velqa
