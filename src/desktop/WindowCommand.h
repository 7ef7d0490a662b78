#pragma once

#include <functional>

class QAbstractButton;
class QAction;
class QMenu;

namespace velqa {

// Runs a command of a window: an error it raises is shown to the operator,
// never passed on into the event loop.
void RunCommand(const std::function<void()>& command);

// A menu item named `name` that runs `handler` as a command.
QAction* AddCommand(QMenu& menu, const char* name, const char* caption, std::function<void()> handler);

// A button whose click runs `handler` as a command.
void OnClick(QAbstractButton& button, std::function<void()> handler);

}  // namespace velqa
