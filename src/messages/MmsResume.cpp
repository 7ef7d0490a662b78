#include "messages/MmsResume.h"

#include <QCryptographicHash>
#include <algorithm>
#include <map>
#include <mutex>

#include "data/MyADO.h"

namespace velqa {

namespace {

// Points that could not be written: kept so that this process at least never
// sends those numbers again.
std::mutex gUnsavedMutex;
std::map<std::string, std::size_t>& unsaved() {
  static std::map<std::string, std::size_t> points;
  return points;
}

// Each piece with its length first, so that no two sends share a digest by
// moving bytes from one piece to the next.
void addPiece(QCryptographicHash& hash, std::string_view piece) {
  const auto size = static_cast<std::uint64_t>(piece.size());
  char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(size >> (8 * i) & 0xFF);
  hash.addData(QByteArrayView(length, sizeof length));
  hash.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
}

}  // namespace

std::string MmsResume::Key(std::string_view title, std::string_view package, const StringList& numbers) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  addPiece(hash, title);
  addPiece(hash, package);
  addPiece(hash, std::to_string(numbers.count()));
  for (std::size_t i = 0; i < numbers.count(); ++i) addPiece(hash, numbers[i]);
  return hash.result().toHex().toStdString();
}

std::size_t MmsResume::Done(TMyADO& db, const std::string& key) {
  // A table that cannot be made shows in the read below.
  static_cast<void>(db.ExecSQL(CreateTable));
  const auto stored = db.QueryValue("select done from mmsresume where sendkey = ?", {key});
  std::size_t done = stored ? static_cast<std::size_t>(std::max(0LL, std::stoll(*stored))) : 0;
  const std::lock_guard lock(gUnsavedMutex);
  if (const auto it = unsaved().find(key); it != unsaved().end()) done = std::max(done, it->second);
  return done;
}

ExecResult MmsResume::Save(TMyADO& db, const std::string& key, std::size_t done, std::size_t total) {
  if (done == 0 || done >= total) return db.ExecSQL("delete from mmsresume where sendkey = ?", {key});
  return db.ExecSQL(
      "insert into mmsresume (sendkey, done) values (?, ?) "
      "on conflict (sendkey) do update set done = excluded.done",
      {key, done});
}

void MmsResume::Remember(const std::string& key, std::size_t done, std::size_t total, bool written) {
  const std::lock_guard lock(gUnsavedMutex);
  if (written || done >= total)
    unsaved().erase(key);
  else
    unsaved()[key] = done;
}

}  // namespace velqa
