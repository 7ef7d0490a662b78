#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/AtomicFileWriter.h"

namespace velqa {

// Raised by readFileBytes for a file longer than the caller's bound.
class FileTooLarge : public std::runtime_error {
 public:
  explicit FileTooLarge(const std::string& path) : std::runtime_error(path) {}
};

// The whole file, read at once. Raises std::system_error (with the failing
// call's errno) when it cannot be opened or read, FileTooLarge past maxBytes,
// DatabaseFiles::InUse for a database this process has open.
std::string readFileBytes(const std::string& path, std::size_t maxBytes);

// The size of a file that can be opened for reading; nothing when it cannot
// (nor for a database this process has open).
std::optional<std::uint64_t> readableFileSize(const std::string& path);

// Copies the file `from` to `to` (the operator's alone, OwnerOnly) through
// AtomicFileWriter: `to` appears only when whole, and with Existing::Keep a
// file already there is never replaced. Raises as AtomicFileWriter does, and
// as readFileBytes does for `from`.
void copyFileBytes(const std::string& from, const std::string& to, AtomicFileWriter::Existing existing,
                   AtomicFileWriter::Flush flush);

}  // namespace velqa
