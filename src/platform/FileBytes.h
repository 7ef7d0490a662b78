#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace velqa {

// Raised by readFileBytes for a file longer than the caller's bound.
class FileTooLarge : public std::runtime_error {
 public:
  explicit FileTooLarge(const std::string& path) : std::runtime_error(path) {}
};

// The whole file, read at once. Raises std::system_error (with the failing
// call's errno) when it cannot be opened or read, FileTooLarge past maxBytes.
std::string readFileBytes(const std::string& path, std::size_t maxBytes);

// The size of a file that can be opened for reading; nothing when it cannot.
std::optional<std::uint64_t> readableFileSize(const std::string& path);

}  // namespace velqa
