#pragma once

#include "platform/PromptService.h"

namespace velqa {

// The windowed prompt service: message boxes, file choosers and text input of
// Qt, always with plain text. A prompt asked for off the window thread is not
// shown (workers never open windows) and gets the negative answer. A message
// shows at most a few KB of its text (a service's text can be megabytes) and
// its box stays within the screen.
class QtPromptService : public PromptService {
 public:
  using PromptService::message;
  Answer message(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                 std::optional<Answer> defaultButton) override;
  std::optional<Answer> messageUntil(const std::string& text, const std::string& caption, Buttons buttons,
                                     Icon icon, const std::function<bool()>& settled) override;
  std::optional<std::string> openFile(const FileRequest& request) override;
  std::optional<std::string> saveFile(const FileRequest& request) override;
  std::optional<std::string> inputText(const std::string& caption, const std::string& label,
                                       const std::string& initial) override;

 private:
  std::optional<Answer> show(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                             const std::function<bool()>& settled, std::optional<Answer> defaultButton);
};

}  // namespace velqa
