#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/MyADO.h"
#include "platform/StringList.h"

// The state every window shares for the whole process. Each value is kept
// behind a lock and handed out as a copy, so worker threads may read it while
// the window thread writes.
namespace velqa {

// The settings list: "短信长度" = "60" at start; the login fills the account's keys.
StringList GSettings();
// One key; the empty text when it is absent.
std::string GSetting(std::string_view key);
// Sets one key; the empty value removes it.
void SetGSetting(std::string_view key, std::string_view value);
void SetGSettings(StringList settings);

// The path of the current account's database file; the template
// GAppPath() + "DataBase/smsdata.mdb" until a login replaces it.
std::string GConnectionString();
void SetGConnectionString(std::string path);

// The program directory with a trailing "/".
std::string GAppPath();

// The service's base address (an http address ending in "/").
std::string GServiceAddress();
void SetGServiceAddress(std::string address);

// The shared database object, made on first use with GConnectionString(). It
// stays unopened (its statements fail, its reads raise) while that string is
// empty or names the template, so nothing ever writes into the template.
TMyADO& GMyADO();
// The login's step: GConnectionString becomes `path` and GMyADO, when it
// exists, is re-pointed at it.
void PointGMyADOAt(const std::string& path);

// The numbers a history window picked, handed to the main window by value.
void SetGPickedNumbers(StringList numbers);
// Takes the list (empty optional when none was handed over); the next take
// finds nothing.
std::optional<StringList> TakeGPickedNumbers();

// Back to the values at process start (tests switch the program directory).
// GMyADO, when made, is re-pointed at the template, i.e. left unopened.
void ResetSharedState();

}  // namespace velqa
