/*
 * Keeps the process-wide settings, database path, service address, picked numbers and shared
 * TMyADO in one State, made on first use. Plain values sit behind mutex and are handed out as
 * copies. dbMutex guards the making and re-pointing of the database object and is taken before
 * mutex, never while mutex is held.
 */
#include "data/PublicOperate.h"

#include <memory>
#include <mutex>

#include "data/AccountDatabase.h"
#include "data/LoginSettings.h"
#include "platform/AppPath.h"
#include "platform/SettingKeys.h"

namespace velqa {

namespace {

// Characters per message until the login reply says otherwise.
StringList startSettings() { return StringList{std::string(SettingKey::MessageLength) + "=60"}; }

struct State {
  std::mutex mutex;
  StringList settings = startSettings();
  std::string connectionString;
  bool connectionSet = false;
  std::string serviceAddress = kDefaultServiceAddress;
  std::optional<StringList> picked;
  std::unique_ptr<TMyADO> db;
  std::mutex dbMutex;  // guards only the making and re-pointing of db
};

State& state() {
  static State s;
  return s;
}

std::string templatePath() { return appPath() + "DataBase/smsdata.mdb"; }

std::string connectionStringLocked(State& s) {
  // The template path is worked out at the first read rather than at start. After ResetSharedState
  // clears connectionSet, it follows the current program directory.
  if (!s.connectionSet) {
    s.connectionString = templatePath();
    s.connectionSet = true;
  }
  return s.connectionString;
}

// The template is only ever copied: before a login the shared object stays
// unopened without troubling the operator.
std::string usablePath(const std::string& path) {
  // An empty path leaves the object unopened with OpenResult() ok, so the operator sees no
  // message.
  return AccountDatabase::IsTemplate(path) ? std::string() : path;
}

}  // namespace

StringList GSettings() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.settings;
}

std::string GSetting(std::string_view key) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.settings.value(key);
}

void SetGSetting(std::string_view key, std::string_view value) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.settings.setValue(key, value);
}

void SetGSettings(StringList settings) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.settings = std::move(settings);
}

std::string GConnectionString() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return connectionStringLocked(s);
}

void SetGConnectionString(std::string path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.connectionString = std::move(path);
  s.connectionSet = true;
}

std::string GAppPath() { return appPath(); }

std::string GServiceAddress() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.serviceAddress;
}

void SetGServiceAddress(std::string address) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.serviceAddress = std::move(address);
}

TMyADO& GMyADO() {
  auto& s = state();
  std::lock_guard dbLock(s.dbMutex);
  // The object is made with dbMutex held, so two threads never make two objects. GConnectionString
  // takes mutex inside, keeping the dbMutex-then-mutex order. The shown code never resets db, so
  // the reference stays valid after the lock is released.
  if (!s.db) s.db = std::make_unique<TMyADO>(usablePath(GConnectionString()));
  return *s.db;
}

void PointGMyADOAt(const std::string& path) {
  auto& s = state();
  std::lock_guard dbLock(s.dbMutex);
  // The path is stored as given, template included. Only the object receives the emptied form from
  // usablePath.
  SetGConnectionString(path);
  if (s.db)
    s.db->SetConnectionString(usablePath(path));
  else
    s.db = std::make_unique<TMyADO>(usablePath(path));
}

void SetGPickedNumbers(StringList numbers) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.picked = std::move(numbers);
}

std::optional<StringList> TakeGPickedNumbers() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Moving out of an optional leaves it holding a moved-from list. The reset is what makes the
  // next take find nothing.
  std::optional<StringList> out = std::move(s.picked);
  s.picked.reset();
  return out;
}

void ResetSharedState() {
  auto& s = state();
  std::lock_guard dbLock(s.dbMutex);
  {
    std::lock_guard lock(s.mutex);
    s.settings = startSettings();
    s.connectionSet = false;
    s.serviceAddress = kDefaultServiceAddress;
    s.picked.reset();
  }
  // This runs after mutex is released. dbMutex is still held, so no GMyADO or PointGMyADOAt call
  // can make or re-point the object in between.
  if (s.db) s.db->SetConnectionString(std::string());
}

}  // namespace velqa
