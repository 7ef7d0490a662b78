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
