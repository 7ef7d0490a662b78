// The four history lists on a real account file: what each lists between its
// dates and through its filter, the checks, the delete, and the hand-backs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include "MessagesFixture.h"
#include "messages/TReceiveListForm.h"
#include "messages/TTSendForm.h"
#include "messages/Tfrmmmslist.h"
#include "messages/Tfrmmmstemp.h"
#include "support/ColumnFit.h"

namespace velqa::test {
namespace {

// One member of the family: how to make it, and the column of its table that
// marks a row (the one its filter reads, where it has one) under its label.
struct Member {
  // Used only to name the member in failure traces.
  const char* name;
  // Builds the window around the test's shared clipboard.
  std::function<std::unique_ptr<TRecordListForm>(std::shared_ptr<Clipboard>)> make;
  // Table and column names are pasted into SQL text, so they must stay fixed identifiers and never
  // typed input.
  const char* table;
  const char* marker;
  // Column the date pickers bound.
  const char* time;
  // Header caption the marker is read under; markers() finds the cell by this caption, not by
  // column index.
  const char* label;
  // None means the window offers no filter box at all.
  HistoryTable::Filter filter;
};

// Wraps each concrete form type in one factory signature so all four members fit in a single
// array.
template <typename T>
std::function<std::unique_ptr<TRecordListForm>(std::shared_ptr<Clipboard>)> maker() {
  return [](std::shared_ptr<Clipboard> clipboard) { return std::make_unique<T>(std::move(clipboard)); };
}

const Member kMembers[] = {
    {"outbox", maker<TTSendForm>(), "send", "sendphone", "sendtime", "手机号码", HistoryTable::Filter::Exact},
    {"inbox", maker<TReceiveListForm>(), "receive", "phone", "receivetime", "手机号码",
     HistoryTable::Filter::None},
    {"sent MMS", maker<Tfrmmmslist>(), "mmssend", "phone", "sendtime", "手机号码",
     HistoryTable::Filter::Contains},
    {"drafts", maker<Tfrmmmstemp>(), "mmstemp", "mmstitle", "createtime", "彩信标题",
     HistoryTable::Filter::Contains},
};

class HistoryListTest : public MessagesFixture {
 protected:
  // Only the marker and the time are bound as parameters; every other column is left to the
  // table's defaults.
  void insert(const Member& m, const std::string& marker, const std::string& time) {
    exec(std::string("insert into ") + m.table + "(" + m.marker + "," + m.time + ") values(?,?)",
         {marker, time});
  }
  // The list's markers in row order, joined by "|".
  static std::string markers(TRecordListForm& form, const Member& m) {
    std::string out;
    // Rows are read in the list's own order, so the joined string shows the sort as well as the
    // content.
    for (int r = 0; r < form.rows().rowCount(); ++r) out += (r ? "|" : "") + form.rows().text(r, m.label);
    return out;
  }
  static void pick(TRecordListForm& form, QDate start, QDate end) {
    // Only sets the pickers; nothing is listed again until Button1Click or a click on Button1.
    form.DateTimePicker1()->setDate(start);
    form.DateTimePicker2()->setDate(end);
  }
  static void check(TRecordListForm& form, std::initializer_list<int> rows) {
    // Checks rows through the model, as the popup commands see them, without any mouse click.
    for (int r : rows) form.rows().setChecked(r, true);
  }
};

// As opened, the list runs from today with no upper bound, so later days are included. After a
// query, the end day is exclusive: start 14 and end 14 lists nothing, start 13 and end 14 lists
// only 13 23:59:59, and start 14 and end 16 lists 14 and 15.
TEST_F(HistoryListTest, EachMemberListsTheRowsBetweenItsDatesNewestFirst) {
  const QDate today(2026, 12, 14);
  const struct {
    const char* what;
    QDate start;
    QDate end;
    const char* listed;  // null: as opened
  } cases[] = {
      {"as opened: today on, later times included", {}, {}, "future|tomorrow|t10|t00"},
      {"the default dates: today only", today, today.addDays(1), "t10|t00"},
      {"the same day in both pickers", today, today, ""},
      {"a row on the end day is not listed", today.addDays(-1), today, "yesterday"},
      {"the end day moved on", today, today.addDays(2), "tomorrow|t10|t00"},
  };
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    // Empties the table so each member sees only the five rows below.
    exec(std::string("delete from ") + m.table);
    insert(m, "yesterday", "2026-12-13 23:59:59");
    insert(m, "t00", "2026-12-14 00:00:00");
    insert(m, "t10", "2026-12-14 10:00:00");
    insert(m, "tomorrow", "2026-12-15 00:00:00");
    insert(m, "future", "2027-01-01 08:00:00");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // A fresh window for each case, so each one starts from the default pickers.
      auto form = m.make(clipboard_);
      EXPECT_EQ(form->DateTimePicker1()->date(), today);
      EXPECT_EQ(form->DateTimePicker2()->date(), today.addDays(1));
      // Cases without a start date check the list as opened, with no query.
      if (c.start.isValid()) {
        pick(*form, c.start, c.end);
        form->Button1Click();
      }
      EXPECT_EQ(markers(*form, m), c.listed);
    }
  }
}

// Exact matches only the whole typed text, and Contains matches it anywhere. %, _, a backslash and
// a quote match only themselves, and a leading space is kept, so " a_b" finds nothing. Typing "b"
// lists all five rows of the 14th newest first, but never the a%b of the 13th, because the pickers
// still start today.
TEST_F(HistoryListTest, FiltersTakeTypedTextAsTextNeverAsSql) {
  const struct {
    const char* typed;
    const char* exact;     // the outbox: the number as typed
    const char* contains;  // sent MMS and drafts: the text anywhere
  } cases[] = {
      {"a%b", "a%b", "a%b"},    {"%", "", "a%b"}, {"_", "", "a_b"},   {"'", "", "a'b"},
      {"a'b", "a'b", "a'b"},    {" a_b", "", ""}, {"\\", "", "a\\b"}, {"b", "", "a\\b|a'b|a_b|a%b|axb"},
      {"x' or '1'='1", "", ""},
  };
  for (const Member& m : kMembers) {
    // The inbox has no filter, so its phone box must stay hidden, and the member is skipped.
    if (m.filter == HistoryTable::Filter::None) {
      auto form = m.make(clipboard_);
      EXPECT_FALSE(form->editphone()->isVisibleTo(form.get())) << m.name;
      continue;
    }
    SCOPED_TRACE(m.name);
    insert(m, "axb", "2026-12-14 09:00:00");
    insert(m, "a%b", "2026-12-14 09:00:01");
    insert(m, "a_b", "2026-12-14 09:00:02");
    insert(m, "a'b", "2026-12-14 09:00:03");
    insert(m, "a\\b", "2026-12-14 09:00:04");
    insert(m, "a%b", "2026-12-13 09:00:00");  // before the start day
    // One window serves every typed text, so each click of Button1 must replace the list entirely.
    auto form = m.make(clipboard_);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      form->editphone()->setText(c.typed);
      form->Button1()->click();
      EXPECT_EQ(markers(*form, m), m.filter == HistoryTable::Filter::Exact ? c.exact : c.contains);
      // A query the database rejected would surface as a prompt, so none may appear.
      EXPECT_EQ(prompt_->messages().size(), 0u) << prompt_->lastMessage();
    }
  }
}

class HistoryDeleteTest : public HistoryListTest {
 protected:
  // `n` outbox rows of today; their ids are 1..n, listed newest (n) first.
  void fill(int n) {
    TMyADO::Transaction fill(db());
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(
          db().ExecSQL("insert into send(sendphone,sendtime,sendresult) values(?,?,'成功')",
                       {std::to_string(13800000000LL + i),
                        "2026-12-14 0" + std::to_string(i % 10) + ":00:" + std::to_string(10 + i % 50)}));
    }
    fill.Commit();
  }
  // Sorted ids let the window's rows be compared with the table whatever order the list keeps.
  std::string remainingIds(TRecordListForm& form) {
    std::vector<std::int64_t> ids;
    for (std::size_t r = 0; r < form.rows().store().count(); ++r) ids.push_back(form.rows().store().id(r));
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (auto id : ids) out += std::to_string(id) + ",";
    return out;
  }
};

// 10003 rows with 9999, 10000 and 10001 checked put the delete just under, on, and just over one
// block. The zero case must delete nothing and show only an OK notice.
TEST_F(HistoryDeleteTest, CheckedRowsLeaveTableAndListInBlocksOfTenThousand) {
  const int total = 10003;
  for (int checked : {0, 9999, 10000, 10001}) {
    SCOPED_TRACE(checked);
    // Each case starts from the same rows.
    exec("delete from send");
    // Resetting the AUTOINCREMENT counter makes every case's ids start again at 1.
    exec("delete from sqlite_sequence where name='send'");
    fill(total);
    prompt_->clear();
    TTSendForm form(clipboard_);
    ASSERT_EQ(form.rows().rowCount(), total);
    // Checks the first rows in list order. The ids of the rest are captured before the delete, so
    // the remaining rows must keep that exact order.
    for (int r = 0; r < checked; ++r) form.rows().store().setChecked(static_cast<std::size_t>(r), true);
    const auto kept = [&] {
      std::vector<std::int64_t> ids;
      for (int r = checked; r < total; ++r)
        ids.push_back(form.rows().store().id(static_cast<std::size_t>(r)));
      return ids;
    }();
    // The confirmation is answered Yes in advance, so N5Click runs straight through.
    prompt_->nextAnswer(PromptService::Answer::Yes);
    form.N5Click();
    if (checked == 0) {
      EXPECT_EQ(prompt_->messages(), std::vector<std::string>{"没有选择任何记录"});
      EXPECT_EQ(prompt_->shown().front().buttons, PromptService::Buttons::Ok);
    } else {
      EXPECT_EQ(prompt_->messages(),
                std::vector<std::string>{"即将删除" + std::to_string(checked) + "条记录,是否继续?"});
      EXPECT_EQ(prompt_->shown().front().caption, "批量删除");
    }
    // Table and list must lose exactly the checked rows, e.g. 10003 − 10001 leaves 2.
    EXPECT_EQ(value("select count(*) from send"), std::to_string(total - checked));
    ASSERT_EQ(form.rows().rowCount(), total - checked);
    for (std::size_t r = 0; r < kept.size(); ++r) ASSERT_EQ(form.rows().store().id(r), kept[r]);
    // The window's own store must hold just the ids still in the table.
    EXPECT_EQ(remainingIds(form), [&] {
      StringList ids;
      db().QueryColumn("select sendid from send order by sendid", ids);
      std::string out;
      for (const auto& id : ids) out += id + ",";
      return out;
    }());
    // The count of the last load stays.
    EXPECT_EQ(form.labNum()->text(), QString("记录数量：%1").arg(total));
  }
}

// N1 checks all 12000. No deletes nothing. With Yes, the trigger aborts the delete. The count
// stays 12000 even though a first block could have gone, so every block stands or falls together,
// and every check survives.
TEST_F(HistoryDeleteTest, ARefusedOrFailingDeleteKeepsTableListAndChecks) {
  fill(12000);
  // A row the database will not let go, in the second block.
  exec("create trigger keep before delete on send when old.sendid=100 begin select raise(abort,'kept'); end");
  TTSendForm form(clipboard_);
  form.N1Click();

  prompt_->nextAnswer(PromptService::Answer::No);
  form.N5Click();
  EXPECT_EQ(value("select count(*) from send"), "12000");
  EXPECT_EQ(form.rows().rowCount(), 12000);

  prompt_->clear();
  prompt_->nextAnswer(PromptService::Answer::Yes);
  form.N5Click();
  ASSERT_EQ(prompt_->messages().size(), 2u);
  // The failure text starts with 删除失败： and carries the database's own error text.
  EXPECT_EQ(prompt_->messages()[1].rfind("删除失败：", 0), 0u) << prompt_->messages()[1];
  EXPECT_NE(prompt_->messages()[1].find("kept"), std::string::npos);
  EXPECT_EQ(value("select count(*) from send"), "12000");
  EXPECT_EQ(form.rows().rowCount(), 12000);
  EXPECT_EQ(form.rows().store().checkedIds().size(), 12000u);
}

// 成功 checks the three results 成功, 发送成功 and 成功:0, adds them to the hand-checked row and shows 3. 失败
// then checks 失败 and the empty result, shows 2 under the same 成功记录 caption and leaves all five
// checked. 反选 inverts that to none.
TEST_F(HistoryListTest, SuccessThenFailureChecksEveryRowAndCountsTheLastMatch) {
  int second = 0;
  for (const char* result : {"成功", "发送成功", "失败", "", "成功:0"}) {
    exec("insert into send(sendphone,sendtime,sendresult,sendcontent) values('13800000001',?,?,'x')",
         {"2026-12-14 09:00:" + std::to_string(10 + second++), result});
  }
  TTSendForm form(clipboard_);
  EXPECT_EQ(form.labNum()->text(), "记录数量：5");
  form.rows().setChecked(2, true);  // "失败", checked by hand: kept by 成功
  form.N3Click();
  EXPECT_EQ(form.labNum()->text(), "成功记录:3");
  EXPECT_EQ(form.rows().store().checkedRows().size(), 4u);
  form.N4Click();
  EXPECT_EQ(form.labNum()->text(), "成功记录:2");
  EXPECT_EQ(form.rows().store().checkedRows().size(), 5u);
  form.N2Click();
  EXPECT_TRUE(form.rows().store().checkedRows().empty());
}

TEST_F(HistoryListTest, CopyTakesTheFocusedRowNotTheChecks) {
  exec("insert into send(sendphone,sendtime,sendcontent) values('13800000001','2026-12-14 09:00:00','早')");
  exec("insert into send(sendphone,sendtime,sendcontent) values('13800000002','2026-12-14 09:30:00','晚')");
  TTSendForm form(clipboard_);
  clipboard_->setText("before");
  // With no current row, copying only prompts and leaves the clipboard as it was.
  form.N7Click();
  EXPECT_EQ(prompt_->lastMessage(), "请选择一行");
  EXPECT_EQ(clipboard_->text(), "before");
  // A check does not make a row current. Row 1 is the older 09:00 message (newest first), so its
  // content 早 is copied.
  check(form, {0});
  form.list()->setCurrentIndex(form.rows().index(1, 2));
  form.N7Click();
  EXPECT_EQ(clipboard_->text(), "早");

  exec(
      "insert into mmssend(phone,sendtime,mmsfilename) values('13800000003,13800000004','2026-12-14 "
      "09:00:00','a.xml')");
  // In the sent-MMS list the copy takes the phone column whole, comma list and all.
  Tfrmmmslist mms(clipboard_);
  mms.list()->setCurrentIndex(mms.rows().index(0, 0));
  mms.N7Click();
  EXPECT_EQ(clipboard_->text(), "13800000003,13800000004");
}

// Reply needs checked rows. Without them it prompts, the dialog is not accepted and no numbers are
// left to take. After 全选 it accepts and hands back the checked numbers.
TEST_F(HistoryListTest, NumbersGoBackOnlyWhenRowsAreChecked) {
  exec("insert into receive(phone,receivetime) values('13800000001','2026-12-14 09:00:00')");
  TReceiveListForm inbox(clipboard_);
  inbox.N6Click();
  EXPECT_EQ(prompt_->lastMessage(), "没有选择任何记录");
  EXPECT_NE(inbox.result(), QDialog::Accepted);
  EXPECT_FALSE(TakeGPickedNumbers());
  inbox.N1Click();
  inbox.N6Click();
  EXPECT_EQ(inbox.result(), QDialog::Accepted);
  EXPECT_EQ(TakeGPickedNumbers().value_or(StringList{}), StringList{"13800000001"});
}

// Edit needs a current row. Row 1 of the sent list is the older sent1.xml, because the newest
// comes first. The chosen file goes both to chosenText and to Edit1, and the drafts window keeps
// Edit1 hidden. Its 删除 button deletes the checked drafts once the prompt is answered Yes.
TEST_F(HistoryListTest, TheMmsListsHandBackTheFocusedPackageFile) {
  exec(
      "insert into mmssend(phone,sendtime,mmsfilename) values('13800000001','2026-12-14 "
      "09:00:00','sent1.xml')");
  exec(
      "insert into mmssend(phone,sendtime,mmsfilename) values('13800000002','2026-12-14 "
      "09:10:00','sent2.xml')");
  exec(
      "insert into mmstemp(mmstitle,createtime,mmsfilename) values('草稿','2026-12-14 "
      "08:00:00','draft.xml')");
  {
    Tfrmmmslist sent(clipboard_);
    sent.N6Click();
    EXPECT_EQ(prompt_->lastMessage(), "请选择一行");
    EXPECT_NE(sent.result(), QDialog::Accepted);
    EXPECT_EQ(sent.chosenText(), std::nullopt);
    sent.list()->setCurrentIndex(sent.rows().index(1, 0));
    sent.Button2()->click();  // 编辑选中彩信
    EXPECT_EQ(sent.result(), QDialog::Accepted);
    EXPECT_EQ(sent.chosenText(), "sent1.xml");
    EXPECT_EQ(sent.Edit1()->text(), "sent1.xml");
  }
  Tfrmmmstemp drafts(clipboard_);
  drafts.list()->setCurrentIndex(drafts.rows().index(0, 0));
  drafts.Button2()->click();  // 编辑彩信
  EXPECT_EQ(drafts.result(), QDialog::Accepted);
  EXPECT_EQ(drafts.chosenText(), "draft.xml");
  EXPECT_EQ(drafts.Edit1()->text(), "draft.xml");
  EXPECT_FALSE(drafts.Edit1()->isVisibleTo(&drafts));

  drafts.N1Click();
  prompt_->nextAnswer(PromptService::Answer::Yes);
  drafts.Button3()->click();  // 删除
  EXPECT_EQ(value("select count(*) from mmstemp"), "0");
}

// Clicks at x=5 and x=17 of the viewport invert the check, and a click at x=18 does not. That x=18
// click still makes the row current, so the edge lies between 17 and 18.
TEST_F(HistoryListTest, AClickLeftOfTheCheckBoxEdgeInvertsTheCheck) {
  exec("insert into send(sendphone,sendtime) values('13800000001','2026-12-14 09:00:00')");
  TTSendForm form(clipboard_);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget* viewport = form.list()->viewport();
  const int y = form.list()->visualRect(form.rows().index(0, 0)).center().y();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, y));
  EXPECT_TRUE(form.rows().store().checked(0));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(18, y));
  EXPECT_TRUE(form.rows().store().checked(0));
  EXPECT_EQ(form.list()->currentIndex().row(), 0);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(17, y));
  EXPECT_FALSE(form.rows().store().checked(0));
}

// A whole time and a whole mobile number show in their columns, whatever
// width the font needs.
TEST_F(HistoryListTest, TimesAndNumbersAreNeverCut) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    exec(std::string("delete from ") + m.table);
    // The marker is a full mobile number, so the 手机号码 column is tested with its widest usual text.
    insert(m, "13800138000", "2026-12-14 10:00:00");
    auto form = m.make(clipboard_);
    form->show();
    auto* list = form->findChild<QTableView*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 1);
    for (int c = 0; c < list->model()->columnCount(); ++c) {
      const QString label = list->model()->headerData(c, Qt::Horizontal).toString();
      // Only time columns (caption ending in 时间) and the 手机号码 column are held to this rule.
      if (label.endsWith("时间") || label == "手机号码") {
        SCOPED_TRACE(label.toStdString());
        EXPECT_TRUE(fitsItsColumn(*list, list->model()->index(0, c))) << list->columnWidth(c);
      }
    }
  }
}

// The window opens wide enough to show every column whole, caption and all,
// or, on a screen too narrow for that, about as wide as the screen and no wider.
TEST_F(HistoryListTest, EveryColumnShowsWholeWhenTheWindowOpens) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    auto form = m.make(clipboard_);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* list = form->findChild<QTableView*>();
    ASSERT_TRUE(list);
    // Available geometry leaves out taskbars, so the window must fit inside it.
    const int screen = form->screen()->availableGeometry().width();
    EXPECT_LE(form->frameGeometry().width(), screen);
    // A cut column is allowed only when the window already takes at least nine tenths of the
    // screen width.
    if (!cutColumns(*list).empty()) {
      EXPECT_GE(form->frameGeometry().width(), screen * 9 / 10) << cutColumns(*list);
    }
  }
}

// Room the list has beyond its columns goes first to a text that is cut (the
// outbox's content, a draft's file name, neither of them the last column),
// then to the last column; no column is narrower than the window's design,
// nothing is left empty to the right, and a column the operator sized stays.
TEST_F(HistoryListTest, RoomBeyondTheColumnsGoesToTheCutTextThenToTheLastColumn) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<TRecordListForm>()> make;
    const char* insert;
    std::vector<std::string> row;
    // Index of the column whose text is too long at the default size; it is 2 in both cases.
    int cutColumn;
    // Each column's least width; columnsFillTheList fails if any column shrinks below it.
    std::vector<int> design;
  } cases[] = {
      {"outbox",
       [this] { return std::make_unique<TTSendForm>(clipboard_); },
       "insert into send(sendphone,sendcount,sendcontent,sendresult,sendtime) values(?,?,?,?,?)",
       {"13800138000", "1", "尊敬的客户：本周六全场八折", "成功", "2026-12-14 10:00:00"},
       2,
       {109, 103, 110, 133, 81}},
      {"drafts",
       [this] { return std::make_unique<Tfrmmmstemp>(clipboard_); },
       "insert into mmstemp(mmstitle,mmssize,mmsfilename,createtime) values(?,?,?,?)",
       {"新品", "45KB", "/home/op/workmms/新品推荐彩信_第12期.mms", "2026-12-14 10:00:00"},
       2,
       {109, 103, 110, 133}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SqlParams params;
    for (const auto& v : c.row) params.emplace_back(v);
    exec(c.insert, params);
    auto form = c.make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* list = form->findChild<QTableView*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 1);
    // True when no column is under its design width and the widths add up to the viewport exactly,
    // leaving no gap at the right.
    const auto columnsFillTheList = [&] {
      int sum = 0;
      for (int col = 0; col < list->model()->columnCount(); ++col) {
        EXPECT_GE(list->columnWidth(col), c.design[col]) << col;
        sum += list->columnWidth(col);
      }
      return sum == list->viewport()->width();
    };
    // 90 px less than the screen gives the cut text room to grow; the layout may settle later, so
    // the check waits.
    form->resize(form->screen()->availableGeometry().width() - 90, form->height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return fitsItsColumn(*list, list->model()->index(0, c.cutColumn)); }))
        << list->columnWidth(c.cutColumn);
    EXPECT_TRUE(columnsFillTheList());
    EXPECT_EQ(cutColumns(*list), "");
    // Room beyond what the text needs goes to the last column alone.
    std::vector<int> before;
    for (int col = 0; col < list->model()->columnCount(); ++col) before.push_back(list->columnWidth(col));
    // 50 px more must all go to the last column, and every other width must stay as it was.
    form->resize(form->width() + 50, form->height());
    const int last = list->model()->columnCount() - 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->columnWidth(last) == before[last] + 50; }))
        << list->columnWidth(last) - before[last];
    for (int col = 0; col < last; ++col) EXPECT_EQ(list->columnWidth(col), before[col]) << col;
    EXPECT_TRUE(columnsFillTheList());

    // The operator's own width is kept when the window changes size.
    list->horizontalHeader()->resizeSection(c.cutColumn, 300);
    form->resize(form->width() - 100, form->height());
    QApplication::processEvents();
    EXPECT_EQ(list->columnWidth(c.cutColumn), 300);
  }
}

// Checks each window's title, the object name of its table, its header captions in order and its
// popup items. The drafts window has no popup items, or no popup at all, so its list of commands
// is empty.
TEST_F(HistoryListTest, EachMemberCarriesItsWordsAndCommands) {
  const struct {
    std::function<std::unique_ptr<TRecordListForm>()> make;
    const char* caption;
    const char* list;
    const char* columns;
    const char* commands;  // name=caption of each popup item
  } cases[] = {
      {[this] { return std::make_unique<TTSendForm>(clipboard_); }, "发件箱", "listMember",
       "手机号码|计费条数|发送内容|发送结果|发送时间",
       "N1=全选|N2=反选|N3=成功|N4=失败|N5=删除|N6=发短信|N7=复制内容"},
      {[this] { return std::make_unique<TReceiveListForm>(clipboard_); }, "收件箱", "ListViewRec",
       "手机号码|短信内容|发送时间", "N1=全选|N2=反选|N5=删除|N6=回复短信"},
      {[this] { return std::make_unique<Tfrmmmslist>(clipboard_); }, "彩信发送记录", "listMember",
       "手机号码|号码个数|彩信标题|彩信文件名称|彩信大小|发送结果|发送时间",
       "N1=全选|N2=反选|N5=删除|N6=编辑彩信|N7=复制号码"},
      {[this] { return std::make_unique<Tfrmmmstemp>(clipboard_); }, "彩信草稿箱", "listMember",
       "彩信标题|彩信大小|彩信文件名字|创建时间", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    auto form = c.make();
    EXPECT_EQ(form->windowTitle(), c.caption);
    auto* list = form->findChild<QTableView*>(c.list);
    ASSERT_TRUE(list);
    QStringList columns;
    for (int i = 0; i < list->model()->columnCount(); ++i)
      columns << list->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(columns.join("|"), c.columns);
    QStringList commands;
    if (form->PopupMenu1())
      for (QAction* a : form->PopupMenu1()->actions()) commands << a->objectName() + "=" + a->text();
    EXPECT_EQ(commands.join("|"), c.commands);
  }
}

}  // namespace
}  // namespace velqa::test
