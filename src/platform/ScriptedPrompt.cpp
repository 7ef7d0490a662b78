/*
 * Answers prompts for tests from queues that the next* calls fill. Each prompt first appends a
 * Shown record, then takes the front of its queue. messageUntil may take a queued hold and run it
 * with the mutex released, so the hold can wait for `settled` while the code under test keeps
 * calling in. One mutex guards every queue and the record. openFile and saveFile draw from the
 * same files_ queue.
 */
#include "platform/ScriptedPrompt.h"

namespace velqa {

void ScriptedPrompt::nextAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void ScriptedPrompt::nextFile(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(path));
}

void ScriptedPrompt::nextInput(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  inputs_.push_back(std::move(text));
}

PromptService::Answer ScriptedPrompt::message(const std::string& text, const std::string& caption,
                                              Buttons buttons, Icon icon,
                                              std::optional<Answer> defaultButton) {
  std::lock_guard lock(mutex_);
  // Recorded before answering, so prompts answered from the queue appear in shown() as well.
  shown_.push_back({Kind::Message, text, caption, buttons, icon, defaultButton});
  if (!answers_.empty()) {
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  // With no queued answer, Return's default wins; otherwise the negative choice is used, e.g.
  // YesNoCancel without a default answers Cancel.
  if (defaultButton) return *defaultButton;
  switch (buttons) {
    case Buttons::Ok:
      return Answer::Ok;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
      return Answer::Cancel;
    case Buttons::YesNo:
      break;
  }
  return Answer::No;
}

void ScriptedPrompt::holdNext(WhileShown whileShown) {
  std::lock_guard lock(mutex_);
  holds_.push_back(std::move(whileShown));
}

std::optional<PromptService::Answer> ScriptedPrompt::messageUntil(const std::string& text,
                                                                  const std::string& caption, Buttons buttons,
                                                                  Icon icon,
                                                                  const std::function<bool()>& settled) {
  // Already settled: nothing is recorded and no queued answer is used.
  if (settled()) return std::nullopt;
  WhileShown hold;
  {
    // The lock covers only the pop; the hold runs unlocked because it may block, and prompts made
    // meanwhile need the mutex.
    std::lock_guard lock(mutex_);
    if (!holds_.empty()) {
      hold = std::move(holds_.front());
      holds_.pop_front();
    }
  }
  // Without a hold it is a plain message, which takes the lock itself to record and answer.
  if (!hold) return message(text, caption, buttons, icon);
  {
    std::lock_guard lock(mutex_);
    shown_.push_back({Kind::Message, text, caption, buttons, icon, std::nullopt});
  }
  hold(settled);
  // If what was asked about ended during the hold, it goes away unanswered and any queued answer
  // stays for the next prompt.
  if (settled()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (!answers_.empty()) {
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  // Here no default button applies: Ok gives Ok, YesNo gives No, and the others give Cancel.
  return buttons == Buttons::Ok ? Answer::Ok : buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
}

std::optional<std::string> ScriptedPrompt::openFile(const FileRequest& request) {
  std::lock_guard lock(mutex_);
  // Choosers record their filter in the text field; a queued nullopt is an explicit cancel.
  shown_.push_back({Kind::OpenFile, request.filter, request.caption, Buttons::Ok, Icon::None, std::nullopt});
  if (files_.empty()) return std::nullopt;
  auto f = files_.front();
  files_.pop_front();
  return f;
}

std::optional<std::string> ScriptedPrompt::saveFile(const FileRequest& request) {
  std::lock_guard lock(mutex_);
  shown_.push_back({Kind::SaveFile, request.filter, request.caption, Buttons::Ok, Icon::None, std::nullopt});
  if (files_.empty()) return std::nullopt;
  auto f = files_.front();
  files_.pop_front();
  return f;
}

std::optional<std::string> ScriptedPrompt::inputText(const std::string& caption, const std::string& label,
                                                     const std::string&) {
  std::lock_guard lock(mutex_);
  shown_.push_back({Kind::InputText, label, caption, Buttons::Ok, Icon::None, std::nullopt});
  if (inputs_.empty()) return std::nullopt;
  auto t = inputs_.front();
  inputs_.pop_front();
  return t;
}

std::vector<ScriptedPrompt::Shown> ScriptedPrompt::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::vector<std::string> ScriptedPrompt::messages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& s : shown_)
    if (s.kind == Kind::Message) out.push_back(s.text);
  return out;
}

std::string ScriptedPrompt::lastMessage() const {
  // Takes no lock itself because messages() already locks, and the mutex is not recursive.
  const auto all = messages();
  return all.empty() ? std::string() : all.back();
}

// holds_ is not cleared, so a hold queued by holdNext stays for the next messageUntil.
void ScriptedPrompt::clear() {
  std::lock_guard lock(mutex_);
  shown_.clear();
  answers_.clear();
  files_.clear();
  inputs_.clear();
}

}  // namespace velqa
