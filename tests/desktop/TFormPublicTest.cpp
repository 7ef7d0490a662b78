/*
 * Checks the default words of the TFormPublic dialog and what setWords does. Also checks that
 * Button1 accepts and keeps the typed text while Button2 rejects.
 */
#include "desktop/TFormPublic.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace velqa {
namespace {

TEST(TFormPublic, OpensWithItsOwnWords) {
  TFormPublic form;
  EXPECT_EQ(form.windowTitle(), "修改分组");
  auto* label = form.findChild<QLabel*>("Label1");
  auto* edit = form.findChild<QLineEdit*>("Edit1");
  ASSERT_TRUE(label && edit);
  EXPECT_EQ(label->text(), "输入新的名称：");
  EXPECT_EQ(edit->text(), "");
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "确定");
  EXPECT_EQ(form.findChild<QPushButton*>("Button2")->text(), "取消");
}

TEST(TFormPublic, OkReturnsTheTextAsTypedAndCancelReturnsNothing) {
  TFormPublic form;
  form.setWords("查询号码", "输入要查询的号码:");
  EXPECT_EQ(form.Label1()->text(), "输入要查询的号码:");
  // singleShot fires once the event loop of exec runs, so the clicks happen inside exec.
  QTimer::singleShot(0, &form, [&] {
    form.Edit1()->setText(" 13800138000");
    form.Button1()->click();
  });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  // The leading blank survives, since text returns what was typed without trimming.
  EXPECT_EQ(form.text(), " 13800138000");

  TFormPublic other;
  QTimer::singleShot(0, &other, [&] {
    other.Edit1()->setText("x");
    other.findChild<QPushButton*>("Button2")->click();
  });
  EXPECT_EQ(other.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace velqa
