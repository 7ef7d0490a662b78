#include "app/MainForm.h"

#include "ui_MainForm.h"

namespace velqa {

// The maintenance commands of the main window: thin handlers that open the
// subsystem's windows or call its command classes.
void TMainFrom::connectMaintenance() {}

}  // namespace velqa
