#include "desktop/QtTranslations.h"

#include <langinfo.h>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QtGlobal>
#include <clocale>
#include <cstring>
#include <string>

namespace velqa {

namespace {

constexpr const char* kChineseLocale = "zh_CN.UTF-8";
constexpr const char* kFallbackLocale = "C.UTF-8";

// The words Qt's file dialog takes from a context that Qt's Simplified
// Chinese catalogue does not hold, so they would show in English.
class FileDialogWords : public QTranslator {
 public:
  using QTranslator::QTranslator;

  bool isEmpty() const override { return false; }

  QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                    int /*n*/) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    if (qstrcmp(sourceText, "Folder") == 0) return QStringLiteral("文件夹");
    if (qstrcmp(sourceText, "Drive") == 0) return QStringLiteral("驱动器");
    if (qstrcmp(sourceText, "Shortcut") == 0) return QStringLiteral("快捷方式");
    return {};
  }
};

// The locale to put into LC_ALL: the Chinese one where the C library has
// it, C.UTF-8 where the user's own locale is not UTF-8, or null to keep the
// user's locale.
const char* programLocale() {
  // Asked of the C library, then put back: the application object sets the
  // process's locale from the environment itself.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* chosen = nullptr;
  if (std::setlocale(LC_ALL, kChineseLocale)) {
    chosen = kChineseLocale;
  } else if (!std::setlocale(LC_ALL, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    // Not even the user's locale speaks UTF-8: the UTF-8 locale the C
    // library carries in itself keeps the characters.
    if (std::setlocale(LC_ALL, kFallbackLocale)) chosen = kFallbackLocale;
  }
  std::setlocale(LC_ALL, before.c_str());
  return chosen;
}

}  // namespace

QTranslator* installQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(new FileDialogWords(translator));
  return translator;
}

void useChineseLocale() {
  const char* processLocale = programLocale();
  // Qt reads its system locale (in which the file dialog writes sizes and
  // dates) from LC_ALL before any other variable, once, at its first use.
  const bool userSetsAll = qEnvironmentVariableIsSet("LC_ALL");
  const QByteArray userAll = qgetenv("LC_ALL");
  qputenv("LC_ALL", kChineseLocale);
  (void)QLocale::system();
  // The C library takes the process's locale from the same variables when
  // the application object is made. A locale it does not have would leave
  // the process in the plain C locale: window titles would reach the window
  // system as Latin-1 and input methods would not start.
  if (processLocale)
    qputenv("LC_ALL", processLocale);
  else if (userSetsAll)
    qputenv("LC_ALL", userAll);
  else
    qunsetenv("LC_ALL");
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}

}  // namespace velqa
