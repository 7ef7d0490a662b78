#include "sending/SendRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/MyADO.h"
#include "fakes/FakeService.h"
#include "gateway/SmsSendUnit.h"
#include "platform/AppPath.h"
#include "sending/SendRecordWriter.h"
#include "sending/SendReport.h"
#include "support/ScratchDir.h"
#include "support/SendRows.h"

namespace velqa {
namespace {

class SendRecordsTest : public testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.file("account.mdb");
    std::filesystem::copy_file(resourcePath() + "DataBase/smsdata.mdb", db_);
    for (int i = 0; i < 250; ++i) numbers_.add(std::to_string(13800000000L + i));
  }

  StringList rows() { return test::sendRows(db_); }

  test::ScratchDir dir_;
  std::string db_;
  StringList numbers_;
};

TEST_F(SendRecordsTest, MassSendWritesEachBatchWithItsOwnReply) {
  TSmsSend sms;
  sms.SendMode = SendModeMass;
  SendRecords records(db_, "2012-05-01 08:30:00", numbers_, "  it's " + std::string(71, 'x') + "\r\n", "60");
  const std::pair<int, const char*> batches[] = {{100, "成功"}, {100, "余额不足"}, {50, "成功"}};
  int sent = 0;
  for (const auto& [batch, codetext] : batches) {
    sent += batch;
    sms.GetList(ListProgress)->setValue("本批数量", std::to_string(batch));
    sms.GetList(ListProgress)->setValue("已发数量", std::to_string(sent));
    sms.GetList(ListResult)->setValue("codetext", codetext);
    ASSERT_EQ(records.write({records.batchOf(sms)}), SendRecords::Result::Written) << records.lastError();
  }
  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  const std::string text = "it's " + std::string(71, 'x');
  EXPECT_EQ(r[0], "13800000000|2012-05-01 08:30:00|" + text + "|成功|2");
  EXPECT_EQ(r[99], "13800000099|2012-05-01 08:30:00|" + text + "|成功|2");
  EXPECT_EQ(r[100], "13800000100|2012-05-01 08:30:00|" + text + "|余额不足|2");
  EXPECT_EQ(r[199], "13800000199|2012-05-01 08:30:00|" + text + "|余额不足|2");
  EXPECT_EQ(r[249], "13800000249|2012-05-01 08:30:00|" + text + "|成功|2");
}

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
  sms.OnFinished = [&](TSmsSend&) { writer.waitWritten(); };
  sms.Send();
  EXPECT_TRUE(writer.failures().empty());

  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  EXPECT_EQ(r[0], "13800000000|2026-12-14 15:00:00|周末特价|提交成功|1");
  EXPECT_EQ(r[100], "13800000100|2026-12-14 15:00:00|周末特价|余额不足|1");
  EXPECT_EQ(r[249], "13800000249|2026-12-14 15:00:00|周末特价|第三批|1");
  EXPECT_EQ(writer.lastRefusal(), "余额不足");
  EXPECT_EQ(SendReport::message(sms.snapshot(ListProgress).value("成功数量"), writer.records().numberCount(),
                                writer.lastRefusal()),
            "部分号码发送失败，请查看发件箱!\n余额不足");
}

// Another connection holds the write lock far longer than the writer's busy
// timeout: the rows wait, in order, and all of them go in once it lets go.
TEST_F(SendRecordsTest, AWriterHeldOffPastTheBusyTimeoutStillWritesEveryRow) {
  auto records = std::make_unique<SendRecords>(db_, "2026-12-14 15:00:00", numbers_, "通知", "60");
  records->setBusyTimeout(std::chrono::milliseconds(20));
  SendRecords* r = records.get();
  SendRecordWriter writer(std::move(records), std::chrono::milliseconds(5));
  {
    TMyADO other(db_);
    TMyADO::Transaction held(other);
    ASSERT_TRUE(other.ExecSQL("insert into receive(phone) values('holder')"));
    for (const std::size_t sent : {100u, 200u, 250u})
      writer.queue(r->batch(sent == 250 ? 50 : 100, sent, "通知", "成功"));
    EXPECT_FALSE(writer.waitWritten(std::chrono::milliseconds(300)));  // fifteen busy timeouts
    EXPECT_EQ(writer.pendingRows(), 250u);
    EXPECT_TRUE(rows().empty());
    held.Commit();
  }
  writer.waitWritten();
  EXPECT_TRUE(writer.failures().empty());
  const StringList written = rows();
  ASSERT_EQ(written.count(), 250u);
  for (std::size_t i = 0; i < 250; ++i) ASSERT_EQ(written[i].substr(0, 11), numbers_[i]) << i;
}

// Rows that cannot be written are kept as failures, every batch of them; the
// batches beside them still go in.
TEST_F(SendRecordsTest, EveryFailedBatchIsKeptAndTheOthersAreWritten) {
  auto records = std::make_unique<SendRecords>(db_, "t", numbers_, "通知", "60");
  SendRecords* r = records.get();
  SendRecordWriter writer(std::move(records));
  {
    TMyADO other(db_);
    TMyADO::Transaction held(other);  // the three gather into one commit
    writer.queue(r->batch(100, 100, "通知", "ok"));
    writer.queue(r->batch(100, 300, "通知", "ok"));  // beyond the job's 250 numbers
    writer.queue(r->batch(100, 200, "通知", "ok"));
    EXPECT_FALSE(writer.waitWritten(std::chrono::milliseconds(50)));
  }
  writer.waitWritten();
  EXPECT_EQ(rows().count(), 200u);
  const auto failures = writer.failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, 200u);
  EXPECT_EQ(failures[0].last, 300u);
  EXPECT_EQ(failures[0].reason, "发送计数与号码数量不符");

  SendRecordWriter nowhere(std::make_unique<SendRecords>(dir_.file("missing.mdb"), "t", numbers_, "x", "60"));
  for (const std::size_t sent : {100u, 200u, 250u})
    nowhere.queue(r->batch(sent == 250 ? 50 : 100, sent, "x", "ok"));
  nowhere.waitWritten();
  ASSERT_EQ(nowhere.failures().size(), 3u);
  EXPECT_EQ(SendReport::recordsNotSaved(nowhere.failures()), std::string(SendReport::RecordsNotSavedHeading) +
                                                                 "\n第 1-250 个号码（3 批）：" +
                                                                 nowhere.failures()[0].reason);
}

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
    ASSERT_EQ(records.write({records.batchOf(sms)}), SendRecords::Result::Written) << records.lastError();
  }
  EXPECT_EQ(rows(), (StringList{"13800000000|2012-05-01 08:30:00|张三您好|ok1|1",
                                "13800000001|2012-05-01 08:30:00|" + std::string(80, 'y') + "|ok2|2",
                                "13800000002|2012-05-01 08:30:00||ok3|0"}));
}

TEST_F(SendRecordsTest, RefusesCountersBeyondTheJobAndUnopenableDatabase) {
  SendRecords records(db_, "t", StringList{"13800000000"}, "x", "60");
  EXPECT_FALSE(records.writeBatch(2, 2, "x", "ok"));
  EXPECT_TRUE(rows().empty());

  SendRecords nowhere(dir_.file("missing.mdb"), "t", StringList{"13800000000"}, "x", "60");
  EXPECT_FALSE(nowhere.writeBatch(1, 1, "x", "ok"));
  EXPECT_NE(nowhere.lastError(), "");
}

TEST(SendReport, JudgesTheJobsOwnTotalsAndSaysWhy) {
  EXPECT_EQ(SendReport::message(250, 250, "余额不足"), "发送完成!");
  EXPECT_EQ(SendReport::message(150, 250), "部分号码发送失败，请查看发件箱!");
  EXPECT_EQ(SendReport::message(150, 250, "余额不足"), "部分号码发送失败，请查看发件箱!\n余额不足");
  EXPECT_EQ(SendReport::message(0, 250, "Couldn't connect to server"),
            "发送失败!\nCouldn't connect to server");
  EXPECT_EQ(SendReport::message("", 3), "发送失败!");
  EXPECT_EQ(SendReport::message("3", 3), "发送完成!");
  EXPECT_EQ(SendReport::failureReason("9", "余额不足"), "余额不足");
  EXPECT_EQ(SendReport::failureReason("9", ""), "错误代码：9");
  EXPECT_EQ(SendReport::failureReason("", ""), "服务没有返回结果");
}

TEST(SendReport, NamesEveryBatchWhoseRowsWereNotSaved) {
  const std::vector<SendRecordWriter::Failure> failures = {{0, 100, "disk I/O error"},
                                                           {100, 200, "disk I/O error"},
                                                           {300, 400, "disk I/O error"},
                                                           {400, 450, "full"}};
  EXPECT_EQ(SendReport::recordsNotSaved(failures), std::string(SendReport::RecordsNotSavedHeading) +
                                                       "\n第 1-200 个号码（2 批）：disk I/O error"
                                                       "\n第 301-400 个号码（1 批）：disk I/O error"
                                                       "\n第 401-450 个号码（1 批）：full");
  EXPECT_EQ(SendReport::numberRange(7, 7), "第 7 个号码");
}

}  // namespace
}  // namespace velqa
