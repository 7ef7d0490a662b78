// The commands on the listed contacts and the ways between the contact book
// and the send list, as the operator uses them in the main window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ContactWindowFixture.h"
#include "contacts/TFormAddMember.h"
#include "contacts/TMoveGroup.h"
#include "contacts/Tsearchform.h"
#include "desktop/SendListModel.h"
#include "desktop/SendListView.h"
#include "desktop/TFormPublic.h"
#include "sending/SendList.h"
#include "support/WorkbookCells.h"

namespace velqa::test {
namespace {

// Reads the main window's contact list, send list and prompts in the shapes the assertions
// compare.
class MainFormContactCommandsTest : public ContactWindowFixture {
 protected:
  std::string ticks() const {
    std::string out;
    // One character per row, 'x' for ticked and '.' for not. Three rows with the first and third
    // ticked give "x.x".
    for (std::size_t r = 0; r < rows().rows().size(); ++r) out += rows().rows().checked(r) ? 'x' : '.';
    return out;
  }
  std::vector<std::string> sendList() const {
    std::vector<std::string> out;
    // Copies the send list's entries in their stored order, so the tests can assert on that order.
    for (std::size_t i = 0; i < window_->sendList().count(); ++i) out.emplace_back(window_->sendList()[i]);
    return out;
  }
  std::size_t messageCount() const { return prompt_->messages().size(); }
  SendListView* phones() const { return child<SendListView>(*window_, "vsttreePhone"); }
  // Drops data on the send list as a drag from elsewhere would; whether the
  // drag was taken on entering.
  bool drop(const QMimeData& data) {
    // Both events target the viewport at its centre, which is where a view receives drag-and-drop.
    const QPoint at = phones()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(phones()->viewport(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(phones()->viewport(), &dropped);
    // Both events are sent synchronously, so the data has been handled by the time this returns.
    // The result is true only if both the enter and the drop were accepted.
    return enter.isAccepted() && dropped.isAccepted();
  }
};

using Answer = PromptService::Answer;

// Uses a freshly made window without open(), so these commands are enabled before any group is
// shown.
TEST_F(MainFormContactCommandsTest, TheListCommandsAndTheSendListLinksAreOn) {
  TMainFrom window;
  for (const char* name : {"N9", "N10", "N14", "N15", "N28", "N32", "N33", "N34", "N35", "N36",
                           "y1", "N45", "N59", "N24", "N48", "N49", "N50", "N51", "N30", "N31"})
    EXPECT_TRUE(child<QAction>(window, name)->isEnabled()) << name;
  for (const char* name : {"RzGroup2Items3", "ToolButton1", "ToolButton3", "ToolButton4"})
    EXPECT_TRUE(child<QToolButton>(window, name)->isEnabled()) << name;
  for (const char* name : {"CheckBox1", "CheckBox2"})
    EXPECT_TRUE(child<QCheckBox>(window, name)->isEnabled());
}

TEST_F(MainFormContactCommandsTest, TicksFromTheBoxesAndACountedSelection) {
  open();
  clickGroup("客户");
  child<QCheckBox>(*window_, "CheckBox1")->click();
  EXPECT_EQ(ticks(), "xxx");
  // CheckBox1 ticks every row and then unticks every row. CheckBox2 inverts the ticks, so ".x."
  // becomes "x.x".
  child<QCheckBox>(*window_, "CheckBox1")->click();
  EXPECT_EQ(ticks(), "...");
  rows().setChecked(1, true);
  child<QCheckBox>(*window_, "CheckBox2")->click();
  EXPECT_EQ(ticks(), "x.x");

  // The watcher is armed before the command, because the count dialog runs modally inside the
  // trigger call.
  const auto count = [this](const QString& typed) {
    onModal<TFormPublic>([typed](TFormPublic& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "选择数量");
      EXPECT_EQ(dialog.Label1()->text(), "输入选择数量:");
      dialog.Edit1()->setText(typed);
      dialog.Button1()->click();
    });
    trigger(*window_, "N28");
  };
  count("两个");
  // Text that is not a whole number is refused with a message, and the ticks stay as they were.
  EXPECT_EQ(prompt_->lastMessage(), "“两个”不是有效的整数");
  EXPECT_EQ(ticks(), "x.x");
  count("-1");
  // A negative count changes no ticks.
  EXPECT_EQ(ticks(), "x.x");
  count("2");
  // Two ticks the first two rows and unticks the rest, so "x.x" becomes "xx.".
  EXPECT_EQ(ticks(), "xx.");
  trigger(*window_, "N34");  // no China Unicom number among them
  EXPECT_EQ(ticks(), "...");
}

TEST_F(MainFormContactCommandsTest, DeleteAsksAndAFailureKeepsRowsTicksAndData) {
  open();
  trigger(*window_, "N9");
  EXPECT_EQ(prompt_->lastMessage(), "没有选择要删除的记录");
  clickGroup("客户");
  rows().setChecked(0, true);
  rows().setChecked(2, true);

  // Answering No leaves all three rows. The question states how many ticked rows would go.
  prompt_->nextAnswer(Answer::No);
  trigger(*window_, "N9");
  EXPECT_EQ(prompt_->shown().back().caption, "删除记录");
  EXPECT_EQ(prompt_->lastMessage(), "2条记录将被删除,是否继续?");
  EXPECT_EQ(rows().rowCount(), 3);

  // The database trigger aborts any delete of 王五. Because the ticked rows go in a single
  // statement, none of them is removed, and the rows and ticks stay as they were.
  ASSERT_TRUE(
      GMyADO().ExecSQL("create trigger keep before delete on member when old.name='王五' begin select "
                       "raise(abort,'被保护'); end"));
  const std::size_t before = messageCount();
  prompt_->nextAnswer(Answer::Yes);
  child<QToolButton>(*window_, "ToolButton4")->click();
  ASSERT_EQ(messageCount(), before + 2);  // the question and one error
  EXPECT_EQ(prompt_->lastMessage(), "删除失败：被保护");
  EXPECT_EQ(ticks(), "x.x");
  EXPECT_EQ(count(GMyADO(), "select count(*) from member where lb=?", {customers_}), 3);

  // With the trigger dropped, the same two ticked rows are deleted. Only 李四 remains, and the group
  // counts in the tree follow.
  ASSERT_TRUE(GMyADO().ExecSQL("drop trigger keep"));
  prompt_->nextAnswer(Answer::Yes);
  trigger(*window_, "N9");
  EXPECT_EQ(prompt_->lastMessage(), "删除成功!");
  EXPECT_EQ(column(1), QStringList{"李四"});
  EXPECT_EQ(drawn(), "所有分组\n  客户[1]\n    北京[1]\n  供应商[]\n");
}

TEST_F(MainFormContactCommandsTest, MovedContactsLeaveTheListForTheChosenGroup) {
  open();
  clickGroup("客户");
  trigger(*window_, "y1");
  EXPECT_EQ(prompt_->lastMessage(), "没有选择要移动的记录");
  rows().setChecked(1, true);
  // The step selects 供应商 by searching the whole group tree for an exact name, taking at most one
  // match, before pressing the button.
  onModal<TMoveGroup>([](TMoveGroup& dialog) {
    QTreeView* view = dialog.vstreemember();
    const auto found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, "供应商", 1,
                                            Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    view->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect);
    dialog.Button1()->click();
  });
  trigger(*window_, "y1");
  EXPECT_EQ(prompt_->lastMessage(), "移动成功!");
  EXPECT_EQ(column(1), (QStringList{"张三", "王五"}));
  EXPECT_EQ(drawn(), "所有分组\n  客户[2]\n    北京[1]\n  供应商[1]\n");
}

TEST_F(MainFormContactCommandsTest, AppointmentNumbersNeedTheirColumn) {
  open();
  // With no group shown, the list is empty and the command only says so.
  trigger(*window_, "N45");
  EXPECT_EQ(prompt_->lastMessage(), "没有记录");
  clickGroup("客户");
  const std::size_t before = messageCount();
  trigger(*window_, "N45");
  EXPECT_EQ(messageCount(), before + 1);
  // While the table has no 预约号 column, the command names that column in its single message.
  EXPECT_NE(prompt_->lastMessage().find("预约号"), std::string::npos);

  ASSERT_TRUE(GMyADO().ExecSQL("alter table member add column 预约号 text"));
  trigger(*window_, "N45");
  EXPECT_EQ(prompt_->lastMessage(), "生成成功!");
  StringList numbers;
  GMyADO().QueryColumn("select 预约号 from member where lb=? order by id", numbers, {customers_});
  // The numbers are three digits with leading zeros, given in id order within the shown group.
  EXPECT_EQ(numbers, (StringList{"001", "002", "003"}));
}

TEST_F(MainFormContactCommandsTest, TheSearchListsMatchesOfAllGroupsUnderTheShownColumns) {
  open();
  ini().writeString("alice", "显示属性", "手机号码,姓名,地址");
  window_->InitMemberList();
  const auto literal = addMember(GMyADO(), suppliers_, "促销50%_'组", "13600000001");
  addMember(GMyADO(), customers_, "促销50xx'组", "13600000002");
  ASSERT_TRUE(GMyADO().ExecSQL("update member set address='北京路' where id=?", {literal}));
  clickGroup("客户");

  // Pressing the button with no criterion ticked leaves the list unchanged.
  onModal<Tsearchform>([](Tsearchform& dialog) { child<QPushButton>(dialog, "Button1")->click(); });
  child<QToolButton>(*window_, "ToolButton3")->click();
  EXPECT_EQ(rows().rowCount(), 4);  // nothing asked for: the list stays

  onModal<Tsearchform>([](Tsearchform& dialog) {
    dialog.checkname()->setChecked(true);
    // The search text contains %, _ and a quote. Only the literal name matches: the similar name
    // in 客户 is not found, while the supplier is found even though 客户 is the group shown.
    dialog.editname()->setText("50%_'");
    child<QPushButton>(dialog, "Button1")->click();
  });
  child<QToolButton>(*window_, "ToolButton3")->click();
  EXPECT_EQ(column(0), QStringList{"13600000001"});
  // The columns follow the 显示属性 order, so column 0 is the phone number and column 2 is the
  // address.
  EXPECT_EQ(column(2), QStringList{"北京路"});
}

TEST_F(MainFormContactCommandsTest, ExportWritesEveryContactAndTellsOnlyAFailure) {
  open();
  const std::size_t before = messageCount();
  // A name without an extension is written as an .xlsx file. A successful export adds no message.
  prompt_->nextFile(home_ + "/联系人");
  child<QToolButton>(*window_, "RzGroup2Items3")->click();
  EXPECT_EQ(prompt_->shown().back().caption, "导出数据");
  EXPECT_EQ(messageCount(), before);
  const Workbook book = test::readWorkbook(home_ + "/联系人.xlsx");
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "Sheet1");
  EXPECT_EQ(book.sheets[0].cells.back().row, 5u);  // the header and five contacts

  prompt_->nextFile(home_ + "/没有这个文件夹/导出.xlsx");
  trigger(*window_, "N24");
  EXPECT_EQ(prompt_->lastMessage().rfind("导出失败：", 0), 0u) << prompt_->lastMessage();
  // A path in a folder that does not exist fails with a message starting with 导出失败：, and the
  // folder is not created.
  EXPECT_FALSE(std::filesystem::exists(home_ + "/没有这个文件夹"));

  // An account file that cannot be opened is told once, and nothing is written.
  const std::string account = GConnectionString();
  const std::string broken = home_ + "/坏的.mdb";
  std::ofstream(broken, std::ios::binary) << "not a database, not at all";
  SetGConnectionString(broken);
  const std::size_t shown = messageCount();
  prompt_->nextFile(home_ + "/导出2.xlsx");
  trigger(*window_, "N24");
  // The account connection is restored before the assertions, so a failed check cannot leave later
  // steps on the broken file.
  SetGConnectionString(account);
  ASSERT_EQ(messageCount(), shown + 1);
  EXPECT_EQ(prompt_->lastMessage().rfind("错误信息：", 0), 0u) << prompt_->lastMessage();
  EXPECT_FALSE(std::filesystem::exists(home_ + "/导出2.xlsx"));
}

TEST_F(MainFormContactCommandsTest, PastedNumbersGoIntoTheSelectedGroup) {
  open();
  // The numbers are read from commas, line breaks, spaces and surrounding text. 13600000000
  // appears twice here.
  clipboard_->setText("13800000003,13600000000\n13600000000 号码13500000000");
  trigger(*window_, "N59");
  EXPECT_EQ(prompt_->lastMessage(), "请选择一个要保存的子分组!");
  clickGroup("供应商");
  trigger(*window_, "N59");
  // 供应商 gains three contacts, because the repeated number is stored only once. The contact list
  // itself is not reloaded.
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n  供应商[3]\n");
  EXPECT_EQ(rows().rowCount(), 0);  // the list is not reloaded
}

TEST_F(MainFormContactCommandsTest, TickedNumbersComeInWithoutHyphensBlacklistedOrRepeatedOnes) {
  open();
  const auto blacklist = addGroup(GMyADO(), "黑名单", 0, 3);
  addMember(GMyADO(), blacklist, "拒收", "13900000009");
  // The hyphenated number and its plain form collapse to one entry. The blacklisted 13900000009
  // and the short 12345 do not come in.
  for (const char* number : {"139-0000-0001", "13900000001", "13900000009", "12345", "13000000002"})
    addMember(GMyADO(), suppliers_, "供", number);
  window_->sendList().addNumber("15000000000");
  window_->sendListModel().refresh();
  clickGroup("供应商");
  trigger(*window_, "N14");
  child<QToolButton>(*window_, "ToolButton1")->click();
  // Sorted, the number typed before among them.
  EXPECT_EQ(sendList(), (std::vector<std::string>{"13000000002", "13900000001", "15000000000"}));
  EXPECT_EQ(child<QLabel>(*window_, "labzs")->text(), "3");
  EXPECT_EQ(phones()->model()->rowCount(), 3);

  trigger(*window_, "N48");
  // Adding again when every ticked number is already in the send list only says so.
  EXPECT_EQ(prompt_->lastMessage(), "没有新的号码需要添加!");
  // The carrier items tick exactly that carrier's contacts first.
  clickGroup("客户");
  addMember(GMyADO(), customers_, "联通", "13100000000");
  // The group is clicked a second time so the list reloads with the new contact as its fourth row.
  clickGroup("客户");
  rows().setAllChecked(true);
  trigger(*window_, "N50");
  // All four rows were ticked, yet only the China Unicom contact stays ticked. Its number is the
  // one added, making four entries.
  EXPECT_EQ(ticks(), "...x");
  EXPECT_EQ(window_->sendList().count(), 4u);
  EXPECT_TRUE(window_->sendList().contains("13100000000"));
}

TEST_F(MainFormContactCommandsTest, ADroppedGroupAppendsItsSubtreeDepthFirst) {
  open();
  const auto haidian = addGroup(GMyADO(), "海淀", beijing_, 1);
  addMember(GMyADO(), haidian, "孙", "13500000000");
  addMember(GMyADO(), customers_, "重复", "13800000003");
  // After N43 and one typed number, the send list holds exactly that one entry.
  trigger(*window_, "N43");
  window_->sendList().addNumber("15000000000");
  window_->sendListModel().refresh();

  QMimeData other;
  other.setText("13700000000");
  EXPECT_TRUE(drop(other));  // every drag is taken; only a group adds numbers
  QMimeData empty;
  EXPECT_TRUE(drop(empty));
  EXPECT_EQ(window_->sendList().count(), 1u);

  clickGroup("客户");
  const std::unique_ptr<QMimeData> dragged(tree()->model()->mimeData({node("客户")}));
  ASSERT_TRUE(dragged);
  const std::size_t before = messageCount();
  // The drop adds silently. Numbers already present, such as the repeated 13800000003, appear
  // once, and the nested 海淀 number comes last.
  drop(*dragged);
  EXPECT_EQ(messageCount(), before);
  EXPECT_EQ(sendList(), (std::vector<std::string>{"15000000000", "13800000003", "13800000001", "13800000002",
                                                  "13900000000", "13500000000"}));
  EXPECT_EQ(phones()->model()->rowCount(), 6);
  EXPECT_EQ(child<QLabel>(*window_, "labzs")->text(), "6");
  drop(*dragged);
  // Dropping the same group again adds nothing and says so.
  EXPECT_EQ(prompt_->lastMessage(), "没有新的号码需要加入!");
}

TEST_F(MainFormContactCommandsTest, ADroppedRootTakesTheContactsOfMissingGroupsToo) {
  open();
  // This contact's group id matches no group in the tree, yet a dropped root still takes it.
  addMember(GMyADO(), 9999, "孤儿", "13600000000");
  trigger(*window_, "N43");
  clickGroup("所有分组");
  const std::unique_ptr<QMimeData> dragged(tree()->model()->mimeData({node("所有分组")}));
  ASSERT_TRUE(dragged);
  drop(*dragged);
  std::vector<std::string> added = sendList();
  // The root's own numbers first, then its groups' depth first.
  ASSERT_EQ(added.size(), 6u);
  // Only the first two entries, the root's own numbers, are sorted, because the test does not fix
  // their order among themselves.
  std::sort(added.begin(), added.begin() + 2);
  EXPECT_EQ(added, (std::vector<std::string>{"13600000000", "13700000000", "13800000003", "13800000001",
                                             "13800000002", "13900000000"}));
}

TEST_F(MainFormContactCommandsTest, TheSendListIsSavedIntoAGroupOrOneNumberAsAContact) {
  open();
  trigger(*window_, "N30");
  // An empty send list is refused before any group is checked.
  EXPECT_EQ(prompt_->lastMessage(), "没有号码需要保存");
  for (const char* number : {"13800000001", "13600000000", "13600000001"}) window_->sendList().add(number);
  window_->sendListModel().refresh();
  trigger(*window_, "N30");
  EXPECT_EQ(prompt_->lastMessage(), "请选择一个要保存的子分组!");
  clickGroup("客户");
  const std::size_t before = messageCount();
  trigger(*window_, "N30");
  EXPECT_EQ(messageCount(), before);
  // All three numbers are saved into 客户. 13800000001 keeps its existing name 李四, as the following
  // check shows.
  EXPECT_EQ(drawn(), "所有分组\n  客户[5]\n    北京[1]\n  供应商[]\n");
  EXPECT_EQ(GMyADO().QueryValue("select name from member where mobilephone='13800000001'"), "李四");

  trigger(*window_, "N31");
  EXPECT_EQ(prompt_->lastMessage(), "没有选择任何号码");
  phones()->selectionModel()->setCurrentIndex(phones()->model()->index(1, 0),
                                              QItemSelectionModel::ClearAndSelect);
  // The dialog opens with the selected number filled in and the root chosen (group id 0). Pressing
  // save and then close stores the contact at the root after a warning.
  onModal<TFormAddMember>([](TFormAddMember& dialog) {
    EXPECT_EQ(dialog.editmobilephone()->text(), "13600000000");
    EXPECT_EQ(dialog.cbtype()->currentText(), "所有分组");
    EXPECT_EQ(dialog.groupId(), 0);
    dialog.Button1()->click();
    dialog.Button2()->click();
  });
  trigger(*window_, "N31");
  // The warning is the second-to-last message, because one more message follows it.
  EXPECT_EQ(prompt_->messages().at(prompt_->messages().size() - 2),
            "您没有选择任何分组，号码资料将保存在根目录下");
  EXPECT_EQ(count(GMyADO(), "select count(*) from member where lb=0 and mobilephone='13600000000'"), 1);
}

}  // namespace
}  // namespace velqa::test
