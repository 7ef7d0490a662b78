#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/PromptService.h"

namespace velqa {

// The prompt service of tests: it records every prompt and answers from
// queues that the test fills in advance. A message with no queued answer gets
// its default button, as Return would, or else the negative choice of its
// buttons (Ok for a plain box, No or Cancel otherwise); a chooser or input
// with nothing queued is cancelled.
class ScriptedPrompt : public PromptService {
 public:
  enum class Kind { Message, OpenFile, SaveFile, InputText };
  struct Shown {
    Kind kind;
    std::string text;  // message text, or the input's label
    std::string caption;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    std::optional<Answer> defaultButton;  // what Return would have answered
  };

  void nextAnswer(Answer answer);
  void nextFile(std::optional<std::string> path);
  void nextInput(std::optional<std::string> text);
  // The next messageUntil stays "on screen" while `whileShown` runs (it may
  // wait for `settled`); it then goes away unanswered when settled, and
  // takes the next queued answer otherwise.
  using WhileShown = std::function<void(const std::function<bool()>& settled)>;
  void holdNext(WhileShown whileShown);

  using PromptService::message;
  Answer message(const std::string& text, const std::string& caption, Buttons buttons, Icon icon,
                 std::optional<Answer> defaultButton) override;
  std::optional<Answer> messageUntil(const std::string& text, const std::string& caption, Buttons buttons,
                                     Icon icon, const std::function<bool()>& settled) override;
  std::optional<std::string> openFile(const FileRequest& request) override;
  std::optional<std::string> saveFile(const FileRequest& request) override;
  std::optional<std::string> inputText(const std::string& caption, const std::string& label,
                                       const std::string& initial) override;

  std::vector<Shown> shown() const;
  // Texts of the messages shown so far, in order.
  std::vector<std::string> messages() const;
  std::string lastMessage() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::optional<std::string>> inputs_;
  std::vector<Shown> shown_;
  std::deque<WhileShown> holds_;
};

}  // namespace velqa
