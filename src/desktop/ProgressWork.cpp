#include "desktop/ProgressWork.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QProgressDialog>
#include <QTimer>
#include <exception>
#include <thread>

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
    if (total > 0 && box.maximum() != 0) box.setValue(static_cast<int>(done * kSteps / total));
  });
  refresh.start(kRefreshMs);

  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued: the loop may not be running yet, and it lives until join().
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  refresh.stop();
  box.close();
  if (error) std::rethrow_exception(error);
}

}  // namespace velqa
