// The backup file as a restore reads it, taken two ways. As a download: the
// mask is undone byte for byte; the stream inflates exactly when it is one
// whole zlib stream with nothing after it and within the limit, to what zlib
// itself makes of it; the restore's guard lets it through only when that is a
// database whose header declares exactly its size; a refused stream leaves no
// file behind. As a database file: the checks a restore runs before anything
// is replaced change nothing in the file, and accept it only when its schema
// holds no trigger, view or virtual table and nothing the template lacks. As
// the text of a schema entry: it is read as tokens within its bounds.
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "data/AccountDatabase.h"
#include "data/DatabaseBackup.h"
#include "maintenance/BackupSchema.h"
#include "maintenance/CompressUnit.h"
#include "maintenance/InflateStream.h"
#include "maintenance/RestoreGuard.h"
#include "maintenance/SqlTokens.h"
#include "maintenance/TemplateSchema.h"

using namespace velqa;

namespace {

constexpr std::uint64_t kLimit = 64 * 1024;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string scratch(const char* name) {
  return "/dev/shm/velqa-fuzz-backup-" + std::to_string(getpid()) + "-" + name;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::uint64_t declaredSize(const std::string& db) {
  if (db.size() < 100) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(db[i]); };
  const std::uint64_t pageSize = (at(16) << 8 | at(17)) == 1 ? 65536 : (at(16) << 8 | at(17));
  const std::uint64_t pages = std::uint64_t(at(28)) << 24 | at(29) << 16 | at(30) << 8 | at(31);
  return pageSize * pages;
}

// Inflates the masked stream through the restore's guard into `dest`.
bool guardedInflate(const std::string& bytes, const std::string& dest) {
  RestoreLimits limits;
  limits.maxDatabaseBytes = kLimit;
  limits.freeMargin = 0;
  limits.freeSpace = [](const std::string&) { return std::uint64_t(1) << 40; };
  try {
    RestoreGuard guard("/dev/shm", "fuzz", limits, TaskProgress::none());
    guard.downloadLength(bytes.size());
    InflateStream out(dest, kLimit, ScrambleKey, [&guard](const unsigned char* piece, std::size_t size) {
      guard.beforeDatabaseWrite(piece, size);
    });
    out.feed(bytes.data(), bytes.size());
    out.finish();
    guard.finish();
  } catch (const RestoreRefused& e) {
    fuzz::check(*e.what() != '\0');
    return false;
  } catch (const InflateError&) {
    return false;
  }
  return true;
}

// The restore's checks of a database file, before anything is replaced.
bool restorable(const std::string& path) {
  return AccountDatabase::Check(path).empty() && BackupSchema::Check(path).empty() &&
         DatabaseBackup::CheckIntegrity(path).empty();
}

// Read apart from the check: nothing but the template's tables and indexes.
bool onlyTemplateObjects(const std::string& path) {
  sqlite3* db = nullptr;
  bool only = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  sqlite3_stmt* stmt = nullptr;
  only = only && sqlite3_prepare_v2(db, "select type, name, ifnull(sql, '') from sqlite_schema", -1, &stmt,
                                    nullptr) == SQLITE_OK;
  int rc = SQLITE_DONE;
  while (only && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
    only = (type == "table" || type == "index") && TemplateSchema::Find(type, name) &&
           sqlite3_strnicmp(sql.c_str(), "create virtual", 14) != 0;
  }
  only = only && rc == SQLITE_DONE;
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return only;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string download = scratch("download"), stream = scratch("stream"),
                    database = scratch("database"), guarded = scratch("guarded"), file = scratch("file");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(download, std::ios::binary | std::ios::trunc) << bytes;

  fuzz::check(ScrambleFile(download, stream, ScrambleKey).ok());
  std::string unmasked = bytes;
  ScrambleBytes(reinterpret_cast<unsigned char*>(unmasked.data()), unmasked.size(), 0, ScrambleKey);
  fuzz::check(readFile(stream) == unmasked);

  std::remove(database.c_str());
  const FileStepResult result = DecompressFile(stream, database, TaskProgress::none(), kLimit);

  std::string expected(kLimit + 1, '\0');
  uLongf produced = static_cast<uLongf>(expected.size());
  uLong consumed = static_cast<uLong>(unmasked.size());
  const int rc = uncompress2(reinterpret_cast<Bytef*>(expected.data()), &produced,
                             reinterpret_cast<const Bytef*>(unmasked.data()), &consumed);
  const bool whole = rc == Z_OK && consumed == unmasked.size() && produced <= kLimit;
  fuzz::check(result.ok() == whole);
  if (whole) {
    expected.resize(produced);
    fuzz::check(readFile(database) == expected);
  } else {
    fuzz::check(result.status == FileStepResult::Status::Failed && !result.error.empty());
    fuzz::check(access(database.c_str(), F_OK) != 0);
  }

  if (guardedInflate(bytes, guarded)) {
    fuzz::check(whole && readFile(guarded) == expected);
    fuzz::check(expected.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0);
    fuzz::check(declaredSize(expected) == expected.size());
    // What the guard let through goes on to the database checks.
    if (restorable(guarded)) fuzz::check(onlyTemplateObjects(guarded));
  } else {
    fuzz::check(!exists(guarded));
  }

  // The bytes as the text of a schema entry: tokens in order, each within
  // the text; the definitions within the tokens.
  const SqlTokens sql(bytes);
  std::size_t end = 0;
  for (const SqlTokens::Token& token : sql.tokens()) {
    fuzz::check(token.begin >= end && token.begin < token.end && token.end <= bytes.size());
    end = token.end;
  }
  for (const SqlTokens::Range range : sql.definitions())
    fuzz::check(range.first <= range.last && range.last <= sql.size() &&
                sql.text(range).size() <= bytes.size());
  BackupSchema::Foreign({{"table", "member", "member", bytes}, {"index", "member_lb", "member", bytes}});

  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  const bool accepted = restorable(file);
  fuzz::check(readFile(file) == bytes);
  if (accepted) fuzz::check(onlyTemplateObjects(file));

  for (const auto& path : {download, stream, database, guarded, file}) {
    std::remove(path.c_str());
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  }
  return 0;
}
