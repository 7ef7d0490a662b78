/*
 * Backs the password store with QtKeychain jobs: get, set and remove each build a job for the
 * service and key and hand it to runJob, which waits for it in a nested event loop bounded by a
 * single-shot timer. A read maps a missing entry to nullopt and a removal takes one as success;
 * any other failure, a timeout included, throws KeyringUnavailable with the job's text or the
 * timeout's.
 */
#include "desktop/KeychainPasswordStore.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>
#include <QTimer>

namespace velqa {

namespace {

// Runs a prepared job and waits for it. The job deletes itself when it
// finishes, also when we stopped waiting for it, so a keyring that answers
// late cannot touch a job that is gone.
QKeychain::Error runJob(QKeychain::Job* job, std::chrono::milliseconds timeout, QString& errorText,
                        QString* text = nullptr) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);

  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool finished = false;
  // Stays OtherError unless the job's finished signal comes.
  QKeychain::Error error = QKeychain::OtherError;
  // The lambda holds locals by reference; it is disconnected before they go, because the
  // auto-deleted job may still finish after a timeout.
  const auto connection = QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    finished = true;
    error = done->error();
    errorText = done->errorString();
    // The cast holds only because text is passed by get alone, whose job is a ReadPasswordJob.
    if (text && error == QKeychain::NoError)
      *text = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    loop.quit();
  });
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(timeout);
  job->start();
  // The job may finish inside start(); the loop is then skipped, since a quit before exec would
  // not end it. User input waits until the job answers or the timer fires.
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  QObject::disconnect(connection);
  if (!finished) {
    errorText = QStringLiteral("the keyring did not answer in time");
    return QKeychain::OtherError;
  }
  return error;
}

[[noreturn]] void fail(const QString& errorText) { throw KeyringUnavailable(errorText.toStdString()); }

}  // namespace

KeychainPasswordStore::KeychainPasswordStore(std::chrono::milliseconds timeout) : timeout_(timeout) {}

std::optional<std::string> KeychainPasswordStore::get(const std::string& service, const std::string& key) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service));
  job->setKey(QString::fromStdString(key));
  QString errorText;
  QString text;
  switch (runJob(job, timeout_, errorText, &text)) {
    case QKeychain::NoError:
      return text.toStdString();
    case QKeychain::EntryNotFound:
      return std::nullopt;
    // fail never returns, so the switch needs no return after it.
    default:
      fail(errorText);
  }
}

void KeychainPasswordStore::set(const std::string& service, const std::string& key,
                                const std::string& secret) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service));
  job->setKey(QString::fromStdString(key));
  job->setTextData(QString::fromStdString(secret));
  QString errorText;
  if (runJob(job, timeout_, errorText) != QKeychain::NoError) fail(errorText);
}

void KeychainPasswordStore::remove(const std::string& service, const std::string& key) {
  auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service));
  job->setKey(QString::fromStdString(key));
  QString errorText;
  const auto error = runJob(job, timeout_, errorText);
  // Removing an entry that is not there counts as done.
  if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) fail(errorText);
}

}  // namespace velqa
