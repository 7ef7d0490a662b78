#pragma once

#include <string>

namespace velqa {

// What a long step tells the operator while it runs, and how it learns that
// the operator asked to stop. A worker calls it; implementations are safe to
// call from any thread.
class TaskProgress {
 public:
  virtual ~TaskProgress() = default;

  // A new stage: its text, with no fraction known until percent() is called.
  virtual void stage(const std::string& text) = 0;
  // How far the current stage is, 0 to 100.
  virtual void percent(int value) = 0;
  // True once the operator asked to stop; the step then ends without effect.
  virtual bool cancelled() const = 0;

  // Shows nothing and is never cancelled.
  static TaskProgress& none();
};

}  // namespace velqa
