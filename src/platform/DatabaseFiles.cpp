#include "platform/DatabaseFiles.h"

#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/OwnerOnly.h"

namespace velqa {

namespace {

// The logs the engine keeps beside a database.
constexpr const char* kLogs[] = {"", "-wal", "-shm", "-journal"};

std::mutex gMutex;
std::condition_variable gReleased;
// Never destroyed: a connection held by another static (the shared database
// object) lets go of its file only as the process ends, after a map made on
// first use here would already be gone.
std::map<std::string, int>& held() {
  static auto* paths = new std::map<std::string, int>;
  return *paths;
}

bool sameFile(const struct stat& a, const std::string& path) {
  struct stat b;
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

DatabaseFiles::InUse::InUse(const std::string& path)
    : std::runtime_error("这是本程序正在使用的账户数据库文件，不能作为其他文件打开：" + path) {}

void DatabaseFiles::hold(const std::string& path) {
  std::lock_guard lock(gMutex);
  ++held()[path];
}

void DatabaseFiles::release(const std::string& path) {
  std::lock_guard lock(gMutex);
  auto& paths = held();
  if (auto it = paths.find(path); it != paths.end() && --it->second <= 0) {
    paths.erase(it);
    gReleased.notify_all();
  }
}

namespace {

// With gMutex held.
bool heldLocked(const struct stat& file) {
  for (const auto& [database, count] : held())
    for (const char* log : kLogs)
      if (sameFile(file, database + log)) return true;
  return false;
}

}  // namespace

bool DatabaseFiles::isHeld(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return false;
  std::lock_guard lock(gMutex);
  return heldLocked(file);
}

bool DatabaseFiles::waitUntilReleased(const std::string& path, std::chrono::milliseconds timeout) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return true;
  std::unique_lock lock(gMutex);
  return gReleased.wait_for(lock, timeout, [&] { return !heldLocked(file); });
}

void DatabaseFiles::refuseHeld(const std::string& path) {
  if (isHeld(path)) throw InUse(path);
}

void DatabaseFiles::keepPrivate(const std::string& path) {
  for (const char* log : kLogs) OwnerOnly::narrow(path + log);
}

}  // namespace velqa
