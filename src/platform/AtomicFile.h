#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace velqa {

// Writes the whole file or nothing: the bytes go to a temporary file beside
// the target, which is flushed to disk and then renamed over the target, so a
// reader (or a crash) sees either the old file or the new one, never a mix.
// The file gets the given mode. Raises std::system_error with the failing
// call's errno; the temporary file is removed on every failure.
void writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

}  // namespace velqa
