/*
 * Holds the process-wide prompt service. prompts() creates a silent service on first use, which
 * shows nothing, answers every message with its negative choice and cancels every chooser and
 * input. setPromptService swaps in another service under the same mutex.
 */
#include "platform/PromptService.h"

#include <mutex>

namespace velqa {

namespace {

class SilentPrompt : public PromptService {
 public:
  using PromptService::message;
  Answer message(const std::string&, const std::string&, Buttons buttons, Icon,
                 std::optional<Answer>) override {
    // Ok gives Ok, YesNo gives No, and OkCancel and YesNoCancel give Cancel; any default button is
    // ignored.
    return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  }
  std::optional<std::string> openFile(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> inputText(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

std::mutex gMutex;
std::shared_ptr<PromptService> gService;

}  // namespace

PromptService& prompts() {
  std::lock_guard lock(gMutex);
  if (!gService) gService = std::make_shared<SilentPrompt>();
  return *gService;
}

void setPromptService(std::shared_ptr<PromptService> service) {
  std::lock_guard lock(gMutex);
  gService = std::move(service);
}

}  // namespace velqa
