#include "app/MainForm.h"

#include "ui_MainForm.h"

namespace velqa {

// The contacts commands of the main window: thin handlers that open the
// subsystem's windows or call its command classes.
void TMainFrom::connectContacts() {}

// The group tree and the contact list of the account that is logged in.
void TMainFrom::InitTree() {}
void TMainFrom::InitMemberList() {}

}  // namespace velqa
