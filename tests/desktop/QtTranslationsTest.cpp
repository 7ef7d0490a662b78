#include "desktop/QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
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

// The file dialog lists a folder through this model: its sizes, dates and
// types read in Chinese however the desktop's locale is set (the test
// program starts in the program's locale, as the program does).
TEST(QtTranslations, TheFileDialogsListReadsInChinese) {
  QTranslator* translator = installQtTranslations(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr);
  EXPECT_EQ(QLocale().formattedDataSize(89).toStdString(), "89 字节");
  EXPECT_EQ(QLocale().toString(QDate(2024, 3, 15), QLocale::LongFormat).toStdString(), "2024年3月15日星期五");

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("子目录"));
  QFile file(dir.filePath("名单.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(89, '1'));
  file.close();
  QFileSystemModel model;
  const QModelIndex root = model.setRootPath(dir.path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(root) == 2; }, 5000));
  const QModelIndex list = model.index(dir.filePath("名单.txt"));
  const QModelIndex folder = model.index(dir.filePath("子目录"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list.siblingAtColumn(1).data().toString().isEmpty(); }, 5000));
  const auto text = [](const QModelIndex& at, int column) {
    return at.siblingAtColumn(column).data().toString().toStdString();
  };
  EXPECT_EQ(text(list, 1), "89 字节");
  EXPECT_EQ(text(list, 2), "纯文本文档");
  EXPECT_EQ(text(list, 3), QLocale().toString(model.lastModified(list), QLocale::ShortFormat).toStdString());
  EXPECT_EQ(text(folder, 2), "文件夹");
  QCoreApplication::removeTranslator(translator);
  delete translator;
}

}  // namespace
}  // namespace velqa
