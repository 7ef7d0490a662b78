#pragma once

#include <string>

namespace velqa {

// The program directory, with a trailing "/": $VELQA_HOME when set, else
// $XDG_DATA_HOME/velqa/ (~/.local/share/velqa/). The first call creates it
// (the owner's alone, as everything the program makes: OwnerOnly) and seeds
// it from the installed resources (the template account database
// "DataBase/smsdata.mdb" and "pop.bmp") where those are missing; the folder
// "DataBase" and the folders in it are left readable by their owner only.
std::string appPath();

// Where the installed resources are read from: $VELQA_RESOURCES when set,
// else the folder the build placed them in.
std::string resourcePath();

// Forgets the computed directory, so the next appPath() reads the
// environment again (tests switch VELQA_HOME between cases).
void resetAppPath();

}  // namespace velqa
