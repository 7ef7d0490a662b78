// The contact dialogs on their own: each is given a database and driven
// through its widgets, with a scripted operator answering its messages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <memory>
#include <optional>
#include <string>

#include "contacts/GroupTreeModel.h"
#include "contacts/TFormAddMember.h"
#include "contacts/TMemberLxForm.h"
#include "contacts/TMoveGroup.h"
#include "contacts/Tsearchform.h"
#include "data/MyADO.h"
#include "platform/Clock.h"
#include "platform/ScriptedPrompt.h"
#include "support/ContactBook.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

// Each test gets a fresh temporary home with account "a" opened as db_, and a scripted prompt that
// records the dialogs' messages. The clock is fixed at 2024-03-15 09:30:00, so every date a dialog
// writes can be asserted exactly.
class ContactDialogsTest : public testing::Test {
 protected:
  // The prompt service and the clock are installed before any dialog in the test body is built, so
  // the dialogs' messages and "now" come from the fixture.
  void SetUp() override {
    setPromptService(prompt_);
    setClock(std::make_shared<FixedClock>(localTime(2024, 3, 15, 9, 30, 0)));
  }
  // Both are reset to nullptr, so a later test or suite does not see this test's prompt or clock.
  void TearDown() override {
    setPromptService(nullptr);
    setClock(nullptr);
  }
  // Reads one stored column of a member row as text; the asserts below compare against that text
  // as stored.
  std::string field(std::int64_t id, const std::string& column) { return test::memberField(db_, id, column); }
  // Assumes the newest contact has the largest id; the count helper returns the single value of
  // any scalar query.
  std::int64_t lastMember() { return test::count(db_, "select max(id) from member"); }

  test::TempHome home_;
  // Declared after home_, so the account directory exists before the database is opened.
  TMyADO db_{home_.newAccount("a")};
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
};

// Adds to the root group, id 0, with one user-added member column, and keeps the dialog open after
// the add.
TEST_F(ContactDialogsTest, AddingToTheRootWithACustomColumnStaysOpen) {
  // The column is added before the form is created, and the form then shows it as a row in
  // ValueListEditor1.
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  TFormAddMember form(db_);
  form.setGroup(0, "所有分组");
  form.show();
  EXPECT_EQ(form.windowTitle(), "添加号码资料");
  EXPECT_EQ(form.Button1()->text(), "添加");
  EXPECT_EQ(form.cbsex()->currentText(), "男");
  EXPECT_EQ(form.DateTimePicker1()->date(), QDate(2010, 6, 2));
  EXPECT_EQ(form.cbtype()->currentText(), "所有分组");
  QTableWidget* custom = form.ValueListEditor1();
  ASSERT_EQ(custom->rowCount(), 1);
  EXPECT_EQ(custom->item(0, 0)->text(), "籍贯");
  EXPECT_EQ(custom->horizontalHeaderItem(0)->text(), "属性名称");
  EXPECT_EQ(custom->horizontalHeaderItem(1)->text(), "属性值");
  // Only the value column can be edited; the property name is fixed.
  EXPECT_FALSE(custom->item(0, 0)->flags() & Qt::ItemIsEditable);

  // The space and the comma are kept exactly as typed.
  form.editname()->setText("张 三,");
  form.editmobilephone()->setText("13800138000");
  custom->item(0, 1)->setText("广州");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "添加成功");
  EXPECT_TRUE(form.isVisible());
  const auto id = lastMember();
  EXPECT_EQ(field(id, "name"), "张 三,");
  // The group id given to setGroup is stored in lb.
  EXPECT_EQ(field(id, "lb"), "0");
  EXPECT_EQ(field(id, "sex"), "男");
  EXPECT_EQ(field(id, "birthday"), "2010-06-02");
  // Both time columns get only the date part of the fixed clock, not its 09:30:00.
  EXPECT_EQ(field(id, "addtime"), "2024-03-15");
  EXPECT_EQ(field(id, "updatetime"), "2024-03-15");
  EXPECT_EQ(field(id, "籍贯"), "广州");
  // A text field left untouched is stored as an empty string, not NULL.
  EXPECT_EQ(field(id, "email"), "");

  // Each press adds one more contact as the fields stand.
  form.Button1()->click();
  // Nothing is cleared or checked between presses, so a second identical row is inserted.
  EXPECT_EQ(test::count(db_, "select count(*) from member"), 2);
  // Button2 only closes the dialog; the rows already added stay.
  form.Button2()->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

// Opens an existing contact in edit mode: every field, the group and the custom column are loaded,
// and saving updates that row in place.
TEST_F(ContactDialogsTest, EditingFillsTheFieldsAndKeepsTheAddTime) {
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  const auto group = test::addGroup(db_, "客户", 0);
  // The stored birthday "1985-5-1 00:00:00" is unpadded and carries a time, yet the picker still
  // reads it as a date.
  const auto id =
      test::addMember(db_, group, "李四", "13900000000", "1985-5-1 00:00:00", "2020-01-01 08:00:00");
  // These columns are written directly in SQL, so the form must load them from the row.
  ASSERT_TRUE(db_.ExecSQL("update member set 籍贯='北京', sex='女', address='海淀' where id=?", {id}));
  TFormAddMember form(db_);
  form.editMember(id);
  form.show();
  EXPECT_EQ(form.windowTitle(), "修改号码资料");
  EXPECT_EQ(form.Edit1()->text(), QString::number(id));
  EXPECT_EQ(form.Button1()->text(), "修改");
  EXPECT_EQ(form.editname()->text(), "李四");
  EXPECT_EQ(form.editaddress()->text(), "海淀");
  EXPECT_EQ(form.cbsex()->currentText(), "女");
  EXPECT_EQ(form.DateTimePicker1()->date(), QDate(1985, 5, 1));
  EXPECT_EQ(form.cbtype()->currentText(), "客户");
  EXPECT_EQ(form.groupId(), group);
  EXPECT_EQ(form.ValueListEditor1()->item(0, 1)->text(), "北京");

  form.editname()->setText("李四四");
  form.ValueListEditor1()->item(0, 1)->setText("上海");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "修改成功");
  EXPECT_EQ(field(id, "name"), "李四四");
  // The add time is kept verbatim, including its time part, while the update time becomes today's
  // date.
  EXPECT_EQ(field(id, "addtime"), "2020-01-01 08:00:00");
  EXPECT_EQ(field(id, "updatetime"), "2024-03-15");
  // A birthday the picker can show is written back in padded form: "1985-5-1 00:00:00" becomes
  // "1985-05-01".
  EXPECT_EQ(field(id, "birthday"), "1985-05-01");
  EXPECT_EQ(field(id, "lb"), std::to_string(group));
  EXPECT_EQ(field(id, "籍贯"), "上海");
  // Editing never inserts a new row.
  EXPECT_EQ(test::count(db_, "select count(*) from member"), 1);
}

// An empty birthday, one the picker cannot parse, and a sex outside the list all survive an
// unchanged save. The birthday is only rewritten once the picker is changed.
TEST_F(ContactDialogsTest, AnEditLeavesWhatThePickerAndListCannotShowUnlessChanged) {
  const auto id = test::addMember(db_, 0, "王五", "13700000000", "");
  const auto odd = test::addMember(db_, 0, "赵六", "13600000000", "五月一日");
  ASSERT_TRUE(db_.ExecSQL("update member set sex='M' where id=?", {odd}));
  for (const auto contact : {id, odd}) {
    TFormAddMember form(db_);
    form.editMember(contact);
    form.show();
    // The first contact's stored sex selects entry 0; "M" matches no entry and leaves the index at
    // -1.
    EXPECT_EQ(form.cbsex()->currentIndex(), contact == odd ? -1 : 0);
    form.Button1()->click();
  }
  EXPECT_EQ(field(id, "birthday"), "");
  EXPECT_EQ(field(odd, "birthday"), "五月一日");
  EXPECT_EQ(field(odd, "sex"), "M");

  TFormAddMember form(db_);
  form.editMember(id);
  form.show();
  form.DateTimePicker1()->setDate(QDate(1999, 9, 9));
  form.Button1()->click();
  EXPECT_EQ(field(id, "birthday"), "1999-09-09");
}

// When the id has no row, the fields stay empty and the save reports that nothing was changed
// instead of inserting.
TEST_F(ContactDialogsTest, EditingAContactThatIsGoneIsNotReportedAsDone) {
  TFormAddMember form(db_);
  form.editMember(4242);
  form.show();
  EXPECT_EQ(form.editname()->text(), "");
  form.Button1()->click();
  EXPECT_EQ(prompt_->lastMessage(), "该号码资料已不存在，可能已被删除，未作修改");
  EXPECT_EQ(test::count(db_, "select count(*) from member"), 0);
}

// Ticking the box shows Panel1, makes the form 234 pixels taller and moves it 120 pixels up;
// unticking hides the panel and restores the height.
TEST_F(ContactDialogsTest, TheCustomColumnsFoldOutAndIn) {
  TFormAddMember form(db_);
  form.show();
  const int height = form.height();
  const int top = form.y();
  EXPECT_FALSE(form.Panel1()->isVisible());
  form.FlatCheckBox1()->click();
  EXPECT_TRUE(form.Panel1()->isVisible());
  EXPECT_EQ(form.height(), height + 234);
  EXPECT_EQ(form.y(), top - 120);
  form.FlatCheckBox1()->click();
  EXPECT_FALSE(form.Panel1()->isVisible());
  EXPECT_EQ(form.height(), height);
}

// Both hidden fields start at "0", and setParentAndOrder fills them. The group's add time keeps
// the full time, unlike a contact's.
TEST_F(ContactDialogsTest, AddGroupInsertsUnderTheGivenParentAndCloses) {
  TMemberLxForm form(db_);
  EXPECT_EQ(form.windowTitle(), "添加客户类别");
  EXPECT_EQ(form.Edit1()->text(), "0");
  EXPECT_EQ(form.Edit2()->text(), "0");
  EXPECT_FALSE(form.Edit1()->isVisibleTo(&form));
  form.setParentAndOrder(0, 1);
  form.editLb()->setText("新客户");
  // The click is queued so that it runs inside exec's modal loop; that is what makes exec return
  // Accepted.
  QTimer::singleShot(0, &form, [&] { form.Button1()->click(); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(prompt_->lastMessage(), "添加成功");
  EXPECT_EQ(test::count(db_,
                        "select count(*) from membertype where lbname='新客户' and sjid=0 and lborder=1 "
                        "and addtime='2024-03-15 09:30:00'"),
            1);
}

// With no groups, the tree holds only the root. Pressing OK without a selection shows a message
// and keeps the dialog open; choosing a row returns its id both through chosenGroup and in
// editsjid.
TEST_F(ContactDialogsTest, MoveTargetTreeHandsBackTheChosenId) {
  {
    TMoveGroup empty(db_);
    EXPECT_EQ(empty.windowTitle(), "请选择目标组");
    ASSERT_EQ(empty.vstreemember()->model()->rowCount(), 1);
    EXPECT_EQ(empty.vstreemember()->model()->rowCount(empty.vstreemember()->model()->index(0, 0)), 0);
    // Nothing chosen: the dialog stays open.
    empty.show();
    empty.Button1()->click();
    EXPECT_EQ(prompt_->lastMessage(), "没有选择任何类别");
    EXPECT_TRUE(empty.isVisible());
    QTreeView* tree = empty.vstreemember();
    tree->selectionModel()->select(tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    empty.Button1()->click();
    EXPECT_EQ(empty.result(), QDialog::Accepted);
    EXPECT_EQ(empty.chosenGroup(), 0);
    EXPECT_EQ(empty.editsjid()->text(), "0");
  }
  // "VIP" is added right after "客户", so its id is a + 1.
  const auto a = test::addGroup(db_, "客户", 0);
  test::addMember(db_, a, "x", "1");
  test::addGroup(db_, "VIP", a);
  TMoveGroup form(db_);
  QTreeView* tree = form.vstreemember();
  const QModelIndex root = tree->model()->index(0, 0);
  // The root row starts expanded.
  EXPECT_TRUE(tree->isExpanded(root));
  const QModelIndex group = tree->model()->index(0, 0, root);
  EXPECT_EQ(group.data().toString(), "客户");  // names without counts
  // This selects VIP, the first child of 客户.
  tree->selectionModel()->select(tree->model()->index(0, 0, group), QItemSelectionModel::ClearAndSelect);
  QTimer::singleShot(0, &form, [&] { form.Button1()->click(); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(form.chosenGroup(), a + 1);
  EXPECT_EQ(form.editsjid()->text().toLongLong(), a + 1);

  // Cancelling leaves no chosen group and an empty editsjid.
  TMoveGroup cancelled(db_);
  QTimer::singleShot(0, &cancelled, [&] { cancelled.Button2()->click(); });
  EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
  EXPECT_EQ(cancelled.chosenGroup(), std::nullopt);
  EXPECT_EQ(cancelled.editsjid()->text(), "");
}

// The search form starts with every box unticked and the picker at 2010-09-13; accepting it in
// that state yields no criteria.
TEST_F(ContactDialogsTest, SearchFormStartsWithEveryCriterionOff) {
  Tsearchform form;
  EXPECT_EQ(form.windowTitle(), "号码搜索");
  for (QCheckBox* box : {form.checkphone(), form.checkname(), form.checkbirth()})
    EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(form.editphone()->text(), "");
  EXPECT_EQ(form.editname()->text(), "");
  EXPECT_EQ(form.DateTimePicker1()->date(), QDate(2010, 9, 13));
  // Button1 is found by its object name.
  QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton*>("Button1")->click(); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  const auto none = form.criteria();
  EXPECT_FALSE(none.phone || none.name || none.birthday);
}

// A criterion is present only when its box is ticked, whatever the fields hold. The birthday is
// reduced to month and day: 1990-03-07 gives "03-07".
TEST_F(ContactDialogsTest, SearchCriteriaAreTheTickedFieldsOnly) {
  struct Case {
    bool phone, name, birth;
  };
  for (const Case c : {Case{true, false, false}, Case{false, true, true}, Case{true, true, true}}) {
    Tsearchform form;
    form.editphone()->setText("13800138000");
    form.editname()->setText("张");
    form.DateTimePicker1()->setDate(QDate(1990, 3, 7));
    form.checkphone()->setChecked(c.phone);
    form.checkname()->setChecked(c.name);
    form.checkbirth()->setChecked(c.birth);
    const auto criteria = form.criteria();
    EXPECT_EQ(criteria.phone, c.phone ? std::optional<std::string>("13800138000") : std::nullopt);
    EXPECT_EQ(criteria.name, c.name ? std::optional<std::string>("张") : std::nullopt);
    EXPECT_EQ(criteria.birthday, c.birth ? std::optional<std::string>("03-07") : std::nullopt);
  }
}

}  // namespace
}  // namespace velqa
