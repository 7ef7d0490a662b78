#include "maintenance/BackupRestore.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "data/AccountDatabase.h"
#include "data/DatabaseBackup.h"
#include "data/ExclusiveDatabase.h"
#include "gateway/FormCodec.h"
#include "gateway/HttpClient.h"
#include "gateway/HttpFileTransfer.h"
#include "maintenance/BackupSchema.h"
#include "maintenance/CompressUnit.h"
#include "maintenance/InflateStream.h"
#include "maintenance/RestoreGuard.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Cp936.h"
#include "platform/DatabaseFiles.h"
#include "platform/FileBytes.h"
#include "platform/OwnerOnly.h"

namespace velqa {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSafetyFolder = "DataBase/tempdata/";
constexpr const char* kCancelled = "操作已取消";

CommandResult done(const char* message) { return {true, message}; }
CommandResult failed(std::string message) { return {false, std::move(message)}; }

// A working file of an earlier run is never read: each run removes them
// before it writes its own.
void removeWorkingFiles(const std::vector<std::string>& paths) {
  std::error_code ec;
  for (const auto& path : paths) fs::remove(path, ec);
}

// The working files hold a copy of the account's data: they go when the
// command ends, whether it succeeds, fails, is cancelled or raises.
class WorkingFiles {
 public:
  explicit WorkingFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {
    removeWorkingFiles(paths_);
  }
  ~WorkingFiles() { removeWorkingFiles(paths_); }
  WorkingFiles(const WorkingFiles&) = delete;
  WorkingFiles& operator=(const WorkingFiles&) = delete;

 private:
  std::vector<std::string> paths_;
};

// Carries the pieces of a download to a thread of its own that writes and
// inflates them, so that receiving and inflating overlap. What the consumer
// raises ends the download (push() raises it) and is raised again by
// finish(); a full pipe makes the download wait.
class Pipe {
 public:
  explicit Pipe(std::function<void(const std::string&)> consume)
      : consume_(std::move(consume)), thread_([this] { run(); }) {}
  ~Pipe() { close(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void push(const char* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ < kPipeBytes || error_; });
    if (error_) std::rethrow_exception(error_);
    pieces_.emplace_back(data, size);
    queued_ += size;
    changed_.notify_all();
  }
  // Waits until every piece is consumed; raises what the consumer raised.
  void finish() {
    close();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  static constexpr std::size_t kPipeBytes = 16 << 20;

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void run() {
    while (true) {
      std::string piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pieces_.empty() || closed_; });
        if (pieces_.empty()) return;
        piece = std::move(pieces_.front());
        pieces_.pop_front();
        queued_ -= piece.size();
      }
      changed_.notify_all();
      try {
        consume_(piece);
      } catch (...) {
        std::lock_guard lock(mutex_);
        error_ = std::current_exception();
        pieces_.clear();
        changed_.notify_all();
        return;
      }
    }
  }

  std::function<void(const std::string&)> consume_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> pieces_;
  std::size_t queued_ = 0;
  bool closed_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

bool makeSafetyFolder(const MaintenanceContext& context) {
  return OwnerOnly::makeFolder(context.appPath + kSafetyFolder, OwnerOnly::Existing::Narrow);
}

}  // namespace

std::string BackupRestore::SuggestedBackupName(Clock::TimePoint now) {
  return formatLocal(now, "yyyymmddhhnnss") + ".dbk";
}

std::string BackupRestore::ScrambledFile(const MaintenanceContext& context) {
  return context.appPath + context.account + "data.txt";
}

std::string BackupRestore::StreamFile(const MaintenanceContext& context) {
  return context.appPath + context.account + ".txt";
}

std::string BackupRestore::WorkingDatabase(const MaintenanceContext& context) {
  return context.appPath + context.account + ".mdb";
}

std::string BackupRestore::SafetyCopy(const MaintenanceContext& context) {
  return context.appPath + kSafetyFolder + fs::path(context.databasePath).filename().string();
}

CommandResult BackupRestore::LocalBackup(const MaintenanceContext& context, const std::string& target) {
  const std::string reason =
      DatabaseBackup::Snapshot(context.databasePath, target, DatabaseBackup::Existing::Keep);
  return reason.empty() ? done(BackupDone) : failed(BackupFailed + reason);
}

CommandResult BackupRestore::OnlineBackup(const MaintenanceContext& context, TaskProgress& progress) {
  const std::string snapshot = WorkingDatabase(context);
  const std::string stream = StreamFile(context);
  const std::string scrambled = ScrambledFile(context);
  const WorkingFiles working({snapshot, stream, scrambled});

  progress.stage("正在备份数据库…");
  if (const std::string reason =
          DatabaseBackup::Snapshot(context.databasePath, snapshot, DatabaseBackup::Existing::Replace);
      !reason.empty())
    return failed(BackupFailed + reason);

  progress.stage("正在压缩数据库…");
  const FileStepResult compressed = CompressFile(snapshot, stream, progress);
  // The snapshot served only as the stream's source.
  removeWorkingFiles({snapshot});
  if (compressed.status == FileStepResult::Status::Cancelled) return failed(BackupFailed + compressed.error);
  if (!compressed.ok()) return failed(CompressMessage(kCompressFailed, compressed.error));

  if (const FileStepResult masked = ScrambleFile(stream, scrambled, ScrambleKey, progress); !masked.ok())
    return failed(BackupFailed + masked.error);
  if (progress.cancelled()) return failed(std::string(BackupFailed) + kCancelled);
  return UploadDataFile(context, progress);
}

CommandResult BackupRestore::UploadDataFile(const MaintenanceContext& context, TaskProgress& progress) {
  const std::string path = ScrambledFile(context);
  const std::vector<HttpFileTransfer::Field> fields = {
      {"act", "upload"},
      {"enctype", "multipart/form-data"},
      {"upcount", "1"},
      {"filepath", DownloadFolder},
      {"file1", "filename=\"" + path + "\""},
      {"Submit", "Submit"},
      // Without the login anyone who knows an account name could replace
      // its backup.
      {"account", context.account},
      {"password", context.password},
  };
  const HttpFileTransfer::FilePart file{"file1", context.account + "data.txt", "text/plain", path};
  progress.stage("正在上传备份文件…");
  const HttpFileTransfer::Result reply =
      HttpFileTransfer::PostMultipart(context.fileHost + UploadPage, fields, file, MaxUploadReply, progress);
  // The next gateway request starts on a new client.
  HttpClient::reset();
  if (!reply.ok()) return failed(std::string(UploadFailed) + "\n" + reply.reason());
  if (formcodec::fromWire(reply.body).find(UploadAccepted) == std::string::npos) return failed(UploadFailed);
  return done(UploadDone);
}

std::string BackupRestore::BackupAddress(const MaintenanceContext& context) {
  return context.fileHost + DownloadFolder + "/" +
         HttpFileTransfer::EscapePathSegment(context.account + "data.txt");
}

std::string BackupRestore::DownloadDataFile(const MaintenanceContext& context, TaskProgress& progress) {
  if (!makeSafetyFolder(context)) return NoSafetyFolder;
  const std::string target = ScrambledFile(context);
  const std::string working = WorkingDatabase(context);
  removeWorkingFiles({target, working});
  progress.stage("正在下载备份文件…");
  try {
    const std::string url = BackupAddress(context);
    RestoreGuard guard(context.appPath, url, context.restoreLimits, progress);
    AtomicFileWriter download(target, 0600, AtomicFileWriter::Flush::NotNeeded);
    // The stream is unmasked and inflated as it arrives, beside the download;
    // a stream that goes wrong ends the download.
    InflateStream database(
        working, context.restoreLimits.maxDatabaseBytes, ScrambleKey,
        [&guard](const unsigned char* bytes, std::size_t size) { guard.beforeDatabaseWrite(bytes, size); });
    Pipe pipe([&](const std::string& piece) {
      guard.beforeDownloadWrite(piece.size());
      download.write(piece.data(), piece.size());
      database.feed(piece.data(), piece.size());
    });
    const HttpFileTransfer::Result reply = HttpFileTransfer::Download(
        url, [&pipe](const char* data, std::size_t size) { pipe.push(data, size); },
        HttpFileTransfer::Login{context.account, context.password}, MaxDownloadBytes, progress,
        [&guard](std::uint64_t length) { guard.downloadLength(length); });
    if (reply.status == HttpFileTransfer::Result::Status::HttpError && reply.httpStatus == 404)
      return NoBackupFile;
    if (reply.status == HttpFileTransfer::Result::Status::Cancelled) return kCancelled;
    if (!reply.ok()) return "下载失败（" + reply.reason() + "）";
    pipe.finish();
    database.finish();
    guard.finish();
    download.commit();
  } catch (const RestoreRefused& e) {
    return e.what();
  } catch (const RestoreCancelled&) {
    return kCancelled;
  } catch (const InflateError& e) {
    return CompressMessage(kDecompressFailed, e.what());
  } catch (const cp936::Unrepresentable& e) {
    return "“" + e.character + "”无法用于下载";
  } catch (const std::exception& e) {
    return std::string("下载失败（") + e.what() + "）";
  }
  return {};
}

CommandResult BackupRestore::OnlineRestore(const MaintenanceContext& context, TaskProgress& progress) {
  const WorkingFiles working({ScrambledFile(context), StreamFile(context), WorkingDatabase(context)});
  std::string reason = DownloadDataFile(context, progress);
  // With no backup on the host there is nothing to say but that.
  if (reason == NoBackupFile) return failed(NoBackupFile);
  if (reason.empty())
    reason = PutInPlace(context, WorkingDatabase(context), BackupAddress(context), progress);
  if (!reason.empty()) return failed(RestoreFailed + reason);
  return done(DownloadDone);
}

CommandResult BackupRestore::LocalRestore(const MaintenanceContext& context, const std::string& chosen,
                                          TaskProgress& progress) {
  const std::string working = WorkingDatabase(context);
  const WorkingFiles files({working});
  std::error_code ec;
  if (fs::equivalent(chosen, context.databasePath, ec))
    return failed(std::string(RestoreFailed) + "所选文件就是正在使用的账户数据库：" + chosen);
  progress.stage("正在读取备份文件…");
  // The chosen file is read once, into a copy of its own: what is checked is
  // what is restored, and the operator's file is never changed.
  // Never a file that a connection of this program has open (the database's
  // own -wal or -shm): closing another handle on it would drop its locks.
  try {
    copyFileBytes(chosen, working, AtomicFileWriter::Existing::Replace, AtomicFileWriter::Flush::NotNeeded);
  } catch (const std::system_error& e) {
    return failed(std::string(RestoreFailed) + "无法读取文件（" + e.code().message() + "）：" + chosen);
  } catch (const std::exception& e) {
    return failed(RestoreFailed + std::string(e.what()));
  }
  if (const std::string reason = PutInPlace(context, working, chosen, progress); !reason.empty())
    return failed(RestoreFailed + reason);
  return done(RestoreDone);
}

std::string BackupRestore::PutInPlace(const MaintenanceContext& context, const std::string& prepared,
                                      const std::string& shown, TaskProgress& progress) {
  // The reasons name the backup the operator chose, not the working copy.
  const auto named = [&](std::string reason) {
    for (auto at = reason.find(prepared); at != std::string::npos;
         at = reason.find(prepared, at + shown.size()))
      reason.replace(at, prepared.size(), shown);
    return reason;
  };
  progress.stage("正在检查数据文件…");
  if (std::string reason = AccountDatabase::Check(prepared); !reason.empty()) return named(reason);
  if (std::string reason = BackupSchema::Check(prepared); !reason.empty()) return named(reason);
  if (std::string reason = DatabaseBackup::CheckIntegrity(prepared); !reason.empty()) return named(reason);
  if (progress.cancelled()) return kCancelled;
  if (!makeSafetyFolder(context)) return NoSafetyFolder;
  // From the safety copy to the last page written the file is this
  // connection's alone: another copy of the program writing its send records
  // meanwhile would lose them to the restored contents, and a write between
  // the copy and the restore would be in neither.
  ExclusiveDatabase held(context.databasePath);
  switch (held.state()) {
    case ExclusiveDatabase::State::InUse:
      return held.inUseHere() ? RestoreInUseHere : RestoreInUse;
    case ExclusiveDatabase::State::Failed:
      return held.error();
    case ExclusiveDatabase::State::Held:
      break;
  }
  progress.stage("正在保存现有资料…");
  if (std::string reason =
          DatabaseBackup::Snapshot(held.connection(), SafetyCopy(context), DatabaseBackup::Existing::Replace);
      !reason.empty())
    return "无法保存现有资料的安全副本：" + reason;
  if (progress.cancelled()) return kCancelled;
  progress.stage("正在还原数据…");
  return named(DatabaseBackup::RestoreInto(prepared, held.connection()));
}

}  // namespace velqa
