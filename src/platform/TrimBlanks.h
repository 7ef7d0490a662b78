#pragma once

#include <string_view>

namespace velqa {

// The text without the bytes up to 0x20 (blanks, line breaks, tabs, every
// other control byte and NUL) at either end; the bytes of a multibyte UTF-8
// character all lie above 0x7F and are never taken. What the operator types
// or the service sends is compared and stored this way.
std::string_view trimBlanks(std::string_view text);

}  // namespace velqa
