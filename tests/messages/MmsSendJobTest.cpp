// The MMS send without a window: the buffer every call carries, the batches,
// the rows, and where a send starts again after a failed call.
#include <gmock/gmock.h>

#include "MmsFixture.h"
#include "data/MyADO.h"
#include "fakes/FakeMms.h"
#include "gateway/HttpClient.h"
#include "gateway/mmsserves.h"
#include "messages/MmsPackage.h"
#include "messages/MmsRecords.h"
#include "messages/MmsResume.h"
#include "messages/MmsSendJob.h"
#include "platform/FileBytes.h"
#include "support/SqliteShell.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;
using testing::Not;

class MmsSendJobTest : public MmsFixture {
 protected:
  void SetUp() override {
    MmsFixture::SetUp();
    HttpClient::setTimeouts({});
    svc_.start();
    serveMms(svc_);
    package_ = home_->writeFile(std::string(kStamp) + ".xml", std::string(1000, 'p'));
  }
  void TearDown() override {
    svc_.stop();
    MmsFixture::TearDown();
  }

  MmsSendJob job() {
    return MmsSendJob([this] { return GetMyWebServericeSoap(false, svc_.url(kMmsPage)); });
  }
  MmsSendJob::Request request(int count) const {
    MmsSendJob::Request r{.packageFile = package_,
                          .numbers = {},
                          .title = "it's 周末",
                          .sizeText = "0.9766",
                          .account = "alice",
                          .password = "s3cret"};
    for (int i = 0; i < count; ++i) r.numbers.add(std::to_string(13800000000LL + i));
    return r;
  }
  // The rows of mmssend: phone count|time|title|file|size|result, in order.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    GMyADO().ForEachRecord(
        "select phonenum, sendtime, mmstitle, mmsfilename, mmssize, sendresult from mmssend order by id",
        [&](const auto&, const auto& v) {
          out.push_back(*v[0] + "|" + *v[1] + "|" + *v[2] + "|" + *v[3] + "|" + *v[4] + "|" + *v[5]);
          return false;
        });
    return out;
  }
  std::vector<std::string> phonesSent() const {
    std::vector<std::string> out;
    for (const auto& call : mmsCalls(svc_)) out.push_back(call.phone);
    return out;
  }
  static std::string numbers(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += (i > from ? "," : "") + std::to_string(13800000000LL + i);
    return out;
  }

  FakeService svc_;
  std::string package_;
};

TEST_F(MmsSendJobTest, TheBufferIsNameZeroSizeAndPackage) {
  const std::string buffer = MmsSendJob::Buffer(package_);
  ASSERT_EQ(buffer.size(), 1023u);
  EXPECT_EQ(buffer.substr(0, 18), "20261214150000.xml");
  EXPECT_EQ(buffer.substr(18, 5), std::string("\0\xE8\x03\0\0", 5));
  EXPECT_EQ(buffer.substr(23), std::string(1000, 'p'));
  EXPECT_THAT([] { MmsSendJob::Buffer("/nonexistent/20261214150000.xml"); },
              testing::ThrowsMessage<MmsPackageError>(HasSubstr("/nonexistent/20261214150000.xml")));
}

TEST_F(MmsSendJobTest, FiftyNumbersACallAndOneRowEach) {
  for (const auto& [count, calls] : std::vector<std::pair<int, std::size_t>>{{120, 3}, {50, 1}, {51, 2}}) {
    SCOPED_TRACE(count);
    svc_.clearRequests();
    ASSERT_TRUE(GMyADO().ExecSQL("delete from mmssend"));
    std::vector<std::size_t> progress;
    auto sender = job();
    const auto outcome = sender.Run(request(count), MmsSendJob::Buffer(package_), GMyADO(),
                                    [&](std::size_t done) { progress.push_back(done); });
    EXPECT_TRUE(outcome.completed()) << outcome.error;
    EXPECT_EQ(outcome.done, static_cast<std::size_t>(count));
    const auto sent = mmsCalls(svc_);
    ASSERT_EQ(sent.size(), calls);
    EXPECT_EQ(sent[0].phone, numbers(0, std::min(count, 50)));
    EXPECT_EQ(sent.back().phone, numbers(static_cast<int>(calls - 1) * 50, count));
    EXPECT_EQ(progress.back(), static_cast<std::size_t>(count));
    EXPECT_EQ(rows().size(), calls);
  }
  // The last send: 50 and 1.
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"50|2026-12-14 15:00:00|it's 周末|20261214150000.xml|0.9766|发送成功",
                                      "1|2026-12-14 15:00:00|it's 周末|20261214150000.xml|0.9766|发送成功"}));
  const auto call = mmsCalls(svc_)[0];
  EXPECT_EQ(call.account, "alice");
  EXPECT_EQ(call.password, "s3cret");
  EXPECT_EQ(call.mmssubject, MmsPackage::StrtoBase64("it's 周末"));
  EXPECT_EQ(call.sendtime, "");
  EXPECT_EQ(call.TmsBuffer, MmsSendJob::Buffer(package_));
}

TEST_F(MmsSendJobTest, ARefusingReplyIsStoredWholeAndTheSendGoesOn) {
  svc_.queue(kMmsPage, soapResult("result=7&msg=余额不足 for s3cret"));
  svc_.queue(kMmsPage, soapResult("msgid=1;result=0"));
  auto sender = job();
  const auto outcome = sender.Run(request(60), MmsSendJob::Buffer(package_), GMyADO());
  EXPECT_TRUE(outcome.completed());
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_THAT(r[0], testing::EndsWith("|result=7&msg=余额不足 for ******"));
  EXPECT_THAT(r[1], testing::EndsWith("|发送成功"));
}

TEST_F(MmsSendJobTest, AFailedCallKeepsEarlierRowsAndASendOfTheSameMmsStartsThereFromAnyJob) {
  svc_.queue(kMmsPage, soapResult("result=0"));
  svc_.queue(kMmsPage, soapFault("服务暂停 s3cret"));
  const std::string buffer = MmsSendJob::Buffer(package_);
  auto outcome = job().Run(request(120), buffer, GMyADO());
  EXPECT_FALSE(outcome.completed());
  EXPECT_FALSE(outcome.stopped);
  EXPECT_THAT(outcome.error, HasSubstr("服务暂停"));
  EXPECT_THAT(outcome.error, Not(HasSubstr("s3cret")));
  EXPECT_EQ(outcome.done, 50u);
  EXPECT_EQ(rows().size(), 1u);

  // The same MMS generated again has another file name and the same bytes.
  const std::string again =
      home_->writeFile("20261214160000.xml", readFileBytes(package_, MmsPackage::MaxFileBytes));
  auto changed = [&](const std::function<void(MmsSendJob::Request&, std::string&)>& change) {
    auto r = request(120);
    std::string b = buffer;
    change(r, b);
    return MmsResume::Done(GMyADO(), MmsSendJob::ResumeKey(r, b));
  };
  EXPECT_EQ(changed([](auto&, auto&) {}), 50u);
  EXPECT_EQ(changed([&](auto& r, auto& b) {
              r.packageFile = again;
              b = MmsSendJob::Buffer(again);
            }),
            50u);
  EXPECT_EQ(changed([](auto&, auto& b) { b.back() = 'q'; }), 0u);
  EXPECT_EQ(changed([](auto& r, auto&) { r.title += "!"; }), 0u);
  EXPECT_EQ(changed([](auto& r, auto&) { r.numbers.add("13900000000"); }), 0u);
  EXPECT_EQ(changed([](auto& r, auto&) { std::swap(r.numbers[0], r.numbers[1]); }), 0u);

  // Another program on the account finds the point in the file.
  SqliteShell other(GMyADO().ConnectionString());
  EXPECT_EQ(other.run("select done from mmsresume;"), "50");

  svc_.clearRequests();
  std::vector<std::size_t> progress;
  auto r = request(120);
  r.packageFile = again;
  outcome =
      job().Run(r, MmsSendJob::Buffer(again), GMyADO(), [&](std::size_t done) { progress.push_back(done); });
  EXPECT_TRUE(outcome.completed());
  EXPECT_EQ(phonesSent(), (std::vector<std::string>{numbers(50, 100), numbers(100, 120)}));
  EXPECT_EQ(progress, (std::vector<std::size_t>{50, 100, 120}));
  EXPECT_EQ(rows().size(), 3u);
  // A whole send drops its point: sending it once more is a new send.
  EXPECT_EQ(other.run("select count(*) from mmsresume;"), "0");
  svc_.clearRequests();
  job().Run(r, MmsSendJob::Buffer(again), GMyADO());
  EXPECT_EQ(mmsCalls(svc_).size(), 3u);
}

TEST_F(MmsSendJobTest, APointThatCannotBeWrittenEndsTheSendAndThisProcessStillResumes) {
  exec(
      "create trigger full before insert on mmsresume "
      "begin select raise(abort, 'database or disk is full'); end");
  const std::string buffer = MmsSendJob::Buffer(package_);
  auto outcome = job().Run(request(120), buffer, GMyADO());
  EXPECT_EQ(mmsCalls(svc_).size(), 1u);  // no call after the one it could not record
  EXPECT_FALSE(outcome.completed());
  EXPECT_THAT(outcome.error, HasSubstr("无法保存发送进度"));
  EXPECT_THAT(outcome.error, HasSubstr("disk is full"));
  EXPECT_EQ(outcome.done, 50u);
  EXPECT_EQ(rows().size(), 1u);

  exec("drop trigger full");
  svc_.clearRequests();
  outcome = job().Run(request(120), buffer, GMyADO());
  EXPECT_TRUE(outcome.completed());
  EXPECT_EQ(phonesSent(), (std::vector<std::string>{numbers(50, 100), numbers(100, 120)}));
}

TEST_F(MmsSendJobTest, AnAccountDatabaseWithoutThePointsTableGetsTheTemplatesOne) {
  const std::string templateTable = value("select sql from sqlite_schema where name = 'mmsresume'");
  EXPECT_THAT(templateTable, HasSubstr("sendkey"));
  exec("drop table mmsresume");
  svc_.queue(kMmsPage, soapFault("服务暂停"));
  const std::string buffer = MmsSendJob::Buffer(package_);
  job().Run(request(10), buffer, GMyADO());
  EXPECT_EQ(value("select sql from sqlite_schema where name = 'mmsresume'"), templateTable);
  EXPECT_EQ(job().Run(request(10), buffer, GMyADO()).done, 10u);
}

TEST_F(MmsSendJobTest, ARowThatCannotBeWrittenIsReportedAndTheSendGoesOn) {
  ASSERT_TRUE(GMyADO().ExecSQL("drop table mmssend"));
  auto sender = job();
  const auto outcome = sender.Run(request(60), MmsSendJob::Buffer(package_), GMyADO());
  EXPECT_TRUE(outcome.completed());
  EXPECT_EQ(mmsCalls(svc_).size(), 2u);
  ASSERT_EQ(outcome.unsavedRows.size(), 2u);
  EXPECT_THAT(outcome.unsavedRows[0], testing::StartsWith("第 1-50 个号码："));
  EXPECT_THAT(outcome.unsavedRows[1], testing::StartsWith("第 51-60 个号码："));
}

TEST_F(MmsSendJobTest, NumbersAreJoinedAsCommaTextAndAStopEndsBeforeTheNextCall) {
  auto r = request(0);
  r.numbers = {"1380000000 1", "a,b", "q\"q"};
  auto sender = job();
  sender.Run(r, "b", GMyADO());
  EXPECT_EQ(phonesSent(), (std::vector<std::string>{"\"1380000000 1\",\"a,b\",\"q\"\"q\""}));

  svc_.clearRequests();
  std::atomic<bool> stop{true};
  const auto outcome = sender.Run(request(10), "b", GMyADO(), {}, &stop);
  EXPECT_FALSE(outcome.completed());
  EXPECT_TRUE(outcome.stopped);
  EXPECT_TRUE(phonesSent().empty());
}

TEST_F(MmsSendJobTest, DraftsAndSentRowsKeepQuotesAsTyped) {
  ASSERT_TRUE(MmsRecords::InsertDraft(GMyADO(), package_, "it's \"x\"", "1.5"));
  EXPECT_EQ(
      GMyADO().QueryValue("select mmsfilename || '|' || createtime || '|' || mmstitle || '|' || mmssize "
                          "from mmstemp"),
      "20261214150000.xml|2026-12-14 15:00:00|it's \"x\"|1.5");
  EXPECT_EQ(MmsRecords::FileName("/a/b/c.xml"), "c.xml");
}

}  // namespace
}  // namespace velqa::test
