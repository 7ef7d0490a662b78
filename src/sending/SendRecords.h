#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/StringList.h"

namespace velqa {

class TMyADO;
class TSmsSend;

// Writes the outbox rows of one send: one row of `send` per number of each
// request, accepted or not, all rows of a send with the same start time.
// Made by the send command on the window thread and used on the send thread,
// where it opens a connection of its own (the shared one stays free for the
// windows); each request's rows go in one transaction.
class SendRecords {
 public:
  static constexpr const char* InsertSql =
      "insert into send (sendphone, sendtime, sendcontent, sendresult, sendcount) values (?, ?, ?, ?, ?)";

  // numbers: the job's numbers as handed to the send job, in send order.
  // massText: the text of a mass send (trimmed here); smsLength: "短信长度".
  SendRecords(std::string databasePath, std::string sendTime, StringList numbers, std::string massText,
              std::string smsLength);
  ~SendRecords();
  SendRecords(const SendRecords&) = delete;
  SendRecords& operator=(const SendRecords&) = delete;

  // The rows of the numbers [sent - batch, sent) with one text and the
  // request's reply text. False (see lastError) when the rows could not be
  // written; the transaction is then rolled back.
  bool writeBatch(std::size_t batch, std::size_t sent, std::string_view text, std::string_view codetext);

  // The OnBatchDone handler's work: reads the counters ("本批数量",
  // "已发数量"), the reply ("codetext") and, in personalised mode, line
  // sent - 1 of "内容列表" from the job, then writes that request's rows.
  bool saveSendList(TSmsSend& sender);

  std::size_t numberCount() const { return numbers_.count(); }
  const std::string& sendTime() const { return sendTime_; }
  const std::string& lastError() const { return lastError_; }

 private:
  bool ensureOpen();

  std::string databasePath_;
  std::string sendTime_;
  StringList numbers_;
  std::string massText_;
  std::string smsLength_;
  std::unique_ptr<TMyADO> db_;
  std::string lastError_;
};

}  // namespace velqa
