// The program's start-up up to its first window, for the tests that look at
// the process from outside (its locale, the window's title as the window
// system holds it). It starts as the program does, in whatever locale and on
// whatever display its environment names, then prints
//   codeset=<the C library's character set>
//   language=<the name of Qt's default locale>
//   system=<the name of Qt's system locale>
//   ok=<Qt's text of the standard button OK>
//   window=<the login window's X window id, or 0 off X>
//   <<shown>>
// and keeps the login window open until its standard input ends.
#include <langinfo.h>

#include <unistd.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <memory>

#include "app/LoginForm.h"
#include "desktop/QtTranslations.h"
#include "platform/PasswordStore.h"
#include "platform/ScriptedPrompt.h"

int main(int argc, char* argv[]) {
  velqa::useChineseLocale();
  QApplication app(argc, argv);
  velqa::installQtTranslations(app);
  velqa::setPromptService(std::make_shared<velqa::ScriptedPrompt>());
  velqa::setPasswordStore(std::make_shared<velqa::MemoryPasswordStore>());

  std::printf("codeset=%s\n", nl_langinfo(CODESET));
  std::printf("language=%s\n", QLocale().name().toUtf8().constData());
  std::printf("system=%s\n", QLocale::system().name().toUtf8().constData());
  const QDialogButtonBox buttons(QDialogButtonBox::Ok);
  std::printf("ok=%s\n", buttons.button(QDialogButtonBox::Ok)->text().toUtf8().constData());
  int rc = 0;
  {
    velqa::TFormLogin form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
      std::printf("the login window was never shown\n");
      rc = 2;
    } else {
      const bool onX = QGuiApplication::platformName() == "xcb";
      std::printf("window=%llu\n<<shown>>\n", onX ? static_cast<unsigned long long>(form.winId()) : 0ULL);
      std::fflush(stdout);
      QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
      QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QApplication::quit();
      });
      QApplication::exec();
    }
  }
  velqa::setPromptService(nullptr);
  velqa::setPasswordStore(nullptr);
  return rc;
}
