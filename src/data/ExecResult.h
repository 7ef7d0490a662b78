#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/DatabaseError.h"

namespace velqa {

// What became of a statement run by TMyADO::ExecSQL, or of opening an account
// database. A failure carries what the operator is to be told, box by box and
// in order ("GetExecuteNoQuery method error", then the engine's text), and
// the engine's text and code for a caller that handles it another way.
//
// The database layer never shows anything itself: a window hands a failure to
// ShowFailure (desktop/ShowFailure.h) at the moment the operator should see
// it; code off the window thread passes it on in its own result.
class [[nodiscard]] ExecResult {
 public:
  // A success.
  ExecResult() = default;
  ExecResult(std::vector<std::string> messages, std::string error, int code = 0);
  // A change of several statements that raised (a transaction): its text is
  // the one message.
  explicit ExecResult(const DatabaseError& raised);
  // Runs a change of several statements that raises (a transaction) and gives
  // back the DatabaseError it raised; anything else passes on.
  static ExecResult Of(const std::function<void()>& change);

  bool ok() const { return messages_.empty(); }
  explicit operator bool() const { return ok(); }

  // The boxes to show, in order; empty on success.
  const std::vector<std::string>& messages() const { return messages_; }
  // The engine's text (or the program's own reason), empty on success.
  const std::string& error() const { return error_; }
  // The engine's result code, 0 when none or when the reason is the program's own.
  int code() const { return code_; }
  // Another connection kept the file locked for the whole busy timeout.
  bool busy() const { return isBusyCode(code_); }

  // Raises the failure as DatabaseError (its text and code); nothing on success.
  void throwIfFailed() const;

  // Collects the failures of statements that run one after another whatever
  // became of the one before: the messages follow each other in order, the
  // first failure's text and code stay.
  ExecResult& operator+=(const ExecResult& next);

 private:
  std::vector<std::string> messages_;
  std::string error_;
  int code_ = 0;
};

}  // namespace velqa
