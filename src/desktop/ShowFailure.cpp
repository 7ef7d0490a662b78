#include "desktop/ShowFailure.h"

#include "platform/PromptService.h"

namespace velqa {

void ShowFailure(const ExecResult& result) {
  for (const auto& message : result.messages()) prompts().information(message, "Velqa");
}

}  // namespace velqa
