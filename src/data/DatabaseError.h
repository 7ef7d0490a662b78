#pragma once

#include <stdexcept>
#include <string>

namespace velqa {

// Raised by the reads of TMyADO (values, rows, names) and by a transaction
// that cannot begin or commit. what() is the engine's own text.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velqa
