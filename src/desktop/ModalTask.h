#pragma once

#include <QString>
#include <functional>

#include "platform/TaskProgress.h"

class QWidget;

namespace velqa {

// Runs a long step on a worker thread while a modal progress window
// (TProgressForm) keeps the program's windows from being used, and returns
// when the step has ended: the window thread keeps answering meanwhile. The
// step reports through the TaskProgress it is given and never touches a
// widget; when the operator cancels, a form post of the step (HttpClient)
// ends at once; quitting the program meanwhile asks the same of a step that
// offers 取消. An error the step raises is raised again here, on the window
// thread. Without an application the step runs at once.
class ModalTask {
 public:
  ModalTask() = delete;

  enum class Cancel { Offered, NotOffered };

  static void Run(QWidget* parent, const QString& caption, const std::function<void(TaskProgress&)>& step,
                  Cancel cancel = Cancel::Offered);

  // The same, handing back what the step returns.
  template <typename Result>
  static Result Run(QWidget* parent, const QString& caption, const std::function<Result(TaskProgress&)>& step,
                    Cancel cancel = Cancel::Offered) {
    Result result{};
    Run(
        parent, caption, [&](TaskProgress& progress) { result = step(progress); }, cancel);
    return result;
  }
};

}  // namespace velqa
