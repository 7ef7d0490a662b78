#include "desktop/ShowFailure.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/PromptService.h"

namespace velqa {

void ShowFailure(const ExecResult& result) {
  // Work off the window thread hands its failure to the window instead.
  Q_ASSERT(!QCoreApplication::instance() ||
           QThread::currentThread() == QCoreApplication::instance()->thread());
  for (const auto& message : result.messages()) prompts().information(message, "Velqa");
}

void ShowFailure(const ExecResult& result, const std::string& heading) {
  Q_ASSERT(!QCoreApplication::instance() ||
           QThread::currentThread() == QCoreApplication::instance()->thread());
  if (!result) prompts().error(heading + result.error());
}

}  // namespace velqa
