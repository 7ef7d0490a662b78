// The contact book as the operator meets it in the main window: the group
// tree with its counts and commands, the clicked group's contacts with ticks,
// chosen columns and header sorting, and the contact dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <fstream>

#include "ContactWindowFixture.h"
#include "contacts/MemberListModel.h"
#include "contacts/TFormAddMember.h"
#include "contacts/TMemberLxForm.h"
#include "contacts/TMemberShowField.h"
#include "contacts/TMoveGroup.h"
#include "contacts/TTImportForm.h"
#include "contacts/TfrmFieldManager.h"
#include "data/PublicOperate.h"
#include "desktop/TFormPublic.h"
#include "support/ContactBook.h"

namespace velqa::test {
namespace {

class MainFormContactsTest : public ContactWindowFixture {};

TEST_F(MainFormContactsTest, TheCommandsOfTheBookAreOn) {
  TMainFrom window;
  for (const char* name : {"N43", "N1", "N2", "N11", "N13", "N44", "N8", "ItemAddMember", "ItemAddMemberLb"})
    EXPECT_TRUE(child<QAction>(window, name)->isEnabled()) << name;
  for (const char* name : {"RzGroup2Items0", "RzGroup2Items1"})
    EXPECT_TRUE(child<QToolButton>(window, name)->isEnabled()) << name;
  EXPECT_FALSE(child<QAction>(window, "N41")->isVisible());
}

TEST_F(MainFormContactsTest, TheTreeShowsCountsAndAClickListsTheGroupsOwnContacts) {
  open();
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n  供应商[]\n");
  EXPECT_TRUE(tree()->isExpanded(node("所有分组")));
  EXPECT_EQ(headers(), (QStringList{"手机号码", "姓名"}));

  clickGroup("客户");
  EXPECT_EQ(window_->selectedGroup()->Id, std::to_string(customers_));
  EXPECT_EQ(column(0), (QStringList{"13800000003", "13800000001", "13800000002"}));
  EXPECT_EQ(column(1), (QStringList{"张三", "李四", "王五"}));
  clickGroup("所有分组");
  EXPECT_EQ(column(1), QStringList{"钱七"});
}

// The tree starts 160 pixels wide beside the list and keeps that width when
// the window grows; the operator widens it with the splitter, and a caption
// longer than the tree is scrolled to, never cut short.
// The tree starts 160 pixels wide and keeps its width when the window grows;
// a caption wider than that widens it as far as half the room, so that the
// group's count shows; once the operator moves the splitter, the width is his.
TEST_F(MainFormContactsTest, TheTreeIsOnASplitterAndWidensToItsCaptionsUntilTheOperatorSizesIt) {
  open();
  const QString longName = "O'Brien组的百万客户名单第一批";
  addGroup(GMyADO(), longName.toStdString(), beijing_, 1);
  trigger(*window_, "N43");
  QApplication::processEvents();
  auto* splitter = child<QSplitter>(*window_, "Splitter1");
  EXPECT_EQ(tree()->parentWidget(), splitter);
  EXPECT_EQ(list()->parentWidget(), splitter);
  EXPECT_EQ(tree()->width(), 160);
  const int listWidth = list()->width();
  window_->resize(window_->width() + 200, window_->height());
  QApplication::processEvents();
  EXPECT_EQ(tree()->width(), 160);
  EXPECT_EQ(list()->width(), listWidth + 200);

  // The branch that holds the long caption is opened: its caption and count
  // show whole, the tree never wider than the contact list.
  tree()->expand(node("客户"));
  tree()->expand(node("北京"));
  QApplication::processEvents();
  const QModelIndex at = node(longName);
  const int captionWidth = tree()->fontMetrics().horizontalAdvance(at.data().toString());
  EXPECT_GT(tree()->width(), 160);
  EXPECT_LE(tree()->width(), list()->width());
  EXPECT_GT(tree()->visualRect(at).width(), captionWidth);
  EXPECT_LE(tree()->visualRect(at).right(), tree()->viewport()->width());
  EXPECT_EQ(tree()->horizontalScrollBar()->maximum(), 0);

  // The operator narrows the tree: a rebuild leaves it so, and the tree
  // scrolls sideways to the caption.
  QWidget* handle = splitter->handle(1);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip - QPoint(tree()->width() - 170, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(tree()->width() - 170, 0));
  QApplication::processEvents();
  const int chosen = tree()->width();
  trigger(*window_, "N43");
  tree()->expand(node("客户"));
  tree()->expand(node("北京"));
  QApplication::processEvents();
  EXPECT_EQ(tree()->width(), chosen);
  EXPECT_GT(tree()->horizontalScrollBar()->maximum(), 0);
}

// A contact whose group row is gone is reached through the root, as a group
// whose parent is gone is.
TEST_F(MainFormContactsTest, ContactsOfAMissingGroupAreListedUnderTheRoot) {
  open();
  addMember(GMyADO(), suppliers_, "周八", "13600000001");
  addMember(GMyADO(), 9999, "孤儿", "13600000000");
  ASSERT_TRUE(GMyADO().ExecSQL("delete from membertype where lbid=?", {suppliers_}));
  trigger(*window_, "N43");
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n");
  clickGroup("所有分组");
  EXPECT_EQ(column(1), (QStringList{"钱七", "周八", "孤儿"}));
  clickHeader(1);
  EXPECT_EQ(rows().rowCount(), 3);
  clickGroup("客户");
  EXPECT_EQ(column(1), (QStringList{"张三", "李四", "王五"}));
}

TEST_F(MainFormContactsTest, ShownColumnsComeFromTheSettingsAndSortFlipsAroundACustomHeader) {
  ini().writeString("alice", "显示属性", "手机号码,籍贯,\"没 有\",姓名");
  open();
  ASSERT_TRUE(GMyADO().ExecSQL("alter table member add column 籍贯 text"));
  ASSERT_TRUE(GMyADO().ExecSQL("update member set 籍贯=name||'乡'"));
  window_->InitMemberList();
  EXPECT_EQ(headers(), (QStringList{"手机号码", "籍贯", "没 有", "姓名"}));
  EXPECT_EQ(list()->columnWidth(1), 100);
  EXPECT_GT(list()->columnWidth(0), 100);  // and the tick box

  // No rows: the header does nothing, not even flip the direction.
  clickHeader(0);
  EXPECT_EQ(rows().rowCount(), 0);
  clickGroup("客户");
  EXPECT_EQ(column(1), (QStringList{"张三乡", "李四乡", "王五乡"}));
  EXPECT_EQ(column(2), (QStringList{"", "", ""}));

  const QStringList asAdded{"13800000003", "13800000001", "13800000002"};
  const QStringList ascending{"13800000001", "13800000002", "13800000003"};
  const QStringList descending{"13800000003", "13800000002", "13800000001"};
  EXPECT_EQ(column(0), asAdded);
  clickHeader(0);
  EXPECT_EQ(column(0), ascending);
  EXPECT_TRUE(list()->horizontalHeader()->isSortIndicatorShown());
  clickHeader(1);  // the custom column: no order, but the direction flips
  EXPECT_EQ(column(0), asAdded);
  EXPECT_FALSE(list()->horizontalHeader()->isSortIndicatorShown());
  clickHeader(0);  // so this sorts ascending again
  EXPECT_EQ(column(0), ascending);
  clickHeader(0);
  EXPECT_EQ(column(0), descending);
}

TEST_F(MainFormContactsTest, TheCheckIndicatorTicksARowAndAClickBesideItOnlySelects) {
  open();
  clickGroup("客户");
  QStyleOptionViewItem option;
  option.initFrom(list()->viewport());
  option.rect = list()->visualRect(rows().index(1, 0));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect box = list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list());
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_TRUE(rows().rows().checked(1));
  EXPECT_EQ(rows().rows().checkedCount(), 1u);
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(rows().index(2, 1)).center());
  EXPECT_FALSE(rows().rows().checked(2));
  EXPECT_EQ(list()->selectionModel()->selectedRows().first().row(), 2);
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(rows().rows().checkedCount(), 0u);
}

TEST_F(MainFormContactsTest, DeletingAGroupAsksAndTakesItsSubtree) {
  open();
  trigger(*window_, "N1");
  EXPECT_EQ(prompt_->lastMessage(), "选择要删除的节点");
  clickGroup("客户");
  prompt_->nextAnswer(PromptService::Answer::No);
  trigger(*window_, "N1");
  EXPECT_EQ(prompt_->shown().back().caption, "删除分组");
  EXPECT_EQ(prompt_->lastMessage(), "确定要删除该分组码，该分组及其子分组和分组下的号码都将被删除?");
  EXPECT_EQ(rows().rowCount(), 3);

  prompt_->nextAnswer(PromptService::Answer::Yes);
  trigger(*window_, "N1");
  EXPECT_EQ(drawn(), "所有分组\n  供应商[]\n");
  EXPECT_EQ(rows().rowCount(), 0);
  EXPECT_EQ(count(GMyADO(), "select count(*) from member"), 1);
}

TEST_F(MainFormContactsTest, RenameRefusesTheRootAndRenamesAGroup) {
  open();
  clickGroup("所有分组");
  trigger(*window_, "N2");
  EXPECT_EQ(prompt_->lastMessage(), "“所有分组”是根目录，不能重命名");

  clickGroup("供应商");
  onModal<TFormPublic>([](TFormPublic& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "修改分组");
    EXPECT_EQ(dialog.Edit1()->text(), "");
    dialog.Edit1()->setText("老供应商");
    dialog.Button1()->click();
  });
  trigger(*window_, "N2");
  EXPECT_EQ(prompt_->lastMessage(), "修改成功!");
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n  老供应商[]\n");
}

// A statement the database refuses is told once, in its own words and in the
// boxes the database's failures have always had, and never as done.
TEST_F(MainFormContactsTest, AStatementTheDatabaseRefusesIsToldOnceAndNotAsDone) {
  open();
  const struct {
    const char* what;
    const char* event;  // what the database refuses
    std::function<void()> act;
  } cases[] = {
      {"a rename", "update on membertype",
       [this] {
         clickGroup("供应商");
         onModal<TFormPublic>([](TFormPublic& dialog) {
           dialog.Edit1()->setText("老供应商");
           dialog.Button1()->click();
         });
         trigger(*window_, "N2");
       }},
      {"a move up", "update on membertype",
       [this] {
         clickGroup("供应商");
         trigger(*window_, "N41");
       }},
      {"a new subgroup", "insert on membertype",
       [this] {
         clickGroup("客户");
         onModal<TMemberLxForm>([](TMemberLxForm& dialog) {
           dialog.editLb()->setText("上海");
           dialog.Button1()->click();
         });
         trigger(*window_, "N11");
       }},
      {"a new contact", "insert on member",
       [this] {
         clickGroup("供应商");
         onModal<TFormAddMember>([](TFormAddMember& dialog) {
           dialog.editmobilephone()->setText("13400000000");
           dialog.Button1()->click();
           dialog.Button2()->click();
         });
         trigger(*window_, "N13");
       }},
  };
  const std::string tree = drawn().toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(GMyADO().ExecSQL(std::string("create trigger refuse before ") + c.event +
                                 " begin select raise(abort, 'refused'); end"));
    prompt_->clear();
    c.act();
    const auto shown = prompt_->shown();
    ASSERT_EQ(shown.size(), 2u) << prompt_->lastMessage();
    EXPECT_EQ(shown[0].text, "GetExecuteNoQuery method error");
    EXPECT_EQ(shown[1].text, "refused");
    for (const auto& box : shown) {
      EXPECT_EQ(box.caption, "Velqa");
      EXPECT_EQ(box.icon, PromptService::Icon::Information);
    }
    EXPECT_EQ(drawn().toStdString(), tree);
    ASSERT_TRUE(GMyADO().ExecSQL("drop trigger refuse"));
  }
}

TEST_F(MainFormContactsTest, MovesAreRefusedOntoTheGroupOrBelowIt) {
  open();
  clickGroup("客户");
  const auto pick = [this](const QString& caption) {
    onModal<TMoveGroup>([caption](TMoveGroup& dialog) {
      QTreeView* view = dialog.vstreemember();
      const auto found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, caption, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_FALSE(found.isEmpty());
      view->selectionModel()->select(found.first(), QItemSelectionModel::ClearAndSelect);
      dialog.Button1()->click();
    });
  };
  pick("北京");
  trigger(*window_, "N44");
  EXPECT_EQ(prompt_->lastMessage(), "不能移动到自身目录");
  pick("客户");
  trigger(*window_, "N44");
  EXPECT_EQ(prompt_->lastMessage(), "不能移动到自身目录");
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n  供应商[]\n");

  clickGroup("北京");
  pick("供应商");
  trigger(*window_, "N44");
  EXPECT_EQ(prompt_->lastMessage(), "移动成功!");
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n  供应商[]\n    北京[1]\n");
}

TEST_F(MainFormContactsTest, AddingASubgroupAndAContact) {
  open();
  trigger(*window_, "N11");
  EXPECT_EQ(prompt_->lastMessage(), "先选择一个分组");

  clickGroup("客户");
  onModal<TMemberLxForm>([](TMemberLxForm& dialog) {
    EXPECT_EQ(dialog.Edit2()->text(), "3");  // after the largest order of all groups
    dialog.editLb()->setText("上海");
    dialog.Button1()->click();
  });
  child<QToolButton>(*window_, "RzGroup2Items1")->click();
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n    上海[]\n  供应商[]\n");

  // With no group chosen, the contact goes into the root.
  onModal<TFormAddMember>([](TFormAddMember& dialog) {
    EXPECT_EQ(dialog.cbtype()->currentText(), "所有分组");
    dialog.editname()->setText("孙八");
    dialog.editmobilephone()->setText("13500000000");
    dialog.Button1()->click();
    dialog.Button2()->click();
  });
  trigger(*window_, "ItemAddMember");
  EXPECT_EQ(prompt_->messages().at(prompt_->messages().size() - 2),
            "您没有选择任何分组，号码资料将添加在根目录下");
  EXPECT_EQ(prompt_->lastMessage(), "添加成功");
  EXPECT_EQ(count(GMyADO(), "select count(*) from member where lb=0 and name='孙八'"), 1);

  clickGroup("供应商");
  onModal<TFormAddMember>([](TFormAddMember& dialog) {
    EXPECT_EQ(dialog.cbtype()->currentText(), "供应商[]");
    dialog.editmobilephone()->setText("13400000000");
    dialog.Button1()->click();
    dialog.Button2()->click();
  });
  trigger(*window_, "N13");
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n    上海[]\n  供应商[1]\n");
}

TEST_F(MainFormContactsTest, EditingTheSelectedRowReloadsTheGroup) {
  open();
  clickGroup("客户");
  trigger(*window_, "N8");  // no row selected: nothing opens
  list()->selectRow(1);
  onModal<TFormAddMember>([](TFormAddMember& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "修改号码资料");
    EXPECT_EQ(dialog.editname()->text(), "李四");
    EXPECT_EQ(dialog.cbtype()->currentText(), "客户");
    dialog.editname()->setText("李思");
    dialog.Button1()->click();
    dialog.Button2()->click();
  });
  trigger(*window_, "N8");
  EXPECT_EQ(prompt_->lastMessage(), "修改成功");
  EXPECT_EQ(column(1), (QStringList{"张三", "李思", "王五"}));
}

TEST_F(MainFormContactsTest, AReLoginKeepsNothingOfTheOldAccountsBook) {
  ini().writeString("alice", "显示属性", "姓名,手机号码,备注");
  open();
  window_->InitMemberList();
  clickGroup("客户");
  rows().setAllChecked(true);
  clickHeader(0);  // the next header click would sort descending
  ASSERT_EQ(rows().rowCount(), 3);

  accept();
  onLoginWindow([](TFormLogin& form) { typeAndLogin(form, "bob", "pw"); });
  child<QToolButton>(*window_, "RzGroup5Items4")->click();
  ASSERT_EQ(GSetting("LoginName"), "bob");
  EXPECT_EQ(drawn(), "所有分组\n");
  EXPECT_FALSE(window_->selectedGroup());
  EXPECT_EQ(rows().rowCount(), 0);
  EXPECT_EQ(rows().rows().checkedCount(), 0u);
  EXPECT_EQ(headers(), (QStringList{"手机号码", "姓名"}));

  // Bob's own book, sorted ascending on the first click.
  const auto group = addGroup(GMyADO(), "同事", 0);
  addMember(GMyADO(), group, "乙", "13100000002");
  addMember(GMyADO(), group, "甲", "13100000001");
  trigger(*window_, "N43");
  EXPECT_EQ(drawn(), "所有分组\n  同事[2]\n");
  clickGroup("同事");
  clickHeader(0);
  EXPECT_EQ(column(0), (QStringList{"13100000001", "13100000002"}));
}

TEST_F(MainFormContactsTest, ImportShownColumnsAndCustomColumnsOpenFromTheirCommands) {
  open();
  trigger(*window_, "N21");
  EXPECT_EQ(prompt_->lastMessage(), "请先选择一个分组!");

  // A text file's numbers into the chosen group; 完成关闭 rebuilds tree and columns.
  const std::string numbers = home_ + "/numbers.txt";
  std::ofstream(numbers) << "13600136000 13500135000\n";
  clickGroup("供应商");
  onModal<TTImportForm>([numbers](TTImportForm& wizard) {
    wizard.RadioButton2()->click();
    wizard.button("Button1")->click();
    wizard.Edit2()->setText(QString::fromStdString(numbers));
    wizard.button("Button12")->click();
    wizard.button("Button12")->click();
  });
  trigger(*window_, "N29");
  EXPECT_EQ(prompt_->lastMessage(), "导入完成");
  EXPECT_EQ(drawn(), "所有分组\n  客户[3]\n    北京[1]\n  供应商[2]\n");

  onModal<TfrmFieldManager>([](TfrmFieldManager& form) {
    form.editkey()->setText("籍贯");
    form.Button4()->click();
    form.reject();
  });
  trigger(*window_, "N55");
  EXPECT_EQ(prompt_->lastMessage(), "添加成功");

  onModal<TMemberShowField>([](TMemberShowField& dialog) {
    dialog.boxes().back()->setChecked(true);
    dialog.Button1()->click();
  });
  trigger(*window_, "N12");
  // Nothing was stored before: the list showed its two default columns, and
  // the one tick is now the only entry.
  EXPECT_EQ(headers(), (QStringList{"籍贯"}));
}

}  // namespace
}  // namespace velqa::test
