#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velqa {

// Every message box, question, file chooser and text input of the program
// goes through this service, so that tests can script the operator's answers
// and so that no layer below the windows needs a widget toolkit.
// Text is UTF-8 and is always shown as plain text.
class PromptService {
 public:
  enum class Icon { None, Information, Warning, Error, Question };
  enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
  enum class Answer { Ok, Cancel, Yes, No };

  struct FileRequest {
    std::string caption;
    std::string filter;  // Qt form: "文本文件 (*.txt);;所有文件 (*)"
    std::string directory;
    std::string fileName;  // proposed name (save) or preselected one (open)
    // Save: whether choosing an existing file first asks to replace it. A
    // command that never replaces a file asks nothing.
    bool confirmOverwrite = true;
  };

  virtual ~PromptService() = default;

  // `defaultButton` is the answer that Return gives; without it the box
  // picks its own. A question whose other answer bills numbers again makes
  // the safe one the default.
  virtual Answer message(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                         std::optional<Answer> defaultButton) = 0;
  Answer message(const std::string& text, const std::string& caption, Buttons buttons, Icon icon) {
    return message(text, caption, buttons, icon, std::nullopt);
  }
  // A question about something under way: it goes away unanswered (nothing
  // comes back) as soon as `settled` is true, since what it asked about has
  // ended meanwhile; it is not shown at all when `settled` already is.
  virtual std::optional<Answer> messageUntil(const std::string& text, const std::string& caption,
                                             Buttons buttons, Icon icon,
                                             const std::function<bool()>& settled) {
    if (settled()) return std::nullopt;
    return message(text, caption, buttons, icon);
  }
  virtual std::optional<std::string> openFile(const FileRequest& request) = 0;
  virtual std::optional<std::string> saveFile(const FileRequest& request) = 0;
  // Returns the typed text, or nothing when the operator cancelled.
  virtual std::optional<std::string> inputText(const std::string& caption, const std::string& label,
                                               const std::string& initial) = 0;

  // Shortcuts for the common forms.
  void information(const std::string& text, const std::string& caption = "提示") {
    message(text, caption, Buttons::Ok, Icon::Information);
  }
  void warning(const std::string& text, const std::string& caption = "提示") {
    message(text, caption, Buttons::Ok, Icon::Warning);
  }
  void error(const std::string& text, const std::string& caption = "错误") {
    message(text, caption, Buttons::Ok, Icon::Error);
  }
  // A Yes/No question; true when the operator answered Yes.
  bool ask(const std::string& text, const std::string& caption = "提示") {
    return message(text, caption, Buttons::YesNo, Icon::Question) == Answer::Yes;
  }
};

// The process-wide service. Until one is installed, a silent service answers
// every question with its negative choice; main() installs the windowed one,
// tests install a ScriptedPrompt.
PromptService& prompts();
void setPromptService(std::shared_ptr<PromptService> service);

}  // namespace velqa
