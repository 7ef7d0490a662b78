/*
 * Keeps the per-number billing rows of an MMS in the mmsnumbers table, plus a process-local map of
 * answers that could not be written. Keys are SHA-256 digests of length-prefixed pieces. Claim,
 * Billed and Release upsert or delete through eachNumber inside the caller's transaction.
 * Remember, Forget and Remembered share one map under one mutex.
 */
#include "messages/MmsResume.h"

#include <QCryptographicHash>
#include <algorithm>
#include <functional>
#include <mutex>

#include "data/MyADO.h"
#include "sending/SendInFlight.h"

namespace velqa {

namespace {

// Answers that could not be written: kept so that this process at least never
// sends those numbers the same MMS again.
std::mutex gUnsavedMutex;
std::map<std::string, std::set<std::string>>& unsaved() {
  static std::map<std::string, std::set<std::string>> numbers;
  return numbers;
}

// Each piece with its length first, so that no two sends share a digest by
// moving bytes from one piece to the next.
void addPiece(QCryptographicHash& hash, std::string_view piece) {
  const auto size = static_cast<std::uint64_t>(piece.size());
  char length[8];
  // The length goes in as eight little-endian bytes whatever the host byte order: a length of 300
  // gives 2C 01 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(size >> (8 * i) & 0xFF);
  hash.addData(QByteArrayView(length, sizeof length));
  hash.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
}

// One statement per number, compiled once: a send may hold ten thousand.
ExecResult eachNumber(TMyADO& db, const std::string& sql, const StringList& numbers,
                      const std::function<SqlParams(const std::string&)>& params) {
  // With no numbers, nothing is compiled or written, and the empty result counts as success, so
  // callers go on to their next write.
  if (numbers.empty()) return {};
  try {
    TMyADO::Statement statement(db, sql);
    // The first failing row raises DatabaseError and ends the loop; rows already run are left to
    // the caller's transaction.
    for (std::size_t i = 0; i < numbers.count(); ++i) statement.Run(params(numbers[i]));
  } catch (const DatabaseError& e) {
    return ExecResult(e);
  }
  return {};
}

// An upsert on (mmskey, phone): a number already listed for the MMS takes the new owner and billed
// flag, so claiming a number again or billing a claimed one still leaves one row.
constexpr const char* kSetRow =
    "insert into mmsnumbers (mmskey, phone, owner, billed) values (?, ?, ?, ?) "
    "on conflict (mmskey, phone) do update set owner = excluded.owner, billed = excluded.billed";

}  // namespace

std::string MmsResume::MmsKey(std::string_view title, std::string_view package) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  addPiece(hash, title);
  addPiece(hash, package);
  return hash.result().toHex().toStdString();
}

std::string MmsResume::SendKey(std::string_view title, std::string_view package, const StringList& numbers) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  addPiece(hash, title);
  addPiece(hash, package);
  // The count piece is always added, so a SendKey never equals the MmsKey of the same title and
  // package, even for an empty list.
  addPiece(hash, std::to_string(numbers.count()));
  for (std::size_t i = 0; i < numbers.count(); ++i) addPiece(hash, numbers[i]);
  return hash.result().toHex().toStdString();
}

std::map<std::string, MmsResume::Row> MmsResume::Rows(TMyADO& db, const std::string& mmsKey) {
  // A table that cannot be made shows in the read below.
  static_cast<void>(db.ExecSQL(CreateTable));
  std::map<std::string, Row> rows;
  db.ForEachRecord("select phone, owner, billed from mmsnumbers where mmskey = ?",
                   [&](const auto&, const auto& v) {
                     // A null phone or owner reads as empty and a null billed as unbilled; any
                     // billed text other than "0" counts as billed.
                     rows[v[0].value_or("")] = Row{v[1].value_or(""), v[2].value_or("0") != "0"};
                     return false;
                   },
                   {mmsKey});
  return rows;
}

std::size_t MmsResume::LegacyDone(TMyADO& db, const std::string& sendKey) {
  static_cast<void>(db.ExecSQL(CreateLegacyTable));
  const auto stored = db.QueryValue("select done from mmsresume where sendkey = ?", {sendKey});
  // A missing row gives 0, and a negative stored count is clamped to 0.
  return stored ? static_cast<std::size_t>(std::max(0LL, std::stoll(*stored))) : 0;
}

ExecResult MmsResume::Claim(TMyADO& db, const std::string& mmsKey, const StringList& toSend,
                            const StringList& skipped) {
  const std::string owner = SendInFlight::Owner();
  ExecResult written = eachNumber(db, kSetRow, toSend, [&](const std::string& phone) -> SqlParams {
    return {mmsKey, phone, owner, 0};
  });
  // Skipped numbers are billed only after every claim was written, so a failing claim returns its
  // own error.
  if (written) written = Billed(db, mmsKey, skipped);
  return written;
}

ExecResult MmsResume::Billed(TMyADO& db, const std::string& mmsKey, const StringList& numbers) {
  const std::string owner = SendInFlight::Owner();
  return eachNumber(db, kSetRow, numbers, [&](const std::string& phone) -> SqlParams {
    return {mmsKey, phone, owner, 1};
  });
}

ExecResult MmsResume::Release(TMyADO& db, const std::string& mmsKey, const StringList& numbers, bool whole) {
  const std::string owner = SendInFlight::Owner();
  // Without whole, every unbilled row this process owns for the MMS goes, whatever the list, while
  // billed rows stay. With whole, each listed number's row of this owner goes, billed or not.
  if (!whole)
    return db.ExecSQL("delete from mmsnumbers where mmskey = ? and owner = ? and billed = 0",
                      {mmsKey, owner});
  return eachNumber(db, "delete from mmsnumbers where mmskey = ? and phone = ? and owner = ?", numbers,
                    [&](const std::string& phone) -> SqlParams {
                      return {mmsKey, phone, owner};
                    });
}

ExecResult MmsResume::DropLegacy(TMyADO& db, const std::string& sendKey) {
  return db.ExecSQL("delete from mmsresume where sendkey = ?", {sendKey});
}

void MmsResume::Remember(const std::string& mmsKey, const StringList& numbers) {
  const std::lock_guard lock(gUnsavedMutex);
  auto& kept = unsaved()[mmsKey];
  for (std::size_t i = 0; i < numbers.count(); ++i) kept.insert(numbers[i]);
}

void MmsResume::Forget(const std::string& mmsKey, const StringList& numbers) {
  const std::lock_guard lock(gUnsavedMutex);
  const auto it = unsaved().find(mmsKey);
  if (it == unsaved().end()) return;
  for (std::size_t i = 0; i < numbers.count(); ++i) it->second.erase(numbers[i]);
  // An emptied entry is erased, so the map keeps only MMS keys that still have numbers.
  if (it->second.empty()) unsaved().erase(it);
}

std::set<std::string> MmsResume::Remembered(const std::string& mmsKey) {
  const std::lock_guard lock(gUnsavedMutex);
  const auto it = unsaved().find(mmsKey);
  return it == unsaved().end() ? std::set<std::string>{} : it->second;
}

}  // namespace velqa
