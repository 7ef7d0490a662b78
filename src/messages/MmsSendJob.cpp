#include "messages/MmsSendJob.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "data/MyADO.h"
#include "gateway/mmsserves.h"
#include "messages/MmsPackage.h"
#include "messages/MmsRecords.h"
#include "messages/MmsResume.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"
#include "sending/SendReport.h"

namespace velqa {

MmsSendJob::MmsSendJob(ServiceFactory factory, std::chrono::milliseconds retryPause)
    : factory_(std::move(factory)), retryPause_(retryPause) {
  if (!factory_) factory_ = [] { return GetMyWebServericeSoap(false, mmsserves::Endpoint()); };
}

std::string MmsSendJob::Buffer(const std::string& packageFile) {
  std::string bytes;
  try {
    bytes = readFileBytes(packageFile, MmsPackage::MaxFileBytes);
  } catch (const FileTooLarge&) {
    throw MmsPackageError("彩信文件“" + packageFile + "”太大，无法发送");
  } catch (const std::system_error& e) {
    throw MmsPackageError("无法读取彩信文件“" + packageFile + "”：" + e.code().message());
  }
  const auto name = cp936::tryFromUtf8(MmsRecords::FileName(packageFile));
  if (!name) throw MmsPackageError("彩信文件名“" + packageFile + "”无法发送");
  std::string buffer = *name;
  buffer.push_back('\0');
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int shift = 0; shift < 32; shift += 8) buffer.push_back(static_cast<char>(size >> shift & 0xFF));
  buffer += bytes;
  return buffer;
}

std::string MmsSendJob::ResumeKey(const Request& request, std::string_view buffer) {
  // The buffer opens with the file's name and a zero byte, then four bytes
  // of size; a buffer of another shape counts whole.
  std::string_view package = buffer;
  if (const auto zero = buffer.find('\0'); zero != std::string_view::npos && buffer.size() >= zero + 5)
    package = buffer.substr(zero + 5);
  return MmsResume::Key(request.title, package, request.numbers);
}

MmsSendJob::Resume MmsSendJob::Where(TMyADO& db, const std::string& key) {
  Resume resume;
  resume.done = MmsResume::Done(db, key);
  resume.unknown = SendInFlight::Find(db, SendInFlight::Mms, key);
  // A mark behind the point is one whose answer this process kept although
  // the database would not take it.
  if (resume.unknown && resume.unknown->last <= resume.done) resume.unknown.reset();
  return resume;
}

ExecResult MmsSendJob::commit(TMyADO& db, const std::function<ExecResult()>& writes,
                              const std::function<void(const std::string&)>& onWaiting,
                              const std::atomic<bool>* abandon, bool& abandoned) const {
  abandoned = false;
  bool waited = false;
  for (;;) {
    ExecResult result;
    try {
      TMyADO::Transaction transaction(db);
      result = writes();
      if (result) transaction.Commit();
    } catch (const DatabaseError& e) {
      result = ExecResult({e.what()}, e.what(), e.code());
    }
    if (!result.busy() || (abandon && abandon->load())) {
      abandoned = result.busy();
      if (waited && onWaiting) onWaiting({});
      return abandoned ? ExecResult() : result;
    }
    if (onWaiting) onWaiting(result.error());
    waited = true;
    std::this_thread::sleep_for(retryPause_);
  }
}

MmsSendJob::Outcome MmsSendJob::Run(const Request& request, std::string_view buffer, TMyADO& db,
                                    const std::function<void(std::size_t)>& onProgress,
                                    const std::atomic<bool>* stop, std::optional<std::size_t> from,
                                    const std::function<void(const std::string&)>& onWaiting) {
  // The job reports through its outcome, never with a window.
  Outcome outcome;
  outcome.total = request.numbers.count();
  const auto stopped = [&] {
    outcome.stopped = true;
    return std::runtime_error("发送已停止");
  };
  try {
    const std::string key = ResumeKey(request, buffer);
    outcome.done = std::min(MmsResume::Done(db, key), outcome.total);
    // A table that cannot be made shows in the first mark.
    static_cast<void>(SendInFlight::Ensure(db));
    // A call's mark is on disk before the call goes.
    if (const ExecResult synced = db.SyncEveryCommit(); !synced)
      throw std::runtime_error("无法记录正在发送的号码，发送已停止：" + synced.error());
    bool abandoned = false;
    if (from) {
      // Where the operator chose to go on, or to start again: the point says
      // so before any call, and what an earlier send left out is answered.
      outcome.done = std::min(*from, outcome.total);
      const ExecResult set = commit(
          db,
          [&] {
            ExecResult written = MmsResume::Save(db, key, outcome.done, outcome.total);
            if (written) written = SendInFlight::Clear(db, SendInFlight::Mms, key);
            return written;
          },
          onWaiting, stop, abandoned);
      if (abandoned) throw stopped();
      if (!set) throw std::runtime_error("无法保存发送进度：" + set.error());
      MmsResume::Remember(key, outcome.done, outcome.total, true);
    }
    outcome.from = outcome.done;
    if (outcome.done > 0 && onProgress) onProgress(outcome.done);
    const std::string subject = MmsPackage::StrtoBase64(request.title);
    while (outcome.done < outcome.total) {
      if (stop && stop->load()) throw stopped();
      const std::size_t end = std::min(outcome.total, outcome.done + BatchSize);
      StringList batch;
      for (std::size_t i = outcome.done; i < end; ++i) batch.add(request.numbers[i]);
      const std::string phone = batch.commaText();

      // The call is out from the moment it is sent: that is committed first.
      const SendInFlight::Mark mark{.kind = SendInFlight::Mms,
                                    .key = key,
                                    .owner = SendInFlight::Owner(),
                                    .first = outcome.done,
                                    .last = end,
                                    .total = outcome.total,
                                    .sendTime = formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"),
                                    .numbers = phone,
                                    .title = request.title};
      const ExecResult marked = commit(
          db, [&] { return SendInFlight::Set(db, mark); }, onWaiting, stop, abandoned);
      if (abandoned) throw stopped();
      if (!marked) throw std::runtime_error("无法记录正在发送的号码，发送已停止：" + marked.error());

      std::string reply;
      try {
        reply = factory_()->SubmitMms(request.account, request.password, phone, subject, "", buffer);
      } catch (...) {
        // A call that failed is made again by the next send, as it always
        // was; a mark that cannot be dropped now only makes that send ask.
        static_cast<void>(commit(
            db, [&] { return SendInFlight::Clear(db, SendInFlight::Mms, key); }, onWaiting, stop, abandoned));
        throw;
      }
      const bool accepted = reply.find(Accepted) != std::string::npos;
      const std::string result =
          accepted ? MmsRecords::SendSucceeded : mmsserves::Redact(reply, request.password);

      // The row, the point past the call and the end of its mark land
      // together, whatever the wait: the service has billed these numbers.
      const ExecResult saved = commit(
          db,
          [&] {
            ExecResult written = MmsRecords::InsertSent(db, phone, batch.count(), request.title,
                                                        request.packageFile, request.sizeText, result);
            if (written) written = MmsResume::Save(db, key, end, outcome.total);
            if (written) written = SendInFlight::Clear(db, SendInFlight::Mms, key);
            return written;
          },
          onWaiting, nullptr, abandoned);
      bool pointSaved = saved.ok();
      if (!saved) {
        // Without the row (a full disk, a refused row), at least the point:
        // a later send must not bill these numbers again.
        pointSaved = commit(
                         db,
                         [&] {
                           ExecResult written = MmsResume::Save(db, key, end, outcome.total);
                           if (written) written = SendInFlight::Clear(db, SendInFlight::Mms, key);
                           return written;
                         },
                         onWaiting, nullptr, abandoned)
                         .ok();
        outcome.unsavedRows.push_back(SendReport::numberRange(outcome.done + 1, end) + "：" + saved.error());
      }
      MmsResume::Remember(key, end, outcome.total, pointSaved);
      outcome.done = end;
      if (onProgress) onProgress(outcome.done);
      if (!saved && outcome.done < outcome.total)
        throw std::runtime_error("发送记录无法保存，发送已停止（" + saved.error() + "）");
    }
  } catch (const std::exception& e) {
    outcome.error = mmsserves::Redact(e.what(), request.password);
    if (outcome.error.empty()) outcome.error = "发送失败";
  }
  return outcome;
}

}  // namespace velqa
