#include "messages/MmsSendJob.h"

#include <algorithm>
#include <exception>

#include "data/MyADO.h"
#include "gateway/mmsserves.h"
#include "messages/MmsPackage.h"
#include "messages/MmsRecords.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"

namespace velqa {

namespace {

std::string numberRange(std::size_t first, std::size_t last) {
  if (first == last) return "第 " + std::to_string(first) + " 个号码";
  return "第 " + std::to_string(first) + "-" + std::to_string(last) + " 个号码";
}

}  // namespace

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

std::size_t MmsSendJob::StartAt(const std::string& packageFile, const StringList& numbers) const {
  const std::lock_guard lock(mutex_);
  if (!resume_ || resume_->packageFile != packageFile || resume_->numbers != numbers) return 0;
  return resume_->done;
}

MmsSendJob::Outcome MmsSendJob::Run(const Request& request, std::string_view buffer, TMyADO& db,
                                    const std::function<void(std::size_t)>& onProgress,
                                    const std::atomic<bool>* stop) {
  Outcome outcome;
  outcome.total = request.numbers.count();
  outcome.done = StartAt(request.packageFile, request.numbers);
  const auto remember = [&] {
    const std::lock_guard lock(mutex_);
    if (outcome.done >= outcome.total)
      resume_.reset();
    else
      resume_ = Resume{request.packageFile, request.numbers, outcome.done};
  };
  try {
    const std::string subject = MmsPackage::StrtoBase64(request.title);
    while (outcome.done < outcome.total) {
      if (stop && stop->load()) throw std::runtime_error("发送已停止");
      const std::size_t end = std::min(outcome.total, outcome.done + BatchSize);
      StringList batch;
      for (std::size_t i = outcome.done; i < end; ++i) batch.add(request.numbers[i]);
      const std::string phone = batch.commaText();
      const std::string reply =
          factory_()->SubmitMms(request.account, request.password, phone, subject, "", buffer);
      const bool accepted = reply.find(Accepted) != std::string::npos;
      const std::string result =
          accepted ? MmsRecords::SendSucceeded : mmsserves::Redact(reply, request.password);
      if (!MmsRecords::InsertSent(db, phone, batch.count(), request.title, request.packageFile,
                                  request.sizeText, result))
        outcome.unsavedRows.push_back(numberRange(outcome.done + 1, end) + "：" + TMyADO::LastError());
      outcome.done = end;
      if (onProgress) onProgress(outcome.done);
    }
  } catch (const std::exception& e) {
    outcome.error = mmsserves::Redact(e.what(), request.password);
    if (outcome.error.empty()) outcome.error = "发送失败";
  }
  remember();
  return outcome;
}

}  // namespace velqa
