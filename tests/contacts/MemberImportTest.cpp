// The contact import wizard driven through its widgets on small workbooks and
// text files, and the rules behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "contacts/CustomColumns.h"
#include "contacts/MemberImport.h"
#include "contacts/TTImportForm.h"
#include "data/MyADO.h"
#include "desktop/TProgressForm.h"
#include "platform/Clock.h"
#include "platform/ScriptedPrompt.h"
#include "platform/WorkbookWire.h"
#include "support/ContactBook.h"
#include "support/OnModal.h"
#include "support/Processes.h"
#include "support/TempHome.h"
#include "support/XlsFixture.h"
#include "support/XlsxFixture.h"

namespace velqa {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One sheet as an .xlsx: digits as numbers, other texts inline, an empty
// text as no cell at all.
void writeXlsxRows(const std::string& path, const Rows& rows) {
  // Cell references use the single letter 'A'+c, so the rows passed here stay within 26 columns.
  std::string data;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    data += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& v = rows[r][c];
      if (v.empty()) continue;
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
      // An all-digit text such as 13800138000 becomes a numeric <v> cell, and anything else
      // becomes an inline string.
      if (v.find_first_not_of("0123456789") == std::string::npos)
        data += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
      else
        data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
    }
    data += "</row>";
  }
  test::writeXlsx(path, test::xlsxParts(data));
}

class MemberImportTest : public testing::TestWithParam<std::string> {
 protected:
  // Routes prompts and file choices to prompt_, which tests read and script, and fixes the clock
  // the import stamps addtime from. TearDown removes both so they do not carry into later tests.
  void SetUp() override {
    setPromptService(prompt_);
    setClock(std::make_shared<FixedClock>(localTime(2024, 3, 15, 9, 30, 0)));
    group_ = test::addGroup(db_, "客户组", 0);
  }
  void TearDown() override {
    setPromptService(nullptr);
    setClock(nullptr);
  }

  // A workbook of the test's format (.xls or .xlsx) holding the rows.
  std::string workbook(const Rows& rows, const std::string& name = "book") {
    // home_.path() is joined without a separator, so it is expected to end with one.
    const std::string path = home_.path() + name + GetParam();
    if (GetParam() == ".xls")
      test::writeXlsFixture(path, {rows});
    else
      writeXlsxRows(path, rows);
    return path;
  }
  // The wizard on the mapping page for the file.
  void toMapping(TTImportForm& wizard, const std::string& path) {
    wizard.setGroup(group_);
    wizard.show();
    // Button1 leads from page 0 to the file page, 1. Button3 leads to the mapping page, 2. A
    // failure prints the last prompt message to explain why the wizard stayed.
    wizard.button("Button1")->click();
    ASSERT_EQ(wizard.PageControl1()->currentIndex(), 1);
    wizard.editfilename()->setText(QString::fromStdString(path));
    wizard.button("Button3")->click();
    ASSERT_EQ(wizard.PageControl1()->currentIndex(), 2) << prompt_->lastMessage();
  }
  std::vector<std::string> column(const std::string& sql, const SqlParams& params = {}) {
    StringList list;
    db_.QueryColumn(sql, list, params);
    return {list.begin(), list.end()};
  }
  // The comma-joined column list, compared before and after an import to check that no column was
  // added.
  std::string columnsOfMember() {
    StringList names;
    db_.GetFieldNames("member", names);
    return names.commaText();
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
  std::int64_t group_ = 0;
};

TEST_P(MemberImportTest, RowsGoIntoTheGroupHeaderIncludedEachNumberOnceAndTheOlderContactKept) {
  // The older contact's number also appears in the sheet, so the import must not replace or repeat
  // it.
  const auto older = test::addMember(db_, group_, "老李", "13700137000");
  const std::string path = workbook({{"手机号码", "姓名", "地址"},
                                     {"13800138000", "张三", ""},
                                     {"13800138000", "张三二", "广州"},
                                     {"13700137000", "李四", "深圳"}});
  const std::string columnsBefore = columnsOfMember();
  TTImportForm wizard(db_);
  toMapping(wizard, path);
  EXPECT_EQ(wizard.cb_Sheets()->count(), 1);
  // The preview shows the first rows under F1, F2, F3.
  ASSERT_EQ(wizard.lv_SrcData()->columnCount(), 3);
  EXPECT_EQ(wizard.lv_SrcData()->horizontalHeaderItem(2)->text(), "F3");
  EXPECT_EQ(wizard.lv_SrcData()->rowCount(), 4);
  EXPECT_EQ(wizard.ListView1()->item(1, 0)->text(), "13800138000");
  // Every column but lb, id, addtime and updatetime, then 组名; the last
  // sheet column is offered first.
  QTableWidget* grid = wizard.vle();
  ASSERT_EQ(grid->rowCount(), 10);
  EXPECT_EQ(grid->item(0, 0)->text(), "姓名");
  EXPECT_EQ(grid->item(8, 0)->text(), "xb");
  EXPECT_EQ(grid->item(9, 0)->text(), "组名");
  EXPECT_EQ(qobject_cast<QComboBox*>(grid->cellWidget(0, 1))->itemText(0), "F3");

  // A column name is matched regardless of case and surrounding spaces: "f2" and " F3 " are
  // accepted.
  wizard.setColumnFor("手机号码", "F1");
  wizard.setColumnFor("姓名", "f2");
  wizard.setColumnFor("地址", " F3 ");
  wizard.button("Button7")->click();
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"导入完成"});
  EXPECT_EQ(wizard.PageControl1()->currentIndex(), 3);
  EXPECT_EQ(wizard.Label6()->text(), "导入完毕，请点完成关闭!");
  EXPECT_EQ(wizard.ProgressBar1()->value(), 120);

  // The header row is imported as a contact, and the repeated 13800138000 and the older number go
  // in once.
  EXPECT_EQ(column("select mobilephone from member where lb=? order by id", {group_}),
            (std::vector<std::string>{"13700137000", "手机号码", "13800138000"}));
  EXPECT_EQ(test::memberField(db_, older, "name"), "老李");
  const auto zhang = std::stoll(*db_.QueryValue("select id from member where mobilephone='13800138000'"));
  // The first of the repeated rows is the one kept.
  EXPECT_EQ(test::memberField(db_, zhang, "name"), "张三");
  EXPECT_EQ(test::memberField(db_, zhang, "address"), "");  // an empty cell is the empty text
  // An unmapped column stays NULL, unlike an empty mapped cell.
  EXPECT_EQ(test::memberField(db_, zhang, "demo"), "<null>");
  EXPECT_EQ(test::memberField(db_, zhang, "addtime"), "2024-03-15 09:30:00");
  // Importing adds no column to member.
  EXPECT_EQ(columnsOfMember(), columnsBefore);

  wizard.button("btnfinish")->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST_P(MemberImportTest, AGroupNameColumnMakesOrReusesSubgroupsDirectlyUnderTheTarget) {
  // 客户 already exists under the target, and a top-level O'Brien exists elsewhere.
  const auto customers = test::addGroup(db_, "客户", group_);
  const auto elsewhere = test::addGroup(db_, "O'Brien", 0);
  const auto older = test::addMember(db_, customers, "老李", "13700137000");
  const std::string path = workbook({{"13700137000", "李四", "客户"},
                                     {"13900139000", "王五", "O'Brien"},
                                     {"13900139000", "王五二", "O'Brien"},
                                     {"13600136000", "赵六", "客户"}});
  const std::string columnsBefore = columnsOfMember();
  TTImportForm wizard(db_);
  toMapping(wizard, path);
  wizard.setColumnFor("手机号码", "F1");
  wizard.setColumnFor("姓名", "F2");
  wizard.setColumnFor("组名", "F3");
  wizard.button("Button7")->click();
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"导入成功"});

  // The existing 客户 subgroup is reused rather than made a second time.
  EXPECT_EQ(test::count(db_, "select count(*) from membertype where lbname='客户'"), 1);
  EXPECT_EQ(column("select mobilephone from member where lb=? order by id", {customers}),
            (std::vector<std::string>{"13700137000", "13600136000"}));
  EXPECT_EQ(test::memberField(db_, older, "name"), "老李");
  // count reads the single lbid value that the query returns.
  const auto made =
      test::count(db_, "select lbid from membertype where lbname=? and sjid=?", {"O'Brien", group_});
  ASSERT_GT(made, 0);
  // A group of the same name outside the target is not reused, so a new one is made under group_.
  EXPECT_NE(made, elsewhere);
  // The new group's lborder is expected to hold the target's id as text.
  EXPECT_EQ(db_.QueryValue("select lborder from membertype where lbid=?", {made}), std::to_string(group_));
  EXPECT_EQ(column("select name from member where lb=?", {made}), std::vector<std::string>{"王五"});
  // Rows with a group name go only into their subgroups, and none goes into the target itself.
  EXPECT_EQ(test::count(db_, "select count(*) from member where lb=?", {group_}), 0);
  EXPECT_EQ(test::count(db_, "select count(*) from member where lb=?", {elsewhere}), 0);
  EXPECT_EQ(columnsOfMember(), columnsBefore);
}

TEST_P(MemberImportTest, WithoutAMobileColumnNothingIsWrittenAndTheWizardStays) {
  const std::string path = workbook({{"13800138000", "张三"}});
  TTImportForm wizard(db_);
  toMapping(wizard, path);
  wizard.setColumnFor("姓名", "F2");
  // F7 lies past this two-column sheet, so the mobile mapping counts as unset and the import is
  // refused.
  wizard.setColumnFor("手机号码", "F7");
  wizard.button("Button7")->click();
  EXPECT_EQ(prompt_->lastMessage(), "必须设定手机号码对应的列");
  EXPECT_EQ(wizard.PageControl1()->currentIndex(), 2);
  EXPECT_EQ(test::count(db_, "select count(*) from member"), 0);
}

// Suite names drop the leading dot, giving xls and xlsx.
INSTANTIATE_TEST_SUITE_P(Formats, MemberImportTest, testing::Values(".xls", ".xlsx"),
                         [](const auto& info) { return info.param.substr(1); });

// Runs the tests below for .xlsx only, through the single-value instantiation at the end.
class MemberImportXlsxTest : public MemberImportTest {};

TEST_P(MemberImportXlsxTest, TheWorkbookTestTakesEitherLetterCaseAndRefusesOtherNames) {
  const std::string upper = home_.path() + "BOOK.XLSX";
  writeXlsxRows(upper, {{"13800138000"}});
  TTImportForm wizard(db_);
  wizard.show();
  wizard.button("Button1")->click();
  // A name without a workbook extension is refused, and the wizard stays on page 1.
  wizard.editfilename()->setText(QString::fromStdString(home_.path() + "numbers.txt"));
  wizard.button("Button3")->click();
  EXPECT_EQ(prompt_->lastMessage(), "请先选择要导入的文件");
  EXPECT_EQ(wizard.PageControl1()->currentIndex(), 1);
  // Button5 browses and receives the upper-case name from the scripted prompt. Button3 then
  // accepts it.
  prompt_->nextFile(upper);
  wizard.button("Button5")->click();
  wizard.button("Button3")->click();
  EXPECT_EQ(wizard.PageControl1()->currentIndex(), 2);
}

// A sheet that states a size smaller than its cells (<dimension ref="A1"/>,
// columns D-F only from row 6): the columns offered reach as far as its cells
// do, and a name typed past them, or no column's name at all, is refused
// rather than imported as empty values.
TEST_P(MemberImportXlsxTest, EveryColumnHoldingDataIsOfferedAndANameTheSheetLacksIsRefused) {
  // Rows 1 to 5 fill A to C and rows 6 to 8 fill A to F, each cell 13800138000 + r*10 + its column
  // index. Row 6, column F (index 5), therefore holds 13800138065.
  std::string data;
  for (int r = 1; r <= 8; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\">";
    for (char c = 'A'; c <= (r >= 6 ? 'F' : 'C'); ++c)
      data += "<c r=\"" + std::string(1, c) + std::to_string(r) + "\"><v>" +
              std::to_string(13800138000LL + r * 10 + (c - 'A')) + "</v></c>";
    data += "</row>";
  }
  auto parts = test::xlsxParts(data);
  for (auto& [name, text] : parts)
    if (name == "xl/worksheets/sheet1.xml") text.insert(text.find("<sheetData>"), "<dimension ref=\"A1\"/>");
  const std::string path = home_.path() + "understated.xlsx";
  test::writeXlsx(path, parts);
  TTImportForm wizard(db_);
  toMapping(wizard, path);
  // The declared size is ignored, and all six columns that hold cells are offered.
  EXPECT_EQ(wizard.ListView1()->columnCount(), 6);
  const auto* box = qobject_cast<QComboBox*>(wizard.vle()->cellWidget(0, 1));
  ASSERT_EQ(box->count(), 6);
  EXPECT_EQ(box->itemText(0), "F6");
  // A name past the last column, a wrong letter and a name that is not a column each give
  // kNoSuchColumn followed by the typed text. Nothing is written, and the wizard stays on the
  // mapping page.
  for (const char* typed : {"F7", "G1", "手机"}) {
    SCOPED_TRACE(typed);
    prompt_->clear();
    wizard.setColumnFor("手机号码", "F1");
    wizard.setColumnFor("姓名", typed);
    wizard.button("Button7")->click();
    EXPECT_EQ(prompt_->messages(),
              std::vector<std::string>{std::string(MemberImport::kNoSuchColumn) + typed});
    EXPECT_EQ(wizard.PageControl1()->currentIndex(), 2);
    EXPECT_EQ(test::count(db_, "select count(*) from member"), 0);
  }
  prompt_->clear();
  wizard.setColumnFor("姓名", "");
  // 姓名 is left unmapped. F6 holds values only in rows 6 to 8, which gives the three numbers below.
  // The filter leaves out any contact stored without a number.
  wizard.setColumnFor("手机号码", "F6");
  wizard.button("Button7")->click();
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"导入完成"});
  EXPECT_EQ(column("select mobilephone from member where mobilephone<>'' order by mobilephone"),
            (std::vector<std::string>{"13800138065", "13800138075", "13800138085"}));
}

// A column typed into a row is the one imported, whatever the list offers
// that begins with it (F10 to F12 and, listed first, F12 itself).
TEST_P(MemberImportXlsxTest, ATypedColumnIsTakenAsTyped) {
  // Two rows of 12 columns, each cell 13800138000 or 13900139000 plus its 1-based column.
  Rows rows(2);
  for (int c = 1; c <= 12; ++c) {
    rows[0].push_back(std::to_string(13800138000LL + c));
    rows[1].push_back(std::to_string(13900139000LL + c));
  }
  TTImportForm wizard(db_);
  toMapping(wizard, workbook(rows));
  QTableWidget* grid = wizard.vle();
  int mobileRow = -1;
  for (int row = 0; row < grid->rowCount(); ++row)
    if (grid->item(row, 0)->text() == "手机号码") mobileRow = row;
  ASSERT_GE(mobileRow, 0);
  auto* box = qobject_cast<QComboBox*>(grid->cellWidget(mobileRow, 1));
  ASSERT_EQ(box->itemText(0), "F12");
  // Keyboard input through QTest needs the wizard to be the active window.
  QApplication::setActiveWindow(&wizard);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
  // Typing "F1" must not be completed to F10, F11 or F12, and "f1" keeps its lower case.
  for (const char* typed : {"F1", "f1", "F12"}) {
    SCOPED_TRACE(typed);
    box->setEditText({});
    box->lineEdit()->setFocus();
    QTest::keyClicks(box->lineEdit(), typed);
    QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(box->currentText().toStdString(), typed);
  }
  // The last text is typed without Tab and taken as typed, so the mobile numbers come from column
  // 1.
  box->setEditText({});
  QTest::keyClicks(box->lineEdit(), "F1");
  wizard.button("Button7")->click();
  EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"导入完成"});
  EXPECT_EQ(column("select mobilephone from member order by mobilephone"),
            (std::vector<std::string>{"13800138001", "13900139001"}));
}

// The wizard keeps its 595 x 372 on every page, whatever the sheet and the
// contact columns hold, standing whole on the screen with its buttons; the
// preview rows and the mapping rows scroll inside it.
TEST_P(MemberImportXlsxTest, EveryPageFitsTheScreenAndItsListsScroll) {
  // 12 extra columns give 22 mapping rows: the 10 a plain table offers plus these.
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(db_.ExecSQL("alter table [member] add 自定义" + std::to_string(i) + " text"));
  Rows rows;
  for (int r = 0; r < 6; ++r) {
    rows.emplace_back();
    for (int c = 0; c < 20; ++c) rows.back().push_back("1380013800" + std::to_string(r));
  }
  const std::string path = home_.path() + "wide.xlsx";
  writeXlsxRows(path, rows);
  TTImportForm wizard(db_);
  const QRect screen = wizard.screen()->availableGeometry();
  // Each page must keep the fixed size, have its frame inside the screen's available area, and
  // show each named button whole inside the wizard.
  const auto fits = [&](const char* page, std::initializer_list<const char*> buttons) {
    SCOPED_TRACE(page);
    QApplication::processEvents();
    EXPECT_EQ(wizard.size(), QSize(595, 372));
    EXPECT_TRUE(screen.contains(wizard.frameGeometry())) << wizard.frameGeometry().y();
    for (const char* name : buttons) {
      QPushButton* b = wizard.button(name);
      EXPECT_TRUE(b->isVisible()) << name;
      EXPECT_TRUE(wizard.rect().contains(QRect(b->mapTo(&wizard, QPoint(0, 0)), b->size()))) << name;
    }
  };
  // Every row of a list can be scrolled into its view.
  const auto scrollsToEveryRow = [](QTableWidget* list) {
    QApplication::processEvents();
    const int last = list->rowCount() - 1;
    list->scrollToItem(list->item(last, 0));
    QApplication::processEvents();
    // True when the last row lies inside the viewport after scrolling to it.
    return list->viewport()->rect().contains(list->visualItemRect(list->item(last, 0)));
  };
  wizard.setGroup(group_);
  wizard.show();
  fits("source type", {"Button1", "Button4"});
  wizard.button("Button1")->click();
  wizard.editfilename()->setText(QString::fromStdString(path));
  wizard.button("Button3")->click();
  ASSERT_EQ(wizard.PageControl1()->currentIndex(), 2) << prompt_->lastMessage();
  fits("mapping", {"Button6", "Button7"});
  ASSERT_EQ(wizard.vle()->rowCount(), 22);
  EXPECT_TRUE(scrollsToEveryRow(wizard.vle()));
  ASSERT_EQ(wizard.ListView1()->rowCount(), 5);
  EXPECT_TRUE(scrollsToEveryRow(wizard.ListView1()));
  // Back through the pages: Button6 to the file page, Button3 and Button7 to the progress page,
  // Button8 back to mapping. Then Button6 and Button2 return to page 0, where the text source
  // opens page 4.
  wizard.button("Button6")->click();
  fits("workbook and sheet", {"Button2", "Button3"});
  EXPECT_TRUE(scrollsToEveryRow(wizard.lv_SrcData()));
  wizard.button("Button3")->click();
  wizard.setColumnFor("手机号码", "F1");
  wizard.button("Button7")->click();
  ASSERT_EQ(wizard.PageControl1()->currentIndex(), 3);
  fits("progress", {"btnfinish", "Button8"});
  wizard.button("Button8")->click();
  wizard.button("Button6")->click();
  wizard.button("Button2")->click();
  wizard.RadioButton2()->setChecked(true);
  wizard.button("Button1")->click();
  ASSERT_EQ(wizard.PageControl1()->currentIndex(), 4);
  fits("text file", {"Button11", "Button12"});
}

// A workbook that never ends (here a pipe no one writes to, named like one)
// is looked at behind the progress window, whose 取消 ends the reading and
// its process; the wizard stays on its page with nothing chosen.
TEST_P(MemberImportXlsxTest, TheFirstLookAtAWorkbookCanBeCancelled) {
  const std::string fifo = home_.path() + "never.xls";
  // Opening a FIFO that no one writes to blocks, so reading the workbook never finishes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TTImportForm wizard(db_);
  wizard.show();
  wizard.button("Button1")->click();
  bool readerRan = false;
  bool offered = false;
  // Runs once the progress form is shown modally. It waits until the reader child process exists,
  // checks that the cancel button is visible, then presses it.
  test::onModal<TProgressForm>(&wizard, [&](TProgressForm& form) {
    readerRan = test::waitFor([] { return !test::childProcesses(::getpid(), "velqa-workbook").empty(); });
    offered = form.Button1()->isVisible();
    form.Button1()->click();
  });
  prompt_->nextFile(fifo);
  wizard.button("Button5")->click();
  EXPECT_TRUE(readerRan);
  EXPECT_TRUE(offered);
  // Cancelling leaves no reader process, no message, no sheets and the wizard on page 1.
  EXPECT_TRUE(test::childProcesses(::getpid(), "velqa-workbook").empty());
  EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
  EXPECT_EQ(wizard.cb_Sheets()->count(), 0);
  EXPECT_EQ(wizard.PageControl1()->currentIndex(), 1);
}

// A workbook without a sheet has nothing to map: 下一步 says so, every time.
TEST_P(MemberImportXlsxTest, AWorkbookWithoutSheetsIsExplainedOnNext) {
  auto parts = test::xlsxParts("<row r=\"1\"><c r=\"A1\"><v>13800138000</v></c></row>");
  for (auto& [name, text] : parts) {
    if (name != "xl/workbook.xml") continue;
    const auto from = text.find("<sheets>");
    const auto to = text.find("</sheets>");
    // to + 9 - from spans from "<sheets>" through the 9 characters of "</sheets>", so the whole
    // list becomes an empty <sheets/>.
    text.replace(from, to + 9 - from, "<sheets/>");
  }
  const std::string path = home_.path() + "empty.xlsx";
  test::writeXlsx(path, parts);
  TTImportForm wizard(db_);
  wizard.show();
  wizard.button("Button1")->click();
  prompt_->nextFile(path);
  wizard.button("Button5")->click();
  EXPECT_EQ(wizard.cb_Sheets()->count(), 0);
  // Pressed twice to check that the explanation comes every time, not only once.
  for (int click = 0; click < 2; ++click) {
    prompt_->clear();
    wizard.button("Button3")->click();
    ASSERT_EQ(prompt_->messages().size(), 1u) << click;
    EXPECT_EQ(prompt_->lastMessage(), TTImportForm::kNoSheets);
    EXPECT_EQ(wizard.PageControl1()->currentIndex(), 1);
  }
}

TEST_P(MemberImportXlsxTest, AWorkbookDamagedPastItsFirstRowsWritesNothing) {
  test::addMember(db_, group_, "老李", "13700137000");
  std::string data;
  for (int r = 1; r <= 6; ++r)
    data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1380013800" +
            std::to_string(r) + "</v></c></row>";
  // The damage is not in a row's last cell, so the preview passes over it.
  data += "<row r=\"7\"><c r=\"AAAAAAA7\"><v>1</v></c><c r=\"B7\"><v>2</v></c></row>";
  const std::string path = home_.path() + "damaged.xlsx";
  test::writeXlsx(path, test::xlsxParts(data));
  TTImportForm wizard(db_);
  toMapping(wizard, path);
  wizard.setColumnFor("手机号码", "F1");
  wizard.button("Button7")->click();
  ASSERT_EQ(prompt_->messages().size(), 1u);
  // The message starts with the failure text and also names the file.
  EXPECT_EQ(prompt_->lastMessage().rfind("导入失败，没有导入任何资料：工作簿中的单元格位置超出范围", 0), 0u)
      << prompt_->lastMessage();
  EXPECT_NE(prompt_->lastMessage().find(path), std::string::npos);
  EXPECT_EQ(wizard.Label6()->text(), "导入失败，没有导入任何资料");
  // Only the contact from before remains, so no row read before the damage was written.
  EXPECT_EQ(test::count(db_, "select count(*) from member"), 1);
  // 取消 leads back to the grid for another try.
  wizard.button("Button8")->click();
  EXPECT_EQ(wizard.PageControl1()->currentIndex(), 2);
}

TEST_P(MemberImportXlsxTest, TheTextPageImportsTheFilesNumbersOnceAndAnUnreadableFileNothing) {
  test::addMember(db_, group_, "老王", "13900139000");
  TTImportForm wizard(db_);
  wizard.setGroup(group_);
  wizard.show();
  wizard.RadioButton2()->click();
  wizard.button("Button1")->click();
  ASSERT_EQ(wizard.PageControl1()->currentIndex(), 4);

  // A file that cannot be opened gives a message, and the button keeps its start label.
  wizard.Edit2()->setText(QString::fromStdString(home_.path() + "missing.txt"));
  wizard.button("Button12")->click();
  EXPECT_EQ(prompt_->lastMessage().rfind("无法打开文件：", 0), 0u) << prompt_->lastMessage();
  EXPECT_EQ(wizard.button("Button12")->text(), "开始导入");

  // The two separators both split numbers. 13800138000 comes twice and 13900139000 is already
  // held. 张三 and 12345 are not taken as numbers.
  prompt_->nextFile(home_.writeFile("numbers.txt", "13800138000,13800138000\r\n13900139000 张三 12345\r\n"));
  wizard.button("Button13")->click();
  wizard.button("Button12")->click();
  EXPECT_EQ(prompt_->lastMessage(), "导入完成");
  // After a successful import the same button becomes the close button, and the next click accepts
  // the dialog.
  EXPECT_EQ(wizard.button("Button12")->text(), "完成关闭");
  EXPECT_EQ(column("select mobilephone from member where lb=? order by id", {group_}),
            (std::vector<std::string>{"13900139000", "13800138000"}));
  wizard.button("Button12")->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Xlsx, MemberImportXlsxTest, testing::Values(".xlsx"));

// An upgraded file holds 邮箱 after the operator's own columns; the wizard
// and the contact dialog follow the table, and a name no statement can take
// fills nothing, though the field manager still lists it.
TEST(MemberImportRules, FieldsFollowTheTableOrderOfAnUpgradedFile) {
  test::TempHome home;
  TMyADO db(home.newAccount("a"));
  // Dropping and re-adding email moves it after the operator's columns, which gives the table
  // order the labels must follow.
  for (const char* sql :
       {"alter table member drop column email", "alter table member add column 籍贯 text",
        "alter table member add column \"a.b\" text", "alter table member add column email text"})
    ASSERT_TRUE(db.ExecSQL(sql)) << sql;
  std::vector<std::string> labels;
  for (const auto& field : MemberImport::Fields(db)) labels.push_back(field.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"姓名", "手机号码", "固定电话", "地址", "备注", "生日", "性别",
                                              "xb", "籍贯", "邮箱", "组名"}));
  // "a.b" is not among the labels and is not fillable, yet List still includes it.
  EXPECT_EQ(CustomColumns::Fillable(db), std::vector<std::string>{"籍贯"});
  EXPECT_EQ(CustomColumns::List(db), (std::vector<std::string>{"籍贯", "a.b"}));
}

TEST(MemberImportRules, LabelsReplaceWholeStandardNamesOnlyAndSheetColumnsAreNamedF) {
  test::TempHome home;
  TMyADO db(home.newAccount("a"));
  // homephone keeps its own name because a label only replaces a whole standard name, as phone
  // becomes 固定电话.
  ASSERT_TRUE(db.ExecSQL("alter table member add column homephone text"));
  ASSERT_TRUE(db.ExecSQL("alter table member add column 组名 text"));
  std::vector<std::string> labels, columns;
  for (const auto& field : MemberImport::Fields(db)) {
    labels.push_back(field.label);
    columns.push_back(field.column);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"姓名", "手机号码", "固定电话", "地址", "备注", "生日", "性别",
                                              "邮箱", "xb", "homephone", "组名", "组名"}));
  // The operator's own 组名 is a column like any other; the last row sorts into subgroups.
  EXPECT_EQ(columns[10], "组名");
  // The final 组名 row has no table column; it is the one that sorts rows into subgroups.
  EXPECT_EQ(columns[11], "");

  // SheetColumnOf with 3 columns maps F1 to F3 onto 0 to 2, ignoring case and outer spaces. A
  // column past 3, F0, a leading zero, a bare F, another letter, trailing text, an empty value and
  // an overflowing number are all refused.
  const struct {
    const char* value;
    std::optional<std::uint32_t> column;
  } cases[] = {{"F1", 0},
               {"f3", 2},
               {" F2 ", 1},
               {"F4", std::nullopt},
               {"F0", std::nullopt},
               {"F01", std::nullopt},
               {"F", std::nullopt},
               {"G1", std::nullopt},
               {"F1x", std::nullopt},
               {"", std::nullopt},
               {"F99999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(MemberImport::SheetColumnOf(c.value, 3), c.column) << c.value;
  WorkbookSheet sheet;
  sheet.columns = 2;
  // A sheet of 2 columns is named F1 and F2.
  EXPECT_EQ(MemberImport::SheetColumns(sheet), (std::vector<std::string>{"F1", "F2"}));
}

// Rows go in blocks: every row of a sheet far longer than a block arrives in
// its order, with its own fields and group, and the first of a repeated
// number is the one kept.
TEST(MemberImportRules, ManyRowsKeepTheirOrderFieldsAndGroups) {
  test::TempHome home;
  TMyADO db(home.newAccount("a"));
  const std::string path = home.path() + "many.xlsx";
  Rows rows;
  std::vector<std::vector<std::string>> byGroup(3);
  for (int i = 0; i < 1000; ++i) {
    // Row 999 repeats row 0's number, and 999 % 3 puts it in row 0's group too.
    const std::string number = std::to_string(13800000000LL + (i == 999 ? 0 : i));
    const std::string group = "组" + std::to_string(i % 3);
    // Every seventh row, from i=0, has an empty address. The others hold a double quote, which
    // must survive the import.
    rows.push_back({number, "名" + std::to_string(i), i % 7 == 0 ? "" : "地址\"" + std::to_string(i), group});
    // The last row repeats the first number in the first row's group: the first is kept.
    if (i < 999) byGroup[i % 3].push_back("名" + std::to_string(i));
  }
  writeXlsxRows(path, rows);
  MemberImport::Mapping mapping;
  mapping.columns = {{"mobilephone", 0}, {"name", 1}, {"address", 2}};
  mapping.groupName = 3;
  const auto result = MemberImport::ImportSheet(db, {path, 0}, mapping, 0, "2024-03-15 09:30:00");
  // rows counts every row read, including the dropped repeat, and groups counts the three 组 names.
  EXPECT_EQ(result.rows, 1000u);
  EXPECT_EQ(result.groups, 3u);
  for (int g = 0; g < 3; ++g) {
    StringList names;
    db.QueryColumn(
        "select name from member where lb=(select lbid from membertype where lbname=?) order by id", names,
        {"组" + std::to_string(g)});
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), byGroup[g]) << g;
  }
  EXPECT_EQ(db.QueryValue("select address from member where name='名500'"), "地址\"500");
  // 名7 has 7 % 7 == 0, so it has the empty address.
  EXPECT_EQ(db.QueryValue("select address from member where name='名7'"), "");
  // Every row shares the one timestamp passed in.
  EXPECT_EQ(db.QueryValue("select count(distinct addtime) from member"), "1");
}

TEST(MemberImportRules, AnImportStoppedByTheOperatorWritesNothing) {
  test::TempHome home;
  TMyADO db(home.newAccount("a"));
  const std::string path = home.path() + "book.xlsx";
  writeXlsxRows(path, {{"13800138000", "客户"}, {"13900139000", "新组"}});
  MemberImport::Mapping mapping;
  mapping.columns = {{"mobilephone", 0}};
  mapping.groupName = 1;
  // A progress callback that returns false stops the import with Cancelled.
  EXPECT_THROW(MemberImport::ImportSheet(db, {path, 0}, mapping, 0, "2024-03-15 09:30:00",
                                         [](std::size_t) { return false; }),
               MemberImport::Cancelled);
  EXPECT_EQ(test::count(db, "select count(*) from member"), 0);
  // Neither contacts nor the group rows made during the stopped run remain.
  EXPECT_EQ(test::count(db, "select count(*) from membertype"), 0);
  // A second run without a callback imports everything, so the stopped run left nothing behind
  // that blocks it.
  const auto result = MemberImport::ImportSheet(db, {path, 0}, mapping, 0, "2024-03-15 09:30:00");
  EXPECT_EQ(result.rows, 2u);
  EXPECT_EQ(result.groups, 2u);
}

}  // namespace
}  // namespace velqa
