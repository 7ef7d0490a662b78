// The message text of the main window: kept as typed, counted trimmed in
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

// The operator's typing stays as typed; only the count (and the send) use
// the trimmed text.
TEST_F(MainFormSendTest, TypingKeepsBlanksAndLineBreaks) {
  TMainFrom window;
  QPlainTextEdit* text = memo(window);
  QTest::keyClicks(text, "a b");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "c ");
  EXPECT_EQ(text->toPlainText(), "a b\nc ");
  EXPECT_EQ(text->textCursor().position(), 6);
  EXPECT_EQ(child<QLabel>(window, "labtextsize")->text(), "5");

  text->setPlainText(" \n ");
  EXPECT_EQ(text->toPlainText(), " \n ");
  EXPECT_EQ(child<QLabel>(window, "labtextsize")->text(), "0");
  EXPECT_EQ(child<QLabel>(window, "labts")->text(), "0条");
}

}  // namespace
}  // namespace velqa::test
