#pragma once

#include <functional>

class QAbstractButton;
class QAction;
class QMenu;

namespace velqa {

// The one way a window runs what the operator asked for. A button, a menu
// item or any other signal of a window runs its handler through RunCommand:
// an error the handler raises is shown to the operator once (an error box
// with its text) and never passed on into the event loop.
void RunCommand(const std::function<void()>& command);

// A menu item named `name` that runs `handler` as a command.
QAction* AddCommand(QMenu& menu, const char* name, const char* caption, std::function<void()> handler);

// A menu item made elsewhere (a window's table of items) whose choice runs
// `handler` as a command.
void OnTriggered(QAction& action, std::function<void()> handler);

// A button whose click runs `handler` as a command.
void OnClick(QAbstractButton& button, std::function<void()> handler);

}  // namespace velqa
