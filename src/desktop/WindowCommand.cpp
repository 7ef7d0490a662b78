/*
 * Runs each operator command under one handler that shows whatever it raises, and connects menu
 * items and buttons to that handler.
 */
#include "desktop/WindowCommand.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <exception>

#include "platform/PromptService.h"

namespace velqa {

void RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    // A standard exception shows its own text; anything else shows a fixed message.
    prompts().error(e.what());
  } catch (...) {
    prompts().error("未知错误");
  }
}

QAction* AddCommand(QMenu& menu, const char* name, const char* caption, std::function<void()> handler) {
  QAction* action = menu.addAction(QString::fromUtf8(caption));
  action->setObjectName(name);
  OnTriggered(*action, std::move(handler));
  return action;
}

void OnTriggered(QAction& action, std::function<void()> handler) {
  // The handler is copied into the lambda. Using the action as the context object ends the
  // connection when the action is destroyed.
  QObject::connect(&action, &QAction::triggered, &action, [handler] { RunCommand(handler); });
}

void OnClick(QAbstractButton& button, std::function<void()> handler) {
  QObject::connect(&button, &QAbstractButton::clicked, &button, [handler] { RunCommand(handler); });
}

}  // namespace velqa
