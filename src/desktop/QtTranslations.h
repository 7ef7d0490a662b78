#pragma once

class QCoreApplication;
class QTranslator;

namespace velqa {

// Qt's own Simplified Chinese texts (standard buttons, file dialogs), so that
// Qt's parts of a window read like the rest of the program, and the few
// words of the file dialog that Qt's catalogue leaves out. Installs them on
// app and returns Qt's translator (owned by app), or null when the system
// holds no such translation.
QTranslator* installQtTranslations(QCoreApplication& app);

// Makes Qt's locale Simplified Chinese whatever locale the desktop runs in:
// the default locale (what the program and Qt's widgets format, the file
// types the file dialog names) and the system locale, in which the file
// dialog writes sizes and dates. The process itself keeps a UTF-8 locale:
// the Chinese one where the system has it, else the user's own, else
// C.UTF-8. Call before the application object is made and before anything
// else asks for Qt's system locale: both read the environment when they start.
void useChineseLocale();

}  // namespace velqa
