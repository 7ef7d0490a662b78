#pragma once

#include "data/ExecResult.h"

namespace velqa {

// The one place where a database failure reaches the operator: each of its
// messages in a plain information box titled "Velqa", in order, through the
// prompt service. Nothing for a success. Window thread only: work off it
// carries the failure in its result to the window, which calls this.
void ShowFailure(const ExecResult& result);
// A failure the window words itself: one error box, heading and the reason
// (ExecResult::error()). Nothing for a success.
void ShowFailure(const ExecResult& result, const std::string& heading);

}  // namespace velqa
