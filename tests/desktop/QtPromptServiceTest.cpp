// Message boxes of the windowed prompt service with texts a service may send:
// what the box shows is cut to a few KB at a character's start, and the box,
// its 确定 included, stays on the screen.
#include "desktop/QtPromptService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>

#include "support/OnModal.h"

namespace velqa {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Shown {
  QString text;
  QString details;
  QRect frame;
  QRect okButton;
  QRect screen;
};

// Shows the text in a box and reads it back once it is on screen.
Shown showAndRead(const std::string& text) {
  Shown shown;
  bool seen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || seen) return;
    seen = true;
    shown.text = box->text();
    shown.details = box->detailedText();
    shown.frame = box->frameGeometry();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    shown.okButton = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    shown.screen = box->screen()->availableGeometry();
    ok->click();
  });
  poll.start(10);
  QtPromptService prompts;
  prompts.message(text, "提示", PromptService::Buttons::Ok, PromptService::Icon::Warning);
  EXPECT_TRUE(seen);
  return shown;
}

TEST(QtPromptServiceTest, ServiceTextsAreCutAndBoxesStayOnTheScreen) {
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"a million letters without a blank", "登陆失败：" + std::string(1'000'000, 'x')},
      {"two hundred thousand Chinese characters", "收信失败：" + repeated("服务器错误", 40'000)},
      {"five thousand short lines", repeated("line\n", 5'000)},
      {"words", repeated("the service says no ", 2'000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown shown = showAndRead(c.text);
    // At most 4 KB of the text itself; the line breaks of a long run come on top.
    const QString whole = QString(shown.details.isEmpty() ? shown.text : shown.details).remove('\n');
    EXPECT_LE(whole.toStdString().size(), 4096u + 6);
    // Cut at a character's start: what is shown is the text's own beginning,
    // broken into lines where a run has no blank.
    const std::string head = shown.text.toStdString();
    ASSERT_GE(head.size(), 6u);
    std::string original = c.text;
    std::erase(original, '\n');
    std::string body = head.substr(0, head.size() - 6);
    std::erase(body, '\n');
    EXPECT_EQ(original.compare(0, body.size(), body), 0);
    EXPECT_TRUE(head.ends_with("……"));
    EXPECT_TRUE(shown.screen.contains(shown.frame))
        << shown.frame.x() << "," << shown.frame.y() << " " << shown.frame.width() << "x"
        << shown.frame.height() << " in " << shown.screen.width() << "x" << shown.screen.height();
    EXPECT_TRUE(shown.screen.contains(shown.okButton));
  }
  // A text of the program's own size is shown whole.
  const Shown plain = showAndRead("登陆失败：密码错误");
  EXPECT_EQ(plain.text.toStdString(), "登陆失败：密码错误");
  EXPECT_TRUE(plain.details.isEmpty());
}

// A message naming a long path (an account name of hundreds of characters)
// shows whole, in a box that stays on the screen.
TEST(QtPromptServiceTest, ALongPathShowsWholeInABoxOnTheScreen) {
  const std::string text =
      "找不到账户数据库文件：/home/operator/.local/share/velqa/DataBase/" + std::string(300, 'q') + ".mdb";
  QtPromptService prompts;
  QObject watchers;
  bool shown = false;
  test::onModal<QMessageBox>(&watchers, [&](QMessageBox& box) {
    shown = true;
    const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_TRUE(label);
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.geometry())) << box.width();
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    // Broken into lines, never shortened.
    EXPECT_EQ(box.text().remove('\n').toStdString(), text);
    box.accept();
  });
  prompts.warning(text);
  EXPECT_TRUE(shown);
}

// A short text makes a narrow box, whose caption a window manager's title
// bar, in its own larger bold font and beside its buttons, would elide: the
// box is as wide as its caption needs there, yet never wider than the screen.
TEST(QtPromptServiceTest, ABoxIsAsWideAsItsCaptionNeedsWithinTheScreen) {
  const struct {
    const char* caption;
    const char* text;
  } cases[] = {
      {"提示", "导入成功"}, {"提示", "添加成功!"}, {"导入资料向导", "请先选择要导入的文件"}, {"Velqa", "OK"}};
  QtPromptService prompts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    QObject watchers;
    bool shown = false;
    test::onModal<QMessageBox>(&watchers, [&](QMessageBox& box) {
      shown = true;
      // The box sizes itself afresh on a change of font or screen, as it
      // does once more after it shows on a window system.
      QEvent fontChange(QEvent::FontChange);
      QApplication::sendEvent(&box, &fontChange);
      QFont title = box.font();
      title.setBold(true);
      title.setPointSizeF(title.pointSizeF() * 1.2);
      const QFontMetrics metrics(title);
      // The caption, the window's icon and three buttons of a line's height.
      EXPECT_GE(box.width(), metrics.horizontalAdvance(box.windowTitle()) + 4 * metrics.height())
          << box.width();
      EXPECT_TRUE(box.screen()->availableGeometry().contains(box.frameGeometry()));
      box.accept();
    });
    prompts.message(c.text, c.caption, PromptService::Buttons::Ok, PromptService::Icon::Information);
    EXPECT_TRUE(shown);
  }
  // A caption wider than the screen leaves the box on it, also once the box
  // has sized itself again after it showed.
  QObject watchers;
  test::onModal<QMessageBox>(&watchers, [&](QMessageBox& box) {
    QEvent fontChange(QEvent::FontChange);
    QApplication::sendEvent(&box, &fontChange);
    QApplication::processEvents();
    EXPECT_LE(box.width(), box.screen()->availableGeometry().width() * 9 / 10);
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.frameGeometry()));
    box.accept();
  });
  prompts.message("导入成功", repeated("导入资料向导", 100), PromptService::Buttons::Ok,
                  PromptService::Icon::Information);
}

// Return answers a question's default button, when the question names one;
// a question whose other answer bills again names the safe one.
TEST(QtPromptServiceTest, ReturnAnswersTheDefaultButton) {
  using Answer = PromptService::Answer;
  struct Case {
    PromptService::Buttons buttons;
    Answer defaultButton;
  } const cases[] = {
      {PromptService::Buttons::YesNo, Answer::No},
      {PromptService::Buttons::YesNo, Answer::Yes},
      {PromptService::Buttons::YesNoCancel, Answer::No},
  };
  for (const Case& c : cases) {
    QtPromptService prompts;
    QObject watchers;
    bool shown = false;
    test::onModal<QMessageBox>(&watchers, [&](QMessageBox& box) {
      shown = true;
      QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(prompts.message("是否重新发送这些号码？", "发送彩信", c.buttons, PromptService::Icon::Question,
                              c.defaultButton),
              c.defaultButton);
    EXPECT_TRUE(shown);
  }
}

}  // namespace
}  // namespace velqa
