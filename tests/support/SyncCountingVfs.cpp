/*
 * Puts a counting layer in front of SQLite's default file layer: every file-layer call is passed
 * on to the real layer, and successful writes and syncs on named files are tallied per file name
 * in one process-wide Layer. theLayer builds that Layer once and never frees it. The constructor
 * clears the tallies and registers the layer as the default, and the destructor makes the real
 * layer the default again. Each File record sits just before the real layer's file, in memory that
 * SQLite allocates at the size this layer reports, and handles opened on the same name share one
 * tally.
 */
#include "support/SyncCountingVfs.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace velqa::test {

namespace {

// Per-file tally: unsynced sums the byte counts of successful writes since the last successful
// sync, so two 4096-byte writes to the same offset count 8192; syncs only grows.
struct Counts {
  std::size_t unsynced = 0;
  std::size_t syncs = 0;
};

// The wrapping layer: vfs is what SQLite calls, real is the layer it forwards to, and files maps
// each file name to its tally under mutex, since any connection's thread may write through it.
struct Layer {
  sqlite3_vfs vfs;
  sqlite3_vfs* real;
  std::mutex mutex;
  std::map<std::string, Counts> files;

  void wrote(const std::string& file, std::size_t bytes) {
    const std::lock_guard lock(mutex);
    files[file].unsynced += bytes;
  }
  void synced(const std::string& file) {
    const std::lock_guard lock(mutex);
    // operator[] creates an entry for a file synced before any write, so its sync is still
    // counted.
    Counts& counts = files[file];
    counts.unsynced = 0;
    ++counts.syncs;
  }
  template <typename F>
  std::size_t sum(const std::string& suffix, F of) {
    const std::lock_guard lock(mutex);
    std::size_t total = 0;
    // Adds the tally of every name ending in suffix; with "-wal", "/tmp/a.mdb-wal" counts and
    // "/tmp/a.mdb" does not.
    for (const auto& [name, counts] : files)
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        total += of(counts);
    return total;
  }
};

// A file of this layer: the real file follows it in the same allocation.
struct File {
  sqlite3_file base;
  Layer* counter;
  std::string* name;
  // The real layer's file starts right after this struct, which is why szOsFile adds sizeof(File)
  // to the real layer's size.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

// The cast holds because base is File's first member and SQLite passes back the memory it
// allocated at szOsFile.
File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
Layer* layer(sqlite3_vfs* vfs) { return reinterpret_cast<Layer*>(vfs->pAppData); }

// Frees the name copied in vfsOpen; the File memory itself belongs to SQLite.
int fileClose(sqlite3_file* f) {
  File* file = self(f);
  const int rc = file->real()->pMethods->xClose(file->real());
  delete file->name;
  file->name = nullptr;
  return rc;
}
int fileRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return self(f)->real()->pMethods->xRead(self(f)->real(), buf, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  File* file = self(f);
  const int rc = file->real()->pMethods->xWrite(file->real(), buf, amount, offset);
  // Only successful writes on a named file are counted; a file opened without a name has a null
  // name and stays out of the tallies.
  if (rc == SQLITE_OK && file->name) file->counter->wrote(*file->name, static_cast<std::size_t>(amount));
  return rc;
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return self(f)->real()->pMethods->xTruncate(self(f)->real(), size);
}
int fileSync(sqlite3_file* f, int flags) {
  File* file = self(f);
  const int rc = file->real()->pMethods->xSync(file->real(), flags);
  // A sync on any handle clears the whole file's unsynced count, because tallies are keyed by
  // name, not by handle.
  if (rc == SQLITE_OK && file->name) file->counter->synced(*file->name);
  return rc;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
  return self(f)->real()->pMethods->xFileSize(self(f)->real(), size);
}
int fileLock(sqlite3_file* f, int level) { return self(f)->real()->pMethods->xLock(self(f)->real(), level); }
int fileUnlock(sqlite3_file* f, int level) {
  return self(f)->real()->pMethods->xUnlock(self(f)->real(), level);
}
int fileCheckLock(sqlite3_file* f, int* out) {
  return self(f)->real()->pMethods->xCheckReservedLock(self(f)->real(), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
  return self(f)->real()->pMethods->xFileControl(self(f)->real(), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return self(f)->real()->pMethods->xSectorSize(self(f)->real()); }
int fileDevice(sqlite3_file* f) { return self(f)->real()->pMethods->xDeviceCharacteristics(self(f)->real()); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return self(f)->real()->pMethods->xShmMap(self(f)->real(), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return self(f)->real()->pMethods->xShmLock(self(f)->real(), offset, n, flags);
}
void fileShmBarrier(sqlite3_file* f) { self(f)->real()->pMethods->xShmBarrier(self(f)->real()); }
int fileShmUnmap(sqlite3_file* f, int deleteFlag) {
  return self(f)->real()->pMethods->xShmUnmap(self(f)->real(), deleteFlag);
}
int fileFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return self(f)->real()->pMethods->xFetch(self(f)->real(), offset, amount, out);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return self(f)->real()->pMethods->xUnfetch(self(f)->real(), offset, p);
}

// Declares version 3, so SQLite may call the shared-memory and fetch methods; vfsOpen refuses real
// files below version 3 so each of these calls has a real method behind it.
const sqlite3_io_methods kMethods = {
    3,           fileClose,      fileRead,      fileWrite,   fileTruncate,   fileSync,   fileSize,
    fileLock,    fileUnlock,     fileCheckLock, fileControl, fileSectorSize, fileDevice, fileShmMap,
    fileShmLock, fileShmBarrier, fileShmUnmap,  fileFetch,   fileUnfetch,
};

int vfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  Layer* l = layer(vfs);
  File* file = self(f);
  // Null before the real open so that, if it fails, SQLite sees no methods on this file and does
  // not call xClose on it.
  file->base.pMethods = nullptr;
  file->counter = l;
  file->name = nullptr;
  const int rc = l->real->xOpen(l->real, name, file->real(), flags, outFlags);
  // A failed open, or one that produced no methods, is returned as is with this file's methods
  // left null.
  if (rc != SQLITE_OK || !file->real()->pMethods) return rc;
  // Every method is passed on; the real file's own version decides which it has.
  if (file->real()->pMethods->iVersion < 3) {
    // The real file was opened, so it is closed here before refusing.
    file->real()->pMethods->xClose(file->real());
    return SQLITE_CANTOPEN;
  }
  // The name is copied because later writes and syncs look it up; a null name leaves the file
  // uncounted.
  if (name) file->name = new std::string(name);
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}
int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return layer(vfs)->real->xDelete(layer(vfs)->real, name, syncDir);
}
int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return layer(vfs)->real->xAccess(layer(vfs)->real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return layer(vfs)->real->xFullPathname(layer(vfs)->real, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs* vfs, const char* name) {
  return layer(vfs)->real->xDlOpen(layer(vfs)->real, name);
}
void vfsDlError(sqlite3_vfs* vfs, int size, char* out) {
  layer(vfs)->real->xDlError(layer(vfs)->real, size, out);
}
void (*vfsDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return layer(vfs)->real->xDlSym(layer(vfs)->real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs* vfs, void* handle) { layer(vfs)->real->xDlClose(layer(vfs)->real, handle); }
int vfsRandomness(sqlite3_vfs* vfs, int size, char* out) {
  return layer(vfs)->real->xRandomness(layer(vfs)->real, size, out);
}
int vfsSleep(sqlite3_vfs* vfs, int micro) { return layer(vfs)->real->xSleep(layer(vfs)->real, micro); }
int vfsCurrentTime(sqlite3_vfs* vfs, double* out) {
  return layer(vfs)->real->xCurrentTime(layer(vfs)->real, out);
}
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return layer(vfs)->real->xGetLastError(layer(vfs)->real, size, out);
}
int vfsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  return layer(vfs)->real->xCurrentTimeInt64(layer(vfs)->real, out);
}

// A static initializer builds the layer once per process and never frees it, so connections opened
// through it stay valid after a SyncCountingVfs is destroyed.
Layer& theLayer() {
  static Layer* const made = [] {
    sqlite3_initialize();
    sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
    // A real layer of at least version 2 is needed because this layer forwards xCurrentTimeInt64.
    if (!real || real->iVersion < 2) throw std::runtime_error("no default file layer to wrap");
    // Layer{} zeroes every field, so the vfs members not set below, such as those past version 2,
    // stay null.
    auto* l = new Layer{};
    l->real = real;
    l->vfs.iVersion = 2;
    // Each file SQLite allocates must hold the File record followed by the real layer's file.
    l->vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    l->vfs.mxPathname = real->mxPathname;
    l->vfs.zName = "velqa-sync-counting";
    l->vfs.pAppData = l;
    l->vfs.xOpen = vfsOpen;
    l->vfs.xDelete = vfsDelete;
    l->vfs.xAccess = vfsAccess;
    l->vfs.xFullPathname = vfsFullPathname;
    l->vfs.xDlOpen = vfsDlOpen;
    l->vfs.xDlError = vfsDlError;
    l->vfs.xDlSym = vfsDlSym;
    l->vfs.xDlClose = vfsDlClose;
    l->vfs.xRandomness = vfsRandomness;
    l->vfs.xSleep = vfsSleep;
    l->vfs.xCurrentTime = vfsCurrentTime;
    l->vfs.xGetLastError = vfsGetLastError;
    l->vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    return l;
  }();
  return *made;
}

}  // namespace

SyncCountingVfs::SyncCountingVfs() {
  Layer& l = theLayer();
  {
    const std::lock_guard lock(l.mutex);
    // Tallies from an earlier instance are dropped so counting starts from nothing.
    l.files.clear();
  }
  // Registering with makeDefault set puts this layer first; SQLite allows registering the same
  // layer again, so each instance can do it.
  if (sqlite3_vfs_register(&l.vfs, 1) != SQLITE_OK)
    throw std::runtime_error("the counting file layer could not be registered");
}

// Re-registering the real layer as default leaves this layer registered but not chosen for new
// connections.
SyncCountingVfs::~SyncCountingVfs() { sqlite3_vfs_register(theLayer().real, 1); }

std::size_t SyncCountingVfs::unsynced(const std::string& suffix) const {
  return theLayer().sum(suffix, [](const Counts& c) { return c.unsynced; });
}

std::size_t SyncCountingVfs::syncs(const std::string& suffix) const {
  return theLayer().sum(suffix, [](const Counts& c) { return c.syncs; });
}

}  // namespace velqa::test
