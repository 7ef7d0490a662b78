#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace velqa::test {

// The processes whose parent is `parent` and whose program is named `name`
// (as /proc tells: the first 15 bytes of the program file's name).
std::vector<pid_t> childProcesses(pid_t parent, const std::string& name);

// True while the process runs (a process ended but not yet reaped does not).
bool processRuns(pid_t pid);

// Waits until `done` holds, looking every few milliseconds; false when it
// still does not after `most`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds most = std::chrono::seconds(10));

// The most the heap held at once while `work` ran, beyond what it held when
// `work` began, in every thread; -1 where the build cannot tell (only the
// AddressSanitizer build counts allocations).
long long peakHeapGrowth(const std::function<void()>& work);

// The most memory (resident, in bytes) a workbook reader that `work` started
// held at once (the reader runs under tests/peak/PeakMemory); -1 when `work`
// started none.
long long peakReaderMemory(const std::function<void()>& work);

}  // namespace velqa::test
