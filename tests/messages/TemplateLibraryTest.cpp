// The template library through its windows on a real account file: the
// category tree, the template list, the dialogs, and the gaps the library
// closes (root, nothing selected, names that are empty or taken).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "MessagesFixture.h"
#include "desktop/TFormPublic.h"
#include "messages/TAddMbForm.h"
#include "messages/TMbAddForm.h"
#include "messages/TMbForm.h"
#include "support/ColumnFit.h"

namespace velqa::test {
namespace {

// Fixture that drives the template windows against seeded tables; each dialog script is registered
// with onModal before the command that shows the dialog runs, so the handler is already waiting
// when the modal opens.
class TemplateLibraryTest : public MessagesFixture {
 public:
  // Clears both tables, then stores two categories (ids 1 and 2) and four templates: one under
  // category 0 (no category), two under 1, one under 2; the literal % in template 3 lets a search
  // show whether % is taken as text or as a pattern.
  void seed() {
    exec("delete from messagelb");
    exec("delete from message");
    exec("insert into messagelb(lbid,lbname,lborder,sjid) values(1,'Work',0,0),(2,'节日',0,0)");
    exec(
        "insert into message(messageid,messagecontent,messagelb,addtime) values"
        "(1,'无类别',0,'2026-01-01 00:00:00'),(2,'开会通知',1,'2026-01-02 00:00:00'),"
        "(3,'50%折扣',1,'2026-01-03 00:00:00'),(4,'新年快乐',2,'2026-01-04 00:00:00')");
  }
  static QTreeWidgetItem* node(TMbForm& form, const QString& caption) {
    // An exact, recursive match on the caption; the first match is returned, or nullptr when no
    // node carries that caption.
    const auto found = form.vsmbtree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  // Selects and focuses a node, as a click does, and runs the click.
  static void click(TMbForm& form, const QString& caption) {
    form.vsmbtree()->setCurrentItem(node(form, caption));
    form.vsmbtreeClick();
  }
  // Renders only the first top-level item and its direct children as "root>a|b"; deeper levels do
  // not show, and a tree with no top-level item is not handled.
  static std::string tree(TMbForm& form) {
    std::string out;
    QTreeWidgetItem* root = form.vsmbtree()->topLevelItem(0);
    out = root->text(0).toStdString() + ">";
    for (int i = 0; i < root->childCount(); ++i)
      out += (i ? "|" : "") + root->child(i)->text(0).toStdString();
    return out;
  }
  static std::string list(TMbForm& form) {
    std::string out;
    for (int r = 0; r < form.templates().rowCount(); ++r)
      out += (r ? "|" : "") + form.templates().text(r, "内容");
    return out;
  }
  // Read straight from the database in id order, so the expected strings are independent of what
  // the window shows; templates come out as "category:content", the format of kSeedTemplates.
  std::string categories() { return column("select lbname from messagelb order by lbid"); }
  std::string templates() {
    return column("select messagelb||':'||messagecontent from message order by messageid");
  }
  void renameTo(std::optional<QString> name) {
    onModal<TFormPublic>([name](TFormPublic& d) {
      // With no name the dialog is left through Button2, the path the cancelled-rename case takes;
      // otherwise the name is typed and Button1 pressed.
      if (!name) return d.Button2()->click();
      d.Edit1()->setText(*name);
      d.Button1()->click();
    });
  }
  void addCategory(const QString& name) {
    onModal<TMbAddForm>([name](TMbAddForm& d) {
      d.editLb()->setText(name);
      d.Button1()->click();
    });
  }
  // The database refuses every `event` ("update on message", ...) until the
  // trigger "refuse" is dropped.
  void refuse(const std::string& event) {
    exec("create trigger refuse before " + event + " begin select raise(abort, 'refused'); end");
  }
  // Adds each text to `category` in one showing of the dialog.
  void addTemplates(const QString& category, const QStringList& texts) {
    onModal<TAddMbForm>([category, texts](TAddMbForm& d) {
      d.ComboBox1()->setEditText(category);
      for (const QString& text : texts) {
        d.Memo1()->setPlainText(text);
        d.Button1()->click();
      }
      d.Button2()->click();
    });
  }
};

const char* const kSeedCategories = "Work|节日";
const std::vector<std::string> kRefused{"GetExecuteNoQuery method error", "refused"};
const char* const kSeedTemplates = "0:无类别|1:开会通知|1:50%折扣|2:新年快乐";

TEST_F(TemplateLibraryTest, CommandsAndTheirGaps) {
  using Test = TemplateLibraryTest;
  // Categories and templates default to the seed, so a case that expects nothing stored gives only
  // its messages; a null list or tree skips that check.
  const struct {
    const char* what;
    std::function<void(Test&, TMbForm&)> act;
    std::vector<std::string> messages;
    const char* categories = kSeedCategories;
    const char* templates = kSeedTemplates;
    const char* list = nullptr;  // the template list afterwards, when it matters
    const char* tree = nullptr;
  } cases[] = {
      {"the root lists the templates stored without category",
       [](Test&, TMbForm& f) { click(f, "所有模板类别"); },
       {},
       kSeedCategories,
       kSeedTemplates,
       "无类别"},
      {"a category lists its own",
       [](Test&, TMbForm& f) { click(f, "Work"); },
       {},
       kSeedCategories,
       kSeedTemplates,
       "开会通知|50%折扣"},
      {"a search takes % as text and looks in every category",
       [](Test&, TMbForm& f) {
         // Only "50%折扣" matches, although the search covers every category; if % were a pattern
         // character it would match all four templates.
         f.Edit1()->setText("%");
         f.Button1()->click();
       },
       {},
       kSeedCategories,
       kSeedTemplates,
       "50%折扣"},
      {"an empty keyword", [](Test&, TMbForm& f) { f.Button1()->click(); }, {"请输入要查询的内容"}},
      {"a new category",
       [](Test& t, TMbForm& f) {
         t.addCategory("促销");
         f.N1Click();
       },
       {"添加成功!"},
       "Work|节日|促销",
       kSeedTemplates,
       nullptr,
       "所有模板类别>Work|节日|促销"},
      {"a taken name, in another letter case",
       [](Test& t, TMbForm& f) {
         // "WORK" is refused against the stored "Work", so the taken-name check ignores letter
         // case.
         t.addCategory("WORK");
         f.N1Click();
       },
       {"已经存在该分组!"}},
      {"an empty name",
       [](Test& t, TMbForm& f) {
         t.addCategory("");
         f.N1Click();
       },
       {"不能为空!"}},
      {"a rename",
       [](Test& t, TMbForm& f) {
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         t.renameTo("Job");
         f.N2Click();
       },
       {"修改成功!"},
       "Job|节日",
       kSeedTemplates,
       nullptr,
       "所有模板类别>Job|节日"},
      {"a rename to the category's own name in another case",
       [](Test& t, TMbForm& f) {
         // Passes because the taken-name check leaves out the category being renamed, even though
         // it ignores case.
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         t.renameTo("work");
         f.N2Click();
       },
       {"修改成功!"},
       "work|节日"},
      {"a rename to a taken name",
       [](Test& t, TMbForm& f) {
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         t.renameTo("节日");
         f.N2Click();
       },
       {"已经存在该分组!"}},
      {"a rename to nothing",
       [](Test& t, TMbForm& f) {
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         t.renameTo("");
         f.N2Click();
       },
       {"不能为空!"}},
      {"a cancelled rename still rebuilds the tree",
       [](Test& t, TMbForm& f) {
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         // The row is inserted behind the window's back; "新" showing in the tree afterwards proves
         // the tree is reloaded from the database even when the dialog is cancelled.
         t.exec("insert into messagelb(lbname,lborder,sjid) values('新',0,0)");
         t.renameTo(std::nullopt);
         f.N2Click();
       },
       {},
       "Work|节日|新",
       kSeedTemplates,
       nullptr,
       "所有模板类别>Work|节日|新"},
      {"a rename of the root",
       [](Test&, TMbForm& f) {
         f.vsmbtree()->setCurrentItem(node(f, "所有模板类别"));
         f.N2Click();
       },
       {"没有选择任何类别"}},
      {"a rename with nothing focused", [](Test&, TMbForm& f) { f.N2Click(); }, {"没有选择任何类别"}},
      {"a category goes with its templates",
       [](Test&, TMbForm& f) {
         // No confirmation is asked: the messages stay empty, and templates 2 and 3 go with
         // category 1 while the uncategorised one stays.
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         f.N3Click();
       },
       {},
       "节日",
       "0:无类别|2:新年快乐",
       nullptr,
       "所有模板类别>节日"},
      {"the root is no category to delete",
       [](Test&, TMbForm& f) {
         f.vsmbtree()->setCurrentItem(node(f, "所有模板类别"));
         f.N3Click();
       },
       {"没有选择任何类别"},
       kSeedCategories,
       kSeedTemplates,
       nullptr,
       "所有模板类别>Work|节日"},
      {"nothing selected to delete", [](Test&, TMbForm& f) { f.N3Click(); }, {"没有选择任何类别"}},
      {"an edit with no template", [](Test&, TMbForm& f) { f.N8Click(); }, {"请选择一行"}},
      {"a hand-over with no template", [](Test&, TMbForm& f) { f.Button2Click(); }, {"选择要发送的内容!"}},
      {"a checked delete with nothing checked", [](Test&, TMbForm& f) { f.N5Click(); }, {"没有选择任何记录"}},
      {"a checked delete",
       [](Test& t, TMbForm& f) {
         // Clicking Work lists its two templates, so the confirmation counts 2; the Yes answer is
         // queued before N5Click because the question is asked during it, and the list ends empty.
         click(f, "Work");
         f.N6Click();
         t.prompt_->nextAnswer(PromptService::Answer::Yes);
         f.N5Click();
       },
       {"即将删除2条记录,是否继续?"},
       kSeedCategories,
       "0:无类别|2:新年快乐",
       ""},
      {"templates added trimmed, quotes and empty texts kept; the list stays until a click",
       [](Test& t, TMbForm& f) {
         click(f, "节日");
         // " 'hi'\r\n" is stored trimmed as 'hi' with its quotes, and the empty text is stored
         // too, both under id 1; the list still shows the 节日 template since N4Click does not
         // reload it.
         t.addTemplates("Work", {" 'hi'\r\n", ""});
         f.N4Click();
       },
       {"添加成功", "添加成功"},
       kSeedCategories,
       "0:无类别|1:开会通知|1:50%折扣|2:新年快乐|1:'hi'|1:",
       "新年快乐"},
      {"a category text naming no category stores nothing",
       [](Test& t, TMbForm& f) {
         // A category text that names no stored category is refused before anything is stored, the
         // same as an empty one.
         t.addTemplates("Nowhere", {"x"});
         f.N4Click();
       },
       {"请先选择一个分组!"}},
      {"no category text stores nothing",
       [](Test& t, TMbForm& f) {
         t.addTemplates("", {"x"});
         f.N4Click();
       },
       {"请先选择一个分组!"}},
      {"an edit stores the trimmed text and keeps the category",
       [](Test& t, TMbForm& f) {
         click(f, "Work");
         // Row 1 of Work's list is "50%折扣"; the dialog opens holding that text with its button
         // caption changed, and "  七折 " is stored as "七折" under category 1.
         f.listviewMb()->selectRow(1);
         t.onModal<TAddMbForm>([](TAddMbForm& d) {
           EXPECT_EQ(d.Memo1()->toPlainText(), "50%折扣");
           EXPECT_EQ(d.Button1()->text(), "修改");
           d.Memo1()->setPlainText("  七折 ");
           d.Button1()->click();
           d.Button2()->click();
         });
         f.N8Click();
       },
       {"修改成功"},
       kSeedCategories,
       "0:无类别|1:开会通知|1:七折|2:新年快乐",
       "开会通知|七折"},
      // A statement the database refuses is told once, in its own words, and
      // never followed by the success message.
      {"a new category the database refuses",
       [](Test& t, TMbForm& f) {
         // The trigger aborts the insert, so the category table stays at the seed and only the
         // kRefused messages are shown.
         t.refuse("insert on messagelb");
         t.addCategory("促销");
         f.N1Click();
       },
       kRefused},
      {"a rename the database refuses",
       [](Test& t, TMbForm& f) {
         // The node is selected before the trigger exists; the tree is still expected to show
         // "Work" afterwards.
         f.vsmbtree()->setCurrentItem(node(f, "Work"));
         t.refuse("update on messagelb");
         t.renameTo("Job");
         f.N2Click();
       },
       kRefused, kSeedCategories, kSeedTemplates, nullptr, "所有模板类别>Work|节日"},
      {"a template the database refuses",
       [](Test& t, TMbForm& f) {
         t.refuse("insert on message");
         t.addTemplates("Work", {"x"});
         f.N4Click();
       },
       kRefused},
      {"an edit the database refuses",
       [](Test& t, TMbForm& f) {
         click(f, "Work");
         f.listviewMb()->selectRow(0);
         t.refuse("update on message");
         t.onModal<TAddMbForm>([](TAddMbForm& d) {
           d.Memo1()->setPlainText("七折");
           d.Button1()->click();
           d.Button2()->click();
         });
         f.N8Click();
       },
       kRefused},
  };
  // Every case starts from a fresh seed, an empty prompt log and a new window, and the check that
  // follows shows the window built its tree from that seed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed();
    prompt_->clear();
    TMbForm form;
    EXPECT_EQ(tree(form), "所有模板类别>Work|节日");
    c.act(*this, form);
    EXPECT_EQ(prompt_->messages(), c.messages);
    EXPECT_EQ(categories(), c.categories);
    if (c.templates) {
      EXPECT_EQ(templates(), c.templates);
    }
    if (c.list) {
      EXPECT_EQ(list(form), c.list);
    }
    if (c.tree) {
      EXPECT_EQ(tree(form), c.tree);
    }
    // None of these commands accepts the window; only handing a template over does.
    EXPECT_NE(form.result(), QDialog::Accepted);
    // Dropped at the end of each case so a refusing trigger cannot leak into the next one.
    exec("drop trigger if exists refuse");
  }
}

TEST_F(TemplateLibraryTest, StoredTimesComeFromTheClockAndDuplicateNamesTakeTheFirst) {
  seed();
  // Category 7 is inserted before 5 under the same name; the template below lands in 5, so "the
  // first" means the lowest id, not the first inserted.
  exec("insert into messagelb(lbid,lbname,lborder,sjid) values(7,'Dup',0,0),(5,'Dup',0,0)");
  TMbForm form;
  addCategory("促销");
  form.N1Click();
  // Both times equal the fixture clock, so the stored times are taken from it and not from the
  // system time.
  EXPECT_EQ(value("select addtime||'|'||updatetime from messagelb where lbname='促销'"),
            "2026-12-14 10:00:00|2026-12-14 10:00:00");
  addTemplates("Dup", {"x"});
  form.N4Click();
  EXPECT_EQ(value("select messagelb||'|'||addtime from message where messagecontent='x'"),
            "5|2026-12-14 10:00:00");
  // Sixty seconds later an edit that leaves the text unchanged still moves updatetime from
  // 10:00:00 to 10:01:00.
  clock_->advance(std::chrono::seconds(60));
  click(form, "Work");
  form.listviewMb()->selectRow(0);
  onModal<TAddMbForm>([](TAddMbForm& d) {
    d.Button1()->click();
    d.Button2()->click();
  });
  form.N8Click();
  EXPECT_EQ(value("select updatetime from message where messageid=2"), "2026-12-14 10:01:00");
}

TEST_F(TemplateLibraryTest, SearchResultsHaveNoAddTimeAndTheSelectedTemplateIsHandedOver) {
  seed();
  TMbForm form;
  form.Edit1()->setText("通知");
  form.Button1Click();
  ASSERT_EQ(form.templates().rowCount(), 1);
  // A search row leaves the add-time column empty, while listing a category fills it, as the next
  // check shows.
  EXPECT_EQ(form.templates().text(0, "添加时间"), "");
  click(form, "Work");
  EXPECT_EQ(form.templates().text(0, "添加时间"), "2026-01-02 00:00:00");
  EXPECT_TRUE(fitsItsColumn(*form.listviewMb(), form.templates().index(0, 2)));
  // The window opens wide enough for every column, the add time's caption too.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // An empty result means no column is cut; the width is printed only when this fails.
  EXPECT_EQ(cutColumns(*form.listviewMb()), "") << form.width();
  // Row 1 after clicking Work is "50%折扣"; handing it over accepts the window and exposes the text.
  form.listviewMb()->selectRow(1);
  form.Button2Click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.selectedText(), "50%折扣");
}

TEST_F(TemplateLibraryTest, AFailingCategoryDeleteDeletesNothingAndKeepsTheNode) {
  seed();
  // Only the delete of template 3, one of Work's, is aborted; template 2 surviving as well shows
  // the category delete is all or nothing.
  exec(
      "create trigger keep before delete on message when old.messageid=3 begin select raise(abort,'kept'); "
      "end");
  TMbForm form;
  form.vsmbtree()->setCurrentItem(node(form, "Work"));
  form.N3Click();
  ASSERT_EQ(prompt_->messages().size(), 1u);
  // One message is shown, and it carries the trigger's text.
  EXPECT_NE(prompt_->lastMessage().find("kept"), std::string::npos);
  EXPECT_EQ(categories(), kSeedCategories);
  EXPECT_EQ(templates(), kSeedTemplates);
  EXPECT_TRUE(node(form, "Work"));
}

}  // namespace
}  // namespace velqa::test
