#pragma once

#include <functional>

namespace velqa {

// Runs work on a worker thread of its own while the window thread goes on
// handling its events, and returns once the work has ended; an error the work
// raises is raised here again. Call it on the window thread; the work never
// touches widgets.
void RunOffWindowThread(const std::function<void()>& work);

}  // namespace velqa
