#pragma once

#include <string_view>

namespace velqa {

// The text without the bytes up to 0x20 (blanks, line breaks, tabs, every
// other control byte and NUL) at either end; the bytes of a multibyte UTF-8
// character all lie above 0x7F and are never taken. What the operator types
// or the service sends is compared and stored this way.
std::string_view trimBlanks(std::string_view text);

// The text without spaces and tabs at either end, and nothing else taken: a
// line of login.ini and a sheet column typed in the import wizard are read
// this way, so a line break or other control byte there stays part of it.
std::string_view trimSpaces(std::string_view text);

}  // namespace velqa
