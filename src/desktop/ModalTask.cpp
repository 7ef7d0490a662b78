#include "desktop/ModalTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <memory>

#include "desktop/TProgressForm.h"
#include "gateway/HttpClient.h"

namespace velqa {

namespace {

// Carries the step's reports to the window; lives until the step has ended.
class FormProgress final : public TaskProgress {
 public:
  explicit FormProgress(TProgressForm& form) : form_(form) {}

  void stage(const std::string& text) override {
    percent_ = -1;
    QMetaObject::invokeMethod(
        &form_, [form = &form_, text = QString::fromStdString(text)] { form->setStage(text); },
        Qt::QueuedConnection);
  }
  void percent(int value) override {
    if (value == percent_.exchange(value)) return;
    QMetaObject::invokeMethod(
        &form_, [form = &form_, value] { form->setPercent(value); }, Qt::QueuedConnection);
  }
  bool cancelled() const override { return cancelled_; }
  void cancel() { cancelled_ = true; }
  const std::atomic<bool>& flag() const { return cancelled_; }

 private:
  TProgressForm& form_;
  std::atomic<int> percent_{-1};
  std::atomic<bool> cancelled_{false};
};

}  // namespace

void ModalTask::Run(QWidget* parent, const QString& caption, const std::function<void(TaskProgress&)>& step,
                    Cancel cancel) {
  if (!QCoreApplication::instance()) {
    step(TaskProgress::none());
    return;
  }
  TProgressForm form(parent);
  form.setWindowTitle(caption);
  form.setCancellable(cancel == Cancel::Offered);
  form.setWindowModality(Qt::ApplicationModal);
  FormProgress progress(form);
  QObject::connect(&form, &TProgressForm::cancelRequested, &form, [&progress] { progress.cancel(); });

  std::exception_ptr error;
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      // A form post of the step ends at once when the operator cancels.
      const HttpClient::CancelScope scope(progress.flag());
      step(progress);
    } catch (...) {
      error = std::current_exception();
    }
  }));
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  form.show();
  worker->start();
  loop.exec();
  // Quitting ends the loop before the step: one that offers 取消 is asked to
  // stop after what it has under way, so the program does not wait for all of it.
  if (cancel == Cancel::Offered && worker->isRunning()) progress.cancel();
  worker->wait();
  form.hide();
  if (error) std::rethrow_exception(error);
}

}  // namespace velqa
