#pragma once

class QCoreApplication;
class QTranslator;

namespace velqa {

// Qt's own Simplified Chinese texts (standard buttons, file dialogs), so that
// Qt's parts of a window read like the rest of the program. Installs them on
// app and returns the translator (owned by app), or null when the system
// holds no such translation.
QTranslator* installQtTranslations(QCoreApplication& app);

}  // namespace velqa
