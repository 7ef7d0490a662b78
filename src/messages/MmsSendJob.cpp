#include "messages/MmsSendJob.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <thread>

#include "data/MyADO.h"
#include "gateway/mmsserves.h"
#include "messages/MmsPackage.h"
#include "messages/MmsRecords.h"
#include "messages/MmsResume.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"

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

namespace {

// The package that the buffer carries: it opens with the file's name and a
// zero byte, then four bytes of size; a buffer of another shape counts whole.
std::string_view packageOf(std::string_view buffer) {
  if (const auto zero = buffer.find('\0'); zero != std::string_view::npos && buffer.size() >= zero + 5)
    return buffer.substr(zero + 5);
  return buffer;
}

// A send's own mark: one per MMS and process, so that two copies sending one
// MMS to different numbers keep theirs apart.
std::string markKey(const std::string& mmsKey) { return mmsKey + "/" + SendInFlight::Owner(); }

bool isMarkOf(const SendInFlight::Mark& mark, const std::string& mmsKey, const std::string& sendKey) {
  return mark.key == sendKey ||
         (mark.key.size() > mmsKey.size() && mark.key.starts_with(mmsKey) && mark.key[mmsKey.size()] == '/');
}

}  // namespace

std::string MmsSendJob::MmsKey(const Request& request, std::string_view buffer) {
  return MmsResume::MmsKey(request.title, packageOf(buffer));
}

std::string MmsSendJob::SendKey(const Request& request, std::string_view buffer) {
  return MmsResume::SendKey(request.title, packageOf(buffer), request.numbers);
}

bool MmsSendJob::Resume::inOrder() const {
  for (std::size_t i = 0; i < billed.size(); ++i)
    if (billed[i] != i) return false;
  for (std::size_t i = 0; i < unknown.size(); ++i)
    if (unknown[i] != billed.size() + i) return false;
  return true;
}

MmsSendJob::Resume MmsSendJob::Where(TMyADO& db, const Request& request, std::string_view buffer) {
  const std::string mmsKey = MmsKey(request, buffer);
  const std::string sendKey = SendKey(request, buffer);
  const std::string self = SendInFlight::Owner();
  std::map<std::string, bool> alive;
  const auto otherAlive = [&](const std::string& owner) {
    if (owner == self) return false;
    const auto [it, fresh] = alive.try_emplace(owner, false);
    if (fresh) it->second = SendInFlight::Alive(owner);
    return it->second;
  };
  std::set<std::string> billed = MmsResume::Remembered(mmsKey);
  std::set<std::string> unknown;
  std::set<std::string> busy;
  for (const auto& [phone, row] : MmsResume::Rows(db, mmsKey)) {
    if (row.billed)
      billed.insert(phone);
    else if (otherAlive(row.owner))
      busy.insert(phone);
  }
  // A live copy's mark is a call it waits for, never one that was cut short.
  for (const SendInFlight::Mark& mark : SendInFlight::Marks(db, SendInFlight::Mms)) {
    if (!isMarkOf(mark, mmsKey, sendKey)) continue;
    StringList numbers;
    numbers.setCommaText(mark.numbers);
    std::set<std::string>& into = otherAlive(mark.owner) ? busy : unknown;
    for (std::size_t i = 0; i < numbers.count(); ++i) into.insert(numbers[i]);
  }
  const std::size_t legacyDone = MmsResume::LegacyDone(db, sendKey);
  Resume resume;
  for (std::size_t i = 0; i < request.numbers.count(); ++i) {
    const std::string& phone = request.numbers[i];
    if (busy.contains(phone))
      resume.busy.push_back(i);
    else if (billed.contains(phone) || i < legacyDone)
      resume.billed.push_back(i);
    else if (unknown.contains(phone))
      resume.unknown.push_back(i);
  }
  return resume;
}

std::string MmsSendJob::Positions(const std::vector<std::size_t>& positions) {
  std::string ranges;
  for (std::size_t i = 0; i < positions.size();) {
    std::size_t j = i;
    while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) ++j;
    if (!ranges.empty()) ranges += "、";
    ranges += std::to_string(positions[i] + 1);
    if (j > i) ranges += "-" + std::to_string(positions[j] + 1);
    i = j + 1;
  }
  return "第 " + ranges + " 个号码";
}

std::string MmsSendJob::BusyText(const std::vector<std::size_t>& busy) {
  return "本账户的另一个程序正在发送该彩信，本次发送列表中的" + Positions(busy) + "（共 " +
         std::to_string(busy.size()) + " 个）也在它的发送列表中。为免重复计费，请等它发送结束后再发送。";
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
                                    const std::atomic<bool>* stop,
                                    std::optional<std::vector<std::size_t>> skip,
                                    const std::function<void(const std::string&)>& onWaiting) {
  // The job reports through its outcome, never with a window.
  Outcome outcome;
  outcome.total = request.numbers.count();
  const auto stopped = [&] {
    outcome.stopped = true;
    return std::runtime_error("发送已停止");
  };
  const std::string mmsKey = MmsKey(request, buffer);
  std::vector<bool> settled(outcome.total, false);  // skipped or answered
  bool claimed = false;
  bool abandoned = false;
  try {
    const std::string sendKey = SendKey(request, buffer);
    // The tables first: the claim reads them on connections of their own.
    // One that cannot be made shows in the claim.
    static_cast<void>(SendInFlight::Ensure(db));
    // A call's mark is on disk before the call goes.
    if (const ExecResult synced = db.SyncEveryCommit(); !synced)
      throw std::runtime_error("无法记录正在发送的号码，发送已停止：" + synced.error());
    static_cast<void>(db.ExecSQL(MmsResume::CreateTable));
    static_cast<void>(db.ExecSQL(MmsResume::CreateLegacyTable));
    if (skip)
      for (const std::size_t position : *skip)
        if (position < outcome.total) settled[position] = true;

    // The numbers become this process's in one commit, after a look at what
    // other copies send taken while this one holds the write lock: two
    // copies never both claim a number. What was asked about or skipped ends here: an earlier
    // version's point, and the marks of calls cut short among these numbers.
    std::vector<std::size_t> busy;
    const ExecResult claim = commit(
        db,
        [&] {
          const Resume now = Where(db, request, buffer);
          busy = now.busy;
          if (!busy.empty()) return ExecResult();
          if (!skip)
            for (const std::size_t position : now.billed) settled[position] = true;
          StringList toSend;
          StringList skipped;
          for (std::size_t i = 0; i < outcome.total; ++i)
            (settled[i] ? skipped : toSend).add(request.numbers[i]);
          // A send with nothing left to send is whole at once.
          ExecResult written = MmsResume::Claim(db, mmsKey, toSend, skipped);
          if (written && toSend.empty()) written = MmsResume::Release(db, mmsKey, request.numbers, true);
          if (written) written = MmsResume::DropLegacy(db, sendKey);
          const std::set<std::string> mine(request.numbers.begin(), request.numbers.end());
          for (SendInFlight::Mark& mark : SendInFlight::Marks(db, SendInFlight::Mms)) {
            if (!written) break;
            if (!isMarkOf(mark, mmsKey, sendKey) ||
                (mark.owner != SendInFlight::Owner() && SendInFlight::Alive(mark.owner)))
              continue;
            StringList numbers;
            numbers.setCommaText(mark.numbers);
            StringList rest;
            for (std::size_t i = 0; i < numbers.count(); ++i)
              if (!mine.contains(numbers[i])) rest.add(numbers[i]);
            if (rest.count() == numbers.count()) continue;
            if (rest.empty()) {
              written = SendInFlight::Clear(db, mark.kind, mark.key);
            } else {
              mark.numbers = rest.commaText();
              written = SendInFlight::Set(db, mark);
            }
          }
          return written;
        },
        onWaiting, stop, abandoned);
    if (abandoned) throw stopped();
    if (!claim) throw std::runtime_error("无法保存发送进度：" + claim.error());
    if (!busy.empty()) {
      outcome.refused = true;
      throw std::runtime_error(BusyText(busy));
    }
    claimed = true;
    MmsResume::Forget(mmsKey, request.numbers);

    std::vector<std::size_t> toSend;
    for (std::size_t i = 0; i < outcome.total; ++i)
      if (!settled[i]) toSend.push_back(i);
    outcome.from = outcome.done = outcome.total - toSend.size();
    if (outcome.done > 0 && onProgress) onProgress(outcome.done);
    const std::string subject = MmsPackage::StrtoBase64(request.title);
    for (std::size_t at = 0; at < toSend.size();) {
      if (stop && stop->load()) throw stopped();
      const std::size_t end = std::min(toSend.size(), at + BatchSize);
      const bool last = end == toSend.size();
      StringList batch;
      for (std::size_t i = at; i < end; ++i) batch.add(request.numbers[toSend[i]]);
      const std::string phone = batch.commaText();

      // The call is out from the moment it is sent: that is committed first.
      const SendInFlight::Mark mark{.kind = SendInFlight::Mms,
                                    .key = markKey(mmsKey),
                                    .owner = SendInFlight::Owner(),
                                    .first = toSend[at],
                                    .last = toSend[end - 1] + 1,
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
            db, [&] { return SendInFlight::Clear(db, SendInFlight::Mms, mark.key); }, onWaiting, stop,
            abandoned));
        throw;
      }
      const bool accepted = reply.find(Accepted) != std::string::npos;
      const std::string result =
          accepted ? MmsRecords::SendSucceeded : mmsserves::Redact(reply, request.password);

      // The numbers as billed (or, after the last call, the send's rows
      // dropped: it is whole) and the end of the mark.
      const auto billed = [&] {
        ExecResult written = last ? MmsResume::Release(db, mmsKey, request.numbers, true)
                                  : MmsResume::Billed(db, mmsKey, batch);
        if (written) written = SendInFlight::Clear(db, SendInFlight::Mms, mark.key);
        return written;
      };
      // The row lands with them, whatever the wait: the service has billed these numbers.
      const ExecResult saved = commit(
          db,
          [&] {
            ExecResult written = MmsRecords::InsertSent(db, phone, batch.count(), request.title,
                                                        request.packageFile, request.sizeText, result);
            if (written) written = billed();
            return written;
          },
          onWaiting, nullptr, abandoned);
      // Without the row (a full disk, a refused row), at least the billing:
      // a later send must not bill these numbers again, nor call them unknown.
      if (!saved) {
        outcome.unsavedRows.push_back(Positions({toSend.begin() + static_cast<std::ptrdiff_t>(at),
                                                 toSend.begin() + static_cast<std::ptrdiff_t>(end)}) +
                                      "：" + saved.error());
        if (!commit(db, billed, onWaiting, nullptr, abandoned)) {
          MmsResume::Remember(mmsKey, batch);
          outcome.unsavedAnswers.insert(outcome.unsavedAnswers.end(),
                                        toSend.begin() + static_cast<std::ptrdiff_t>(at),
                                        toSend.begin() + static_cast<std::ptrdiff_t>(end));
        }
      }
      for (std::size_t i = at; i < end; ++i) {
        settled[toSend[i]] = true;
        outcome.answered.push_back(toSend[i]);
      }
      outcome.done += end - at;
      at = end;
      if (onProgress) onProgress(outcome.done);
      if (!saved && !last) throw std::runtime_error("发送记录无法保存，发送已停止（" + saved.error() + "）");
    }
  } catch (const std::exception& e) {
    outcome.error = mmsserves::Redact(e.what(), request.password);
    if (outcome.error.empty()) outcome.error = "发送失败";
  }
  // Numbers claimed and never sent go back: another copy may send them.
  if (claimed && !outcome.completed())
    static_cast<void>(commit(
        db, [&] { return MmsResume::Release(db, mmsKey, request.numbers, false); }, onWaiting, stop,
        abandoned));
  outcome.next = static_cast<std::size_t>(std::find(settled.begin(), settled.end(), false) - settled.begin());
  return outcome;
}

}  // namespace velqa
