// The message text of the main window: trimmed as it is typed, counted in
// characters and messages, red once one segment cannot hold it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "MainWindowFixture.h"
#include "data/PublicOperate.h"

namespace velqa::test {
namespace {

class MainFormSendTest : public MainWindowFixture {};

TEST_F(MainFormSendTest, TextIsCountedInMessagesOfTheServicesLength) {
  struct Case {
    int characters;
    const char* smsLength;
    const char* messages;
    bool red;
  };
  const Case cases[] = {
      {0, "60", "0条", false}, {70, "60", "1条", false}, {71, "60", "2条", true},  {121, "60", "3条", true},
      {71, "", "2条", true},   {71, "0", "2条", true},   {140, "80", "2条", true}, {71, "71", "1条", false},
  };
  TMainFrom window;
  const QColor normal = window.palette().color(QPalette::Text);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.characters) + " / " + c.smsLength);
    SetGSetting("短信长度", c.smsLength);
    memo(window)->setPlainText(QString(c.characters, QChar(0x4E2D)));  // 中
    EXPECT_EQ(child<QLabel>(window, "labtextsize")->text(), QString::number(c.characters));
    EXPECT_EQ(child<QLabel>(window, "labts")->text(), QString::fromUtf8(c.messages));
    EXPECT_EQ(memo(window)->palette().color(QPalette::Text), c.red ? QColor(255, 0, 0) : normal);
  }
}

TEST_F(MainFormSendTest, BlanksAtEitherEndGoAsTheyAreTyped) {
  TMainFrom window;
  QPlainTextEdit* text = memo(window);
  QTest::keyClicks(text, "ab ");
  EXPECT_EQ(text->toPlainText(), "ab");
  QTest::keyClicks(text, "c");
  EXPECT_EQ(text->toPlainText(), "abc");

  // A blank typed inside the text stays, and the cursor stays where it was.
  QTextCursor cursor = text->textCursor();
  cursor.setPosition(1);
  text->setTextCursor(cursor);
  QTest::keyClicks(text, " ");
  EXPECT_EQ(text->toPlainText(), "a bc");
  cursor = text->textCursor();
  cursor.setPosition(0);
  text->setTextCursor(cursor);
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(text->toPlainText(), "a bc");
  EXPECT_EQ(text->textCursor().position(), 0);
  EXPECT_EQ(child<QLabel>(window, "labtextsize")->text(), "4");
}

}  // namespace
}  // namespace velqa::test
