/*
 * Tests how SendRecords turns the batches of a send into rows of the account database's send
 * table, and how SendRecordWriter works with TSmsSend. The send calls OnBatchDone after each
 * request, and the writer then writes that batch's rows. While another process holds a lock, the
 * writer keeps the batch pending and the send waits with it. When the rows cannot be written, the
 * writer records a failure and the send stops before its next request. Rows are read back in order
 * as "number|time|text|reply|n" strings. The SendReport tests check the messages built from the
 * job's totals, refusals and failures.
 */
#include "sending/SendRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "data/MyADO.h"
#include "fakes/FakeService.h"
#include "gateway/SmsSendUnit.h"
#include "sending/SendRecordWriter.h"
#include "sending/SendReport.h"
#include "support/ScratchDir.h"
#include "support/SendRows.h"
#include "support/SqliteShell.h"

namespace velqa {
namespace {

using namespace std::chrono_literals;

// Polls done every millisecond and returns true as soon as it holds, or false once the timeout has
// passed; a condition that is already true returns true even with a zero timeout.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Each test gets a fresh account database in its own scratch folder and 250 numbers, 13800000000
// to 13800000249, which the tests send in requests of 100, 100 and 50.
class SendRecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.account("account.mdb");
    for (int i = 0; i < 250; ++i) numbers_.add(std::to_string(13800000000L + i));
  }

  // The send table's rows, in order, as sendRows formats them.
  StringList rows() { return test::sendRows(db_); }

  // A mass send of the 250 numbers in requests of 100 against svc, its rows
  // written by writer.
  static void prepareJob(TSmsSend& sms, const StringList& numbers, SendRecordWriter& writer) {
    sms.SendMode = SendModeMass;
    *sms.GetList(ListNumbers) = numbers;
    sms.GetList(ListSettings)->setValue("发送内容", "通知");
    sms.GetList(ListSettings)->setValue("分批数量", SendBatchSize);
    // The lambda holds writer by reference, so the writer must outlive every Send of this job; in
    // each test it is declared before sms.
    sms.OnBatchDone = [&writer](TSmsSend& s) { writer.saveSendList(s); };
  }

  test::ScratchDir dir_;
  std::string db_;
  StringList numbers_;
};

// No service is involved: the test sets the progress and result lists as a finished request would,
// and batchOf reads back that batch's size, the running total and the reply.
TEST_F(SendRecordsTest, MassSendWritesEachBatchWithItsOwnReply) {
  TSmsSend sms;
  sms.SendMode = SendModeMass;
  SendRecords records(db_, "2012-05-01 08:30:00", numbers_, "  it's " + std::string(71, 'x') + "\r\n", "60");
  // Each pair is a batch size and that batch's reply; the running totals 100, 200 and 250 place
  // the rows at numbers 0-99, 100-199 and 200-249.
  const std::pair<int, const char*> batches[] = {{100, "成功"}, {100, "余额不足"}, {50, "成功"}};
  int sent = 0;
  for (const auto& [batch, codetext] : batches) {
    sent += batch;
    sms.GetList(ListProgress)->setValue("本批数量", std::to_string(batch));
    sms.GetList(ListProgress)->setValue("已发数量", std::to_string(sent));
    sms.GetList(ListResult)->setValue("codetext", codetext);
    // ASSERT stops at the first batch that is not written, so the later row checks never run on a
    // partial table.
    ASSERT_EQ(records.write(records.batchOf(sms)), SendRecords::Result::Written) << records.lastError();
  }
  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  // The stored text is trimmed: the two leading spaces and the trailing CR LF are gone, and the
  // quote stays as it was. The last field is 2 for this 76-character text; in the other tests it
  // is 1 for a short text and 0 for an empty one.
  const std::string text = "it's " + std::string(71, 'x');
  EXPECT_EQ(r[0], "13800000000|2012-05-01 08:30:00|" + text + "|成功|2");
  EXPECT_EQ(r[99], "13800000099|2012-05-01 08:30:00|" + text + "|成功|2");
  EXPECT_EQ(r[100], "13800000100|2012-05-01 08:30:00|" + text + "|余额不足|2");
  EXPECT_EQ(r[199], "13800000199|2012-05-01 08:30:00|" + text + "|余额不足|2");
  EXPECT_EQ(r[249], "13800000249|2012-05-01 08:30:00|" + text + "|成功|2");
}

// The fake service answers the three requests in queued order, so each batch's rows carry that
// request's codetext as their reply.
TEST_F(SendRecordsTest, RecordsAJobRunAgainstTheService) {
  test::FakeService svc;
  svc.start();
  svc.queue("smssend.aspx", test::FakeReply::pairs({"errcode=0", "codetext=提交成功"}));
  svc.queue("smssend.aspx", test::FakeReply::pairs({"errcode=9", "codetext=余额不足"}));
  svc.queue("smssend.aspx", test::FakeReply::pairs({"errcode=0", "codetext=第三批"}));
  TSmsSend sms(svc.baseAddress());
  sms.SendMode = SendModeMass;
  *sms.GetList(ListNumbers) = numbers_;
  sms.GetList(ListSettings)->setValue("发送内容", "周末特价");
  sms.GetList(ListSettings)->setValue("分批数量", SendBatchSize);
  SendRecordWriter writer(
      std::make_unique<SendRecords>(db_, "2026-12-14 15:00:00", numbers_, "周末特价", "60"));
  sms.OnBatchDone = [&](TSmsSend& s) { writer.saveSendList(s); };
  // Send runs the whole job on this thread, and each batch's rows are written from OnBatchDone
  // before the next request goes out.
  sms.Send();
  EXPECT_TRUE(writer.failures().empty());

  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  EXPECT_EQ(r[0], "13800000000|2026-12-14 15:00:00|周末特价|提交成功|1");
  EXPECT_EQ(r[100], "13800000100|2026-12-14 15:00:00|周末特价|余额不足|1");
  EXPECT_EQ(r[249], "13800000249|2026-12-14 15:00:00|周末特价|第三批|1");
  // The second reply, with errcode 9, is the refusal the writer keeps. The report compares the
  // job's 成功数量 with the 250 numbers and adds that refusal to the partial-failure message.
  EXPECT_EQ(writer.lastRefusal(), "余额不足");
  EXPECT_EQ(SendReport::message(sms.snapshot(ListProgress).value("成功数量"), writer.records().numberCount(),
                                writer.lastRefusal()),
            "部分号码发送失败，请查看发件箱!\n余额不足");
}

// Another process holds the write lock far longer than the writer's busy
// timeout: the first request's rows wait for it, and so does the send (no
// second request goes out); once it lets go, every row goes in, in order.
TEST_F(SendRecordsTest, AWriterHeldOffByAnotherProcessWaitsWithTheSendAndKeepsEveryRow) {
  ASSERT_TRUE(rows().empty());  // the file is in WAL mode, as every file the program opened
  test::FakeService svc;
  svc.start();
  auto records = std::make_unique<SendRecords>(db_, "2026-12-14 15:00:00", numbers_, "通知", "60");
  records->setBusyTimeout(20ms);
  SendRecordWriter writer(std::move(records), 5ms);
  TSmsSend sms(svc.baseAddress());
  prepareJob(sms, numbers_, writer);
  test::SqliteShell other(db_);
  // The other connection keeps an exclusive transaction open with an uncommitted insert, so every
  // write from the send's writer finds the file busy; an empty answer means the shell printed
  // nothing.
  ASSERT_EQ(other.run("begin exclusive; insert into receive(phone) values('holder');"), "");

  // Send runs on its own thread because it blocks while the writer waits, and the test must
  // observe the pending batch and then release the lock from here.
  std::thread job([&] { sms.Send(); });
  ASSERT_TRUE(svc.waitForRequests("smssend.aspx", 1, 10s));
  ASSERT_TRUE(waitFor([&] {
    const auto pending = writer.pending();
    return pending && !pending->reason.empty();  // a busy timeout has passed
  }));
  EXPECT_FALSE(svc.waitForRequests("smssend.aspx", 2, 300ms));  // fifteen busy timeouts more
  ASSERT_TRUE(writer.pending().has_value());
  // The pending range is half-open over number positions: 0 to 100 is the first request's hundred
  // numbers.
  EXPECT_EQ(writer.pending()->first, 0u);
  EXPECT_EQ(writer.pending()->last, 100u);
  EXPECT_TRUE(rows().empty());
  // Committing ends the other transaction; the writer's next retry writes the held rows and the
  // send goes on to its remaining two requests.
  EXPECT_EQ(other.run("commit;"), "");
  job.join();

  EXPECT_TRUE(writer.failures().empty());
  EXPECT_EQ(svc.requestCount("smssend.aspx"), 3u);
  const StringList written = rows();
  ASSERT_EQ(written.count(), 250u);
  // Comparing the first 11 characters, the number, checks that the rows went in in sending order.
  for (std::size_t i = 0; i < 250; ++i) ASSERT_EQ(written[i].substr(0, 11), numbers_[i]) << i;
}

// Rows that cannot be written stop the send before its next request; the
// report names the numbers that went out without a record and those not sent.
TEST_F(SendRecordsTest, RowsThatCannotBeWrittenStopTheSendBeforeItsNextRequest) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& db)> spoil;  // the database the send writes to
    // The number of requests the service sees before the send stops, counting the one whose rows
    // failed.
    std::size_t requests;
    const char* report;
  };
  const Case cases[] = {
      {"refuses rows after the first request's",
       [](const std::string& db) {
         TMyADO other(db);
         EXPECT_TRUE(
             other.ExecSQL("create trigger refuse before insert on send when (select count(*) from send) "
                           ">= 100 begin select raise(abort, 'refused'); end"));
         return db;
       },
       2,
       "\n第 101-200 个号码已发出，发送记录没有写入发件箱（refused）\n第 201-250 "
       "个号码没有发送"},
      {"cannot be opened", [this](const std::string&) { return dir_.file("missing.mdb"); }, 1,
       "\n第 1-100 个号码已发出，发送记录没有写入发件箱（"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and service for each case, so rows and request counts never carry over from
    // the case before.
    test::ScratchDir dir;
    const std::string db = dir.account("account.mdb");
    test::FakeService svc;
    svc.start();
    SendRecordWriter writer(std::make_unique<SendRecords>(c.spoil(db), "t", numbers_, "通知", "60"));
    TSmsSend sms(svc.baseAddress());
    prepareJob(sms, numbers_, writer);
    sms.Send();

    EXPECT_EQ(svc.requestCount("smssend.aspx"), c.requests);
    // Every batch before the failing one is written: (2 - 1) * 100 = 100 rows in the first case, 0
    // in the second.
    EXPECT_EQ(test::sendRows(db).count(), (c.requests - 1) * 100);
    const auto failures = writer.failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, (c.requests - 1) * 100);
    EXPECT_EQ(failures[0].last, c.requests * 100);
    const std::string report = SendReport::sendStopped(failures[0], numbers_.count());
    // rfind with start position 0 matches only at the front, so this is a prefix check of the
    // report.
    EXPECT_EQ(report.rfind(std::string(SendReport::SendStoppedHeading) + c.report, 0), 0u) << report;
  }
}

// Quitting gives up on a lock that does not go away: the rows waiting for it
// fail at once, and say why.
TEST_F(SendRecordsTest, GivingUpFailsTheRowsWaitingForALock) {
  ASSERT_TRUE(rows().empty());
  auto records = std::make_unique<SendRecords>(db_, "t", numbers_, "通知", "60");
  records->setBusyTimeout(20ms);
  // The raw pointer stays valid after the move because the writer now owns the SendRecords; it is
  // used only to build the batch.
  SendRecords* r = records.get();
  SendRecordWriter writer(std::move(records), 5ms);
  test::SqliteShell other(db_);
  ASSERT_EQ(other.run("begin exclusive; insert into receive(phone) values('holder');"), "");
  bool written = true;
  // writer.write is called directly on a thread because it blocks while the lock is held; written
  // starts true so that the later check proves the call returned false.
  std::thread save([&] { written = writer.write(r->batch(100, 100, "通知", "成功")); });
  ASSERT_TRUE(waitFor([&] {
    const auto pending = writer.pending();
    return pending && !pending->reason.empty();
  }));
  // Giving up makes the blocked write return false and turns the pending batch into a failure that
  // carries the last busy error.
  writer.giveUp();
  save.join();
  EXPECT_FALSE(written);
  EXPECT_FALSE(writer.pending().has_value());
  const auto failures = writer.failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, 0u);
  EXPECT_EQ(failures[0].last, 100u);
  EXPECT_EQ(failures[0].reason, "database is locked");
  // After the lock is released, the table is still empty: rows that were given up are not written
  // later.
  EXPECT_EQ(other.run("commit;"), "");
  EXPECT_TRUE(rows().empty());
}

// In personal mode each row takes its text from ListContents at the position of its number. The
// text is trimmed, so " " plus 80 y's is stored as the 80 y's, and an empty text gives an empty
// field with 0.
TEST_F(SendRecordsTest, PersonalisedSendWritesEachNumbersOwnText) {
  TSmsSend sms;
  sms.SendMode = SendModePersonal;
  StringList three{"13800000000", "13800000001", "13800000002"};
  *sms.GetList(ListContents) = StringList{"张三您好", " " + std::string(80, 'y'), ""};
  SendRecords records(db_, "2012-05-01 08:30:00", three, "", "60");
  for (int i = 1; i <= 3; ++i) {
    sms.GetList(ListProgress)->setValue("本批数量", "1");
    sms.GetList(ListProgress)->setValue("已发数量", std::to_string(i));
    sms.GetList(ListResult)->setValue("codetext", "ok" + std::to_string(i));
    ASSERT_EQ(records.write(records.batchOf(sms)), SendRecords::Result::Written) << records.lastError();
  }
  EXPECT_EQ(rows(), (StringList{"13800000000|2012-05-01 08:30:00|张三您好|ok1|1",
                                "13800000001|2012-05-01 08:30:00|" + std::string(80, 'y') + "|ok2|2",
                                "13800000002|2012-05-01 08:30:00||ok3|0"}));
}

TEST_F(SendRecordsTest, RefusesCountersBeyondTheJobAndUnopenableDatabase) {
  SendRecords records(db_, "t", StringList{"13800000000"}, "x", "60");
  // The counters reach past the job's single number, so the batch is refused before anything is
  // written.
  EXPECT_FALSE(records.writeBatch(2, 2, "x", "ok"));
  EXPECT_TRUE(rows().empty());

  SendRecords nowhere(dir_.file("missing.mdb"), "t", StringList{"13800000000"}, "x", "60");
  // A database that cannot be opened makes writeBatch return false and leaves a non-empty
  // lastError.
  EXPECT_FALSE(nowhere.writeBatch(1, 1, "x", "ok"));
  EXPECT_NE(nowhere.lastError(), "");
}

// message takes the successes, the total and a reason. Equal counts mean complete, whatever the
// reason; some successes give the partial message; none gives the failure message; the reason goes
// on its own line. A success count of "" counts as none.
TEST(SendReport, JudgesTheJobsOwnTotalsAndSaysWhy) {
  EXPECT_EQ(SendReport::message(250, 250, "余额不足"), "发送完成!");
  EXPECT_EQ(SendReport::message(150, 250), "部分号码发送失败，请查看发件箱!");
  EXPECT_EQ(SendReport::message(150, 250, "余额不足"), "部分号码发送失败，请查看发件箱!\n余额不足");
  EXPECT_EQ(SendReport::message(0, 250, "Couldn't connect to server"),
            "发送失败!\nCouldn't connect to server");
  EXPECT_EQ(SendReport::message("", 3), "发送失败!");
  EXPECT_EQ(SendReport::message("3", 3), "发送完成!");
  // failureReason prefers the reply's text, then the error code, then a fixed message when the
  // service returned nothing.
  EXPECT_EQ(SendReport::failureReason("9", "余额不足"), "余额不足");
  EXPECT_EQ(SendReport::failureReason("9", ""), "错误代码：9");
  EXPECT_EQ(SendReport::failureReason("", ""), "服务没有返回结果");
}

// Failure ranges are half-open and 0-based, and the report shows them 1-based and inclusive: {200,
// 300} becomes 201-300. The not-sent line is left out when the failure reaches the total, a single
// number is named on its own, and an empty reason adds no parentheses.
TEST(SendReport, SaysWhichNumbersWentOutWithoutARecordAndWhichWereNotSent) {
  const std::string heading = SendReport::SendStoppedHeading;
  EXPECT_EQ(
      SendReport::sendStopped({200, 300, "disk I/O error"}, 1000),
      heading +
          "\n第 201-300 个号码已发出，发送记录没有写入发件箱（disk I/O error）\n第 301-1000 个号码没有发送");
  EXPECT_EQ(SendReport::sendStopped({900, 1000, ""}, 1000),
            heading + "\n第 901-1000 个号码已发出，发送记录没有写入发件箱");
  EXPECT_EQ(SendReport::sendStopped({4, 5, "full"}, 6),
            heading + "\n第 5 个号码已发出，发送记录没有写入发件箱（full）\n第 6 个号码没有发送");
  EXPECT_EQ(SendReport::numberRange(7, 7), "第 7 个号码");
}

// The count sums both ranges: 100 failed plus 100 in flight is 200. The batch numbers follow from
// the ranges and the batch size: 101-200 at 100 a batch is batch 2. With neither range the report
// is empty.
TEST(SendReport, GivingUpOnQuittingSaysHowManyRowsOfWhichBatchesWereNotSaved) {
  using Range = TSmsSend::NumberRange;
  EXPECT_EQ(SendReport::quitGivenUp(SendRecordWriter::Failure{100, 200, "database is locked"},
                                    Range{200, 300}, 100),
            "已放弃等待，200 条发送记录没有保存："
            "\n第 2 批（第 101-200 个号码）：发送记录没有写入发件箱（database is locked）"
            "\n第 3 批（第 201-300 个号码）：已发出，没有等到服务器回复"
            "\n放弃后收到的回复也不再写入发件箱。");
  EXPECT_EQ(
      SendReport::quitGivenUp(std::nullopt, Range{9900, 9950}, 100),
      "已放弃等待，50 条发送记录没有保存：\n第 100 批（第 9901-9950 个号码）：已发出，没有等到服务器回复"
      "\n放弃后收到的回复也不再写入发件箱。");
  EXPECT_EQ(SendReport::quitGivenUp(SendRecordWriter::Failure{6, 7, ""}, std::nullopt, 1),
            "已放弃等待，1 条发送记录没有保存：\n第 7 批（第 7 个号码）：发送记录没有写入发件箱"
            "\n放弃后收到的回复也不再写入发件箱。");
  EXPECT_EQ(SendReport::quitGivenUp(std::nullopt, std::nullopt, 100), "");
}

}  // namespace
}  // namespace velqa
