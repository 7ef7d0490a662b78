/*
 * Sets the locale, creates the application, and installs translations and the prompt and password
 * services before the main window is created, then shows it; when FormCreate fails the program
 * exits with 0 and no window.
 */
#include <QApplication>
#include <memory>

#include "app/MainForm.h"
#include "desktop/KeychainPasswordStore.h"
#include "desktop/QtPromptService.h"
#include "desktop/QtTranslations.h"
#include "platform/PasswordStore.h"
#include "platform/PromptService.h"

int main(int argc, char* argv[]) {
  velqa::useChineseLocale();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velqa");
  velqa::installQtTranslations(app);
  velqa::setPromptService(std::make_shared<velqa::QtPromptService>());
  velqa::setPasswordStore(std::make_shared<velqa::KeychainPasswordStore>());

  velqa::TMainFrom window;
  if (!window.FormCreate()) return 0;
  window.show();
  return QApplication::exec();
}
