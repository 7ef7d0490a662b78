/*
 * Shows a modal progress box while RunOffWindowThread runs the work. The work writes its counts
 * through report() into atomics, and a 100 ms timer on the window thread reads them and moves the
 * bar over 1000 steps. Cancelling only sets the flag report() returns; once done reaches total the
 * box becomes a busy bar without a cancel button.
 */
#include "desktop/ProgressWork.h"

#include <QProgressDialog>
#include <QTimer>

#include "desktop/OffWindowThread.h"

namespace velqa {

namespace {

constexpr int kSteps = 1000;
constexpr int kRefreshMs = 100;

}  // namespace

ProgressWork::ProgressWork(QWidget* parent, QString caption, QString working, QString finishing)
    : parent_(parent),
      caption_(std::move(caption)),
      working_(std::move(working)),
      finishing_(std::move(finishing)) {}

bool ProgressWork::report(std::size_t done, std::size_t total) {
  total_ = total;
  done_ = done;
  return !cancelled_;
}

void ProgressWork::run(const std::function<void()>& work) {
  done_ = total_ = 0;
  cancelled_ = false;
  QProgressDialog box(working_, "取消", 0, kSteps, parent_);
  box.setWindowTitle(caption_);
  box.setWindowModality(Qt::ApplicationModal);
  box.setAutoClose(false);
  box.setAutoReset(false);
  // The box appears only if the work lasts beyond 300 ms.
  box.setMinimumDuration(300);
  QObject::connect(&box, &QProgressDialog::canceled, [this, &box] {
    cancelled_ = true;
    box.setLabelText("正在取消...");
  });
  QTimer refresh;
  QObject::connect(&refresh, &QTimer::timeout, [this, &box] {
    const std::size_t total = total_, done = done_;
    if (total > 0 && done >= total) {
      // The last part's length is unknown: the bar only shows that work goes on.
      if (box.maximum() != 0 && !cancelled_) {
        box.setLabelText(finishing_);
        box.setCancelButton(nullptr);
        box.setRange(0, 0);
      }
      return;
    }
    // 3 of 8 done gives 3 * 1000 / 8 = 375; once the busy bar shows, maximum is 0 and the value is
    // left.
    if (total > 0 && box.maximum() != 0) box.setValue(static_cast<int>(done * kSteps / total));
  });
  refresh.start(kRefreshMs);
  // The box and its timer go with this call, however the work ends.
  RunOffWindowThread(work);
}

}  // namespace velqa
