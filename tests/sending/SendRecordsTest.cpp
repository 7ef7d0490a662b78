#include "sending/SendRecords.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/MyADO.h"
#include "fakes/FakeService.h"
#include "gateway/SmsSendUnit.h"
#include "platform/AppPath.h"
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
    ASSERT_TRUE(records.saveSendList(sms)) << records.lastError();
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
  SendRecords records(db_, "2026-12-14 15:00:00", numbers_, "周末特价", "60");
  bool allWritten = true;
  sms.OnBatchDone = [&](TSmsSend& s) { allWritten = records.saveSendList(s) && allWritten; };
  sms.Send();
  ASSERT_TRUE(allWritten) << records.lastError();

  const StringList r = rows();
  ASSERT_EQ(r.count(), 250u);
  EXPECT_EQ(r[0], "13800000000|2026-12-14 15:00:00|周末特价|提交成功|1");
  EXPECT_EQ(r[100], "13800000100|2026-12-14 15:00:00|周末特价|余额不足|1");
  EXPECT_EQ(r[249], "13800000249|2026-12-14 15:00:00|周末特价|第三批|1");
  EXPECT_EQ(SendReport::message(sms.snapshot(ListProgress).value("成功数量"), records.numberCount()),
            "部分号码发送失败，请查看发件箱!");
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
    ASSERT_TRUE(records.saveSendList(sms)) << records.lastError();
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

TEST(SendReport, JudgesTheJobsOwnTotals) {
  EXPECT_EQ(SendReport::message(250, 250), "发送完成!");
  EXPECT_EQ(SendReport::message(150, 250), "部分号码发送失败，请查看发件箱!");
  EXPECT_EQ(SendReport::message(0, 250), "发送失败!");
  EXPECT_EQ(SendReport::message("", 3), "发送失败!");
  EXPECT_EQ(SendReport::message("3", 3), "发送完成!");
}

}  // namespace
}  // namespace velqa
