/*
 * A progress reporter that shows nothing, kept as one function-local static that every call of
 * none() returns.
 */
#include "platform/TaskProgress.h"

namespace velqa {

namespace {

class NoProgress final : public TaskProgress {
 public:
  void stage(const std::string&) override {}
  void percent(int) override {}
  bool cancelled() const override { return false; }
};

}  // namespace

TaskProgress& TaskProgress::none() {
  static NoProgress progress;
  return progress;
}

}  // namespace velqa
