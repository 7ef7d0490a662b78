/*
 * Builds results from messages or from a raised DatabaseError, and merges them; success is just an
 * empty message list, which is what ok() tests.
 */
#include "data/ExecResult.h"

#include <utility>

namespace velqa {

ExecResult::ExecResult(std::vector<std::string> messages, std::string error, int code)
    : messages_(std::move(messages)), error_(std::move(error)), code_(code) {}

// A raised error becomes one box with the engine's text, which is also the error text.
ExecResult::ExecResult(const DatabaseError& raised)
    : messages_{raised.what()}, error_(raised.what()), code_(raised.code()) {}

ExecResult ExecResult::Of(const std::function<void()>& change) {
  try {
    change();
  } catch (const DatabaseError& e) {
    return ExecResult(e);
  }
  return {};
}

void ExecResult::throwIfFailed() const {
  if (!ok()) throw DatabaseError(error_, code_);
}

ExecResult& ExecResult::operator+=(const ExecResult& next) {
  // Successes add nothing.
  if (next.ok()) return *this;
  if (ok()) {
    error_ = next.error_;
    code_ = next.code_;
  }
  messages_.insert(messages_.end(), next.messages_.begin(), next.messages_.end());
  return *this;
}

}  // namespace velqa
