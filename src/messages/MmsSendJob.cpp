#include "messages/MmsSendJob.h"

#include <algorithm>
#include <exception>

#include "data/MyADO.h"
#include "gateway/mmsserves.h"
#include "messages/MmsPackage.h"
#include "messages/MmsRecords.h"
#include "messages/MmsResume.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"
#include "sending/SendReport.h"

namespace velqa {

MmsSendJob::MmsSendJob(ServiceFactory factory) : factory_(std::move(factory)) {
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

MmsSendJob::Outcome MmsSendJob::Run(const Request& request, std::string_view buffer, TMyADO& db,
                                    const std::function<void(std::size_t)>& onProgress,
                                    const std::atomic<bool>* stop) {
  // The job reports through its outcome, never with a window.
  Outcome outcome;
  outcome.total = request.numbers.count();
  try {
    const std::string key = ResumeKey(request, buffer);
    outcome.done = std::min(MmsResume::Done(db, key), outcome.total);
    if (outcome.done > 0 && onProgress) onProgress(outcome.done);
    const std::string subject = MmsPackage::StrtoBase64(request.title);
    while (outcome.done < outcome.total) {
      if (stop && stop->load()) {
        outcome.stopped = true;
        throw std::runtime_error("发送已停止");
      }
      const std::size_t end = std::min(outcome.total, outcome.done + BatchSize);
      StringList batch;
      for (std::size_t i = outcome.done; i < end; ++i) batch.add(request.numbers[i]);
      const std::string phone = batch.commaText();
      const std::string reply =
          factory_()->SubmitMms(request.account, request.password, phone, subject, "", buffer);
      const bool accepted = reply.find(Accepted) != std::string::npos;
      const std::string result =
          accepted ? MmsRecords::SendSucceeded : mmsserves::Redact(reply, request.password);

      // The point and the row together: a crash keeps both or neither.
      bool pointSaved = false;
      std::string pointError;
      std::string rowError;
      try {
        TMyADO::Transaction transaction(db);
        const ExecResult point = MmsResume::Save(db, key, end, outcome.total);
        pointSaved = point.ok();
        pointError = point.error();
        rowError = MmsRecords::InsertSent(db, phone, batch.count(), request.title, request.packageFile,
                                          request.sizeText, result)
                       .error();
        transaction.Commit();
      } catch (const DatabaseError& e) {
        pointSaved = false;
        pointError = rowError = e.what();
      }
      MmsResume::Remember(key, end, outcome.total, pointSaved);
      if (!rowError.empty())
        outcome.unsavedRows.push_back(SendReport::numberRange(outcome.done + 1, end) + "：" + rowError);
      outcome.done = end;
      if (onProgress) onProgress(outcome.done);
      if (!pointSaved && outcome.done < outcome.total)
        throw std::runtime_error("无法保存发送进度：" + pointError);
    }
  } catch (const std::exception& e) {
    outcome.error = mmsserves::Redact(e.what(), request.password);
    if (outcome.error.empty()) outcome.error = "发送失败";
  }
  return outcome;
}

}  // namespace velqa
