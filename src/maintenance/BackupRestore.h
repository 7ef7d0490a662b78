#pragma once

#include <cstdint>
#include <string>

#include "maintenance/MaintenanceContext.h"
#include "platform/Clock.h"
#include "platform/TaskProgress.h"

namespace velqa {

// What a maintenance command ends with: the one message the window shows.
struct CommandResult {
  bool ok = false;
  std::string message;
};

// Backup and restore of the account database, on disk or on the service's
// file host. Every copy of the open database is an online-backup snapshot
// (DatabaseBackup); every restore is checked whole before anything is
// replaced, then holds the file alone (ExclusiveDatabase) while it takes a
// safety copy of the current database and writes the new contents in one
// step, so a failure at any point leaves the operator's data as they were,
// and no other copy of the program writes rows that the restore would wipe.
// A restore is refused while any other connection of any process has the
// file open; the caller closes the program's own first (TMyADO::Closed).
// The working files in the program directory are removed when a command
// ends, however it ends.
//
// The commands run on a worker: they show nothing and return their message.
class BackupRestore {
 public:
  BackupRestore() = delete;

  static constexpr const char* BackupFilter = "备份文件 (*.dbk)";
  static constexpr const char* BackupDone = "备份成功";
  static constexpr const char* BackupFailed = "备份失败：";
  static constexpr const char* UploadDone = "上传完成";
  static constexpr const char* UploadFailed = "上传失败!";
  // What the upload page's reply holds when it kept the file.
  static constexpr const char* UploadAccepted = "上传成功";
  static constexpr const char* RestoreDone = "还原成功!";
  static constexpr const char* DownloadDone = "下载完成!";
  static constexpr const char* RestoreFailed = "还原失败，现有资料没有改变：";
  static constexpr const char* NoBackupFile = "文件不存在!";
  static constexpr const char* DownloadQuestion = "是否马上下载?下载后将覆盖现有资料";
  static constexpr const char* DownloadCaption = "下载号码资料";
  static constexpr const char* NoSafetyFolder = "Cannot   create   tempdata";
  static constexpr const char* RestoreWhileSending = "正在发送短信，请等待发送结束后再还原数据。";
  // After RestoreFailed, while another program has the file open.
  static constexpr const char* RestoreInUse =
      "账户数据库正被另一个程序或窗口使用。请关闭其他正在使用此账户的程序后再还原数据。";
  // After RestoreFailed, while a connection of this program has it open.
  static constexpr const char* RestoreInUseHere =
      "账户数据库正被本程序的另一项工作使用。请等它结束后再还原数据。";
  static constexpr const char* UploadPage = "upfile.asp";
  static constexpr const char* DownloadFolder = "UserFile";
  // The largest online backup file that is downloaded.
  static constexpr std::uint64_t MaxDownloadBytes = 4ull << 30;
  // The longest reply of the upload page that is read.
  static constexpr std::size_t MaxUploadReply = 64 * 1024;

  // The name the save dialog proposes: "yyyymmddhhnnss.dbk".
  static std::string SuggestedBackupName(Clock::TimePoint now);

  // The working files in the program directory, written afresh by every run
  // before anything reads them and removed when it ends: the scrambled stream
  // (uploaded, or downloaded), the backup's zlib stream, and the working copy
  // of the database (the snapshot that is compressed, or the file that is
  // restored).
  static std::string ScrambledFile(const MaintenanceContext& context);
  static std::string StreamFile(const MaintenanceContext& context);
  static std::string WorkingDatabase(const MaintenanceContext& context);
  // The safety copy of the database a restore replaces: "DataBase/tempdata/"
  // and the database's own file name.
  static std::string SafetyCopy(const MaintenanceContext& context);

  // A snapshot of the account database as `target`, which must not exist.
  static CommandResult LocalBackup(const MaintenanceContext& context, const std::string& target);
  // Snapshot, zlib stream, mask, upload.
  static CommandResult OnlineBackup(const MaintenanceContext& context, TaskProgress& progress);
  // Posts the scrambled file that OnlineBackup has just written, with the
  // account and its password after "Submit"; leaves no shared client state.
  static CommandResult UploadDataFile(const MaintenanceContext& context, TaskProgress& progress);

  // Where the account's online backup file is on the file host.
  static std::string BackupAddress(const MaintenanceContext& context);
  // Makes sure the safety-copy folder exists and downloads the account's
  // online backup file into ScrambledFile, unmasking and inflating it into
  // WorkingDatabase as it arrives, within context.restoreLimits (RestoreGuard).
  // The empty text when both are whole, else the reason (NoBackupFile when
  // the host has none, the inflater's words after kDecompressFailed for a
  // stream that is not whole); nothing is left under either name then.
  static std::string DownloadDataFile(const MaintenanceContext& context, TaskProgress& progress);
  // DownloadDataFile, then PutInPlace. A failure leaves no working copy.
  static CommandResult OnlineRestore(const MaintenanceContext& context, TaskProgress& progress);
  // A working copy of `chosen`, then PutInPlace. A failure leaves no working
  // copy.
  static CommandResult LocalRestore(const MaintenanceContext& context, const std::string& chosen,
                                    TaskProgress& progress);

  // Checks the database file `prepared` whole (an account database holding
  // only the program's own schema, every page sound), then, holding the
  // account database alone, takes the safety copy and writes `prepared` into
  // it. The empty text on success, else the reason, naming the backup as
  // `shown` (RestoreInUse while another program has the file open,
  // RestoreInUseHere while this one still does);
  // nothing of the account database has changed then.
  static std::string PutInPlace(const MaintenanceContext& context, const std::string& prepared,
                                const std::string& shown, TaskProgress& progress);
};

}  // namespace velqa
