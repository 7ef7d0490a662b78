#pragma once

#include <cstddef>
#include <string>

namespace velqa::test {

// Sits in front of the engine's default file layer, so that a test sees which
// bytes reached a file and which of them were flushed to disk: every
// connection opened while one lives goes through it. Bytes count as flushed
// once any handle on the same file has been synced (the flush is the file's,
// not the handle's). One at a time; the layer itself stays for the process,
// since a connection opened through it (the shared one) may outlive the test.
class SyncCountingVfs {
 public:
  SyncCountingVfs();   // becomes the default, counting from nothing
  ~SyncCountingVfs();  // the previous default is the default again
  SyncCountingVfs(const SyncCountingVfs&) = delete;
  SyncCountingVfs& operator=(const SyncCountingVfs&) = delete;

  // Over the files whose names end with `suffix` ("-wal" for the logs):
  // bytes written since the file was last synced, and how many syncs there were.
  std::size_t unsynced(const std::string& suffix) const;
  std::size_t syncs(const std::string& suffix) const;
};

}  // namespace velqa::test
