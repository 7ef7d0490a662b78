#include "sending/SendRecords.h"

#include <charconv>
#include <exception>

#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "sending/MessageCount.h"

namespace velqa {

namespace {

std::size_t counter(const StringList& list, std::string_view name) {
  const std::string v = list.value(name);
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && end == v.data() + v.size() ? n : 0;
}

}  // namespace

SendRecords::SendRecords(std::string databasePath, std::string sendTime, StringList numbers,
                         std::string massText, std::string smsLength)
    : databasePath_(std::move(databasePath)),
      sendTime_(std::move(sendTime)),
      numbers_(std::move(numbers)),
      massText_(MessageCount::trim(massText)),
      smsLength_(std::move(smsLength)) {}

SendRecords::~SendRecords() = default;

bool SendRecords::ensureOpen() {
  if (db_) return db_->IsOpen();
  TMyADO::QuietScope quiet;  // on the send thread: the window reports lastError()
  db_ = std::make_unique<TMyADO>(databasePath_);
  if (!db_->IsOpen()) lastError_ = TMyADO::LastError();
  return db_->IsOpen();
}

bool SendRecords::writeBatch(std::size_t batch, std::size_t sent, std::string_view text,
                             std::string_view codetext) {
  lastError_.clear();
  if (batch > sent || sent > numbers_.count()) {
    lastError_ = "发送计数与号码数量不符";
    return false;
  }
  if (!ensureOpen()) return false;
  const std::string content(MessageCount::trim(text));
  const int count = MessageCount::of(content, smsLength_).messages;
  TMyADO::QuietScope quiet;
  try {
    TMyADO::Transaction tx(*db_);
    for (std::size_t i = sent - batch; i < sent; ++i) {
      if (!db_->ExecSQL(InsertSql, {numbers_[i], sendTime_, content, std::string(codetext), count})) {
        lastError_ = TMyADO::LastError();
        return false;  // the transaction rolls back
      }
    }
    tx.Commit();
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return false;
  }
  return true;
}

bool SendRecords::saveSendList(TSmsSend& sender) {
  std::size_t batch = 0;
  std::size_t sent = 0;
  std::string codetext;
  std::string text = massText_;
  {
    const auto lock = sender.lockLists();
    const StringList* progress = sender.GetList(ListProgress);
    const StringList* result = sender.GetList(ListResult);
    if (progress) {
      batch = counter(*progress, "本批数量");
      sent = counter(*progress, "已发数量");
    }
    if (result) codetext = result->value("codetext");
    if (sender.SendMode == SendModePersonal) {
      const StringList* contents = sender.GetList(ListContents);
      text = contents && sent >= 1 && sent - 1 < contents->count() ? (*contents)[sent - 1] : std::string();
    }
  }
  return writeBatch(batch, sent, text, codetext);
}

}  // namespace velqa
