#include "desktop/QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

namespace velqa {
namespace {

// Qt's standard buttons speak the program's language once its translations
// are installed (scripts/deps.sh installs them).
TEST(QtTranslations, StandardButtonsReadInChinese) {
  QTranslator* translator = installQtTranslations(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr) << "qtbase_zh_CN not found: is qt6-translations-l10n installed?";
  QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok |
                       QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), "是(&Y)");
  EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), "否(&N)");
  EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), "确定");
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "取消");
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace
}  // namespace velqa
