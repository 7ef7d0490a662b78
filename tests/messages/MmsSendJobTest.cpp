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
#include "sending/SendInFlight.h"
#include "support/SqliteShell.h"
#include "support/SyncCountingVfs.h"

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

  static std::vector<std::size_t> positions(std::size_t from, std::size_t to) {
    std::vector<std::size_t> out;
    for (std::size_t i = from; i < to; ++i) out.push_back(i);
    return out;
  }
  // What a process killed while the call of [out, end) was out leaves: the
  // numbers before it billed, that call marked, both under an owner that no
  // longer runs.
  void leaveKilledSend(const MmsSendJob::Request& r, const std::string& buffer, std::size_t out,
                       std::size_t end) {
    const std::string key = MmsSendJob::MmsKey(r, buffer);
    StringList call;
    for (std::size_t i = 0; i < end; ++i) {
      if (i >= out) call.add(r.numbers[i]);
      ASSERT_TRUE(
          GMyADO().ExecSQL("insert into mmsnumbers (mmskey, phone, owner, billed) values (?, ?, '1:1', ?)",
                           {key, r.numbers[i], i < out ? 1 : 0}));
    }
    ASSERT_TRUE(SendInFlight::Set(GMyADO(), {.kind = SendInFlight::Mms,
                                             .key = key + "/1:1",
                                             .owner = "1:1",
                                             .first = out,
                                             .last = end,
                                             .total = r.numbers.count(),
                                             .sendTime = "t",
                                             .numbers = call.commaText(),
                                             .title = {}}));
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
    return MmsSendJob::Where(GMyADO(), r, b).billed.size();
  };
  EXPECT_EQ(changed([](auto&, auto&) {}), 50u);
  EXPECT_EQ(changed([&](auto& r, auto& b) {
              r.packageFile = again;
              b = MmsSendJob::Buffer(again);
            }),
            50u);
  EXPECT_EQ(changed([](auto&, auto& b) { b.back() = 'q'; }), 0u);
  EXPECT_EQ(changed([](auto& r, auto&) { r.title += "!"; }), 0u);
  // The same MMS to a list around the same numbers finds them.
  EXPECT_EQ(changed([](auto& r, auto&) { r.numbers.add("13900000000"); }), 50u);
  EXPECT_EQ(changed([](auto& r, auto&) { std::swap(r.numbers[0], r.numbers[1]); }), 50u);

  // Another program on the account finds the billed numbers in the file.
  SqliteShell other(GMyADO().ConnectionString());
  EXPECT_EQ(other.run("select count(*) from mmsnumbers where billed = 1;"), "50");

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
  // A whole send drops its numbers: sending it once more is a new send.
  EXPECT_EQ(other.run("select count(*) from mmsnumbers;"), "0");
  svc_.clearRequests();
  job().Run(r, MmsSendJob::Buffer(again), GMyADO());
  EXPECT_EQ(mmsCalls(svc_).size(), 3u);
}

// A write that fails for good (a full disk, a refused row) ends the send
// before its next call, and says which numbers went out without a record.
// Whatever of it can still be written keeps a later send from billing them
// again, and from calling them unknown: the billing in the file, or, when not
// even that goes in, in this process, until a later write takes it.
TEST_F(MmsSendJobTest, ARecordThatCannotBeWrittenEndsTheSendBeforeItsNextCallAndNoLaterSendBillsItAgain) {
  struct Case {
    const char* name;
    const char* refuse;  // a trigger that refuses the writes as a full disk does
    const char* billedInFile;
    std::vector<std::size_t> unsavedAnswers;
  };
  std::vector<std::size_t> first50(50);
  for (std::size_t i = 0; i < 50; ++i) first50[i] = i;
  const Case cases[] = {
      {"the row",
       "create trigger full before insert on mmssend "
       "begin select raise(abort, 'database or disk is full'); end",
       "50",
       {}},
      {"the row and the billing",
       "create trigger full before update on mmsnumbers "
       "begin select raise(abort, 'database or disk is full'); end",
       "0", first50},
  };
  SqliteShell other(GMyADO().ConnectionString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svc_.clearRequests();
    exec("delete from mmssend");
    exec("delete from mmsnumbers");
    exec(c.refuse);
    auto r = request(120);
    r.title = c.name;  // a send of its own
    const std::string buffer = MmsSendJob::Buffer(package_);
    auto outcome = job().Run(r, buffer, GMyADO());
    EXPECT_EQ(mmsCalls(svc_).size(), 1u);  // no call after the one it could not record
    EXPECT_FALSE(outcome.completed());
    EXPECT_THAT(outcome.error, HasSubstr("发送记录无法保存，发送已停止"));
    EXPECT_THAT(outcome.error, HasSubstr("disk is full"));
    EXPECT_EQ(outcome.done, 50u);
    EXPECT_EQ(outcome.next, 50u);
    EXPECT_EQ(outcome.unsavedRows, (std::vector<std::string>{"第 1-50 个号码：database or disk is full"}));
    EXPECT_EQ(outcome.unsavedAnswers, c.unsavedAnswers);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(other.run("select count(*) from mmsnumbers where billed = 1;"), c.billedInFile);
    // The answer came: the numbers count as billed, never as unknown.
    auto where = MmsSendJob::Where(GMyADO(), r, buffer);
    EXPECT_EQ(where.billed, first50);
    EXPECT_TRUE(where.unknown.empty());

    // Room again: the next send writes what this process kept before it
    // calls, so that a restart knows it too.
    exec("drop trigger full");
    std::atomic<bool> stop{true};
    svc_.clearRequests();
    outcome = job().Run(r, buffer, GMyADO(), {}, &stop);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(mmsCalls(svc_).empty());
    MmsResume::Forget(MmsSendJob::MmsKey(r, buffer), r.numbers);  // as a restart forgets
    where = MmsSendJob::Where(GMyADO(), r, buffer);
    EXPECT_EQ(where.billed, first50);
    EXPECT_TRUE(where.unknown.empty());
    EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");

    outcome = job().Run(r, buffer, GMyADO());
    EXPECT_TRUE(outcome.completed());
    EXPECT_EQ(phonesSent(), (std::vector<std::string>{numbers(50, 100), numbers(100, 120)}));
  }
}

// While another program holds the database, the answered call's row and
// point wait until they are in, and the next call waits with them: a send
// started afterwards anywhere (another copy, after a restart) reads them in
// the file and bills every number once.
TEST_F(MmsSendJobTest, ARecordHeldOffByAnotherProgramLandsBeforeTheNextCall) {
  SqliteShell other(GMyADO().ConnectionString());
  int calls = 0;
  serveMms(svc_, [&](const SubmitMmsCall&) {
    // The second call is answered while another program holds the file.
    if (++calls == 2) {
      EXPECT_EQ(other.run("begin exclusive; insert into receive(phone) values('holder');"), "");
    }
    return soapResult("result=0");
  });
  TMyADO db(GMyADO().ConnectionString());
  db.SetBusyTimeout(std::chrono::milliseconds(50));
  std::vector<std::string> waits;
  std::size_t callsWhileWaiting = 0;
  std::atomic<bool> stop{false};
  const std::string buffer = MmsSendJob::Buffer(package_);
  auto outcome = MmsSendJob([this] { return GetMyWebServericeSoap(false, svc_.url(kMmsPage)); },
                            std::chrono::milliseconds(10))
                     .Run(request(120), buffer, db, {}, &stop, std::nullopt, [&](const std::string& why) {
                       waits.push_back(why);
                       if (why.empty()) return;
                       callsWhileWaiting = std::max(callsWhileWaiting, mmsCalls(svc_).size());
                       // The operator closes meanwhile; then the other program lets go.
                       stop = true;
                       if (waits.size() == 3) {
                         EXPECT_EQ(other.run("commit;"), "");
                       }
                     });
  ASSERT_GE(waits.size(), 4u);
  EXPECT_THAT(waits.front(), HasSubstr("locked"));
  EXPECT_EQ(waits.back(), "");
  EXPECT_EQ(callsWhileWaiting, 2u);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.done, 100u);
  EXPECT_EQ(other.run("select count(*) from mmsnumbers where billed = 1;"), "100");
  EXPECT_EQ(other.run("select count(*) from mmsnumbers;"),
            "100");  // the claim on the rest ended with the send
  EXPECT_EQ(other.run("select count(*) from mmssend;"), "2");
  EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");

  svc_.clearRequests();
  outcome = job().Run(request(120), buffer, GMyADO());
  EXPECT_TRUE(outcome.completed());
  EXPECT_EQ(phonesSent(), (std::vector<std::string>{numbers(100, 120)}));
}

// Each call is marked as out before it goes: a send cut short while it
// waited leaves the mark with the call's numbers, and the next send of the
// same MMS finds it; an answered call drops it with its row.
TEST_F(MmsSendJobTest, ACallIsMarkedAsOutUntilItsAnswerIsRecorded) {
  SqliteShell other(GMyADO().ConnectionString());
  std::vector<std::string> seen;
  serveMms(svc_, [&](const SubmitMmsCall&) {
    seen.push_back(
        other.run("select first || '-' || last || '/' || total || ' ' || numbers from sendinflight;"));
    return soapResult("result=0");
  });
  const std::string buffer = MmsSendJob::Buffer(package_);
  const auto r = request(60);
  EXPECT_TRUE(job().Run(r, buffer, GMyADO()).completed());
  EXPECT_EQ(seen, (std::vector<std::string>{"0-50/60 " + numbers(0, 50), "50-60/60 " + numbers(50, 60)}));
  EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");

  // As a process killed during its second call leaves it.
  leaveKilledSend(r, buffer, 50, 60);
  auto resume = MmsSendJob::Where(GMyADO(), r, buffer);
  EXPECT_EQ(resume.billed, positions(0, 50));
  EXPECT_EQ(resume.unknown, positions(50, 60));
  EXPECT_TRUE(resume.inOrder());
  // The operator's answer: these numbers are not sent again; the send is
  // whole, and its numbers and the mark are dropped.
  svc_.clearRequests();
  const auto outcome = job().Run(r, buffer, GMyADO(), {}, nullptr, positions(0, 60));
  EXPECT_TRUE(outcome.completed());
  EXPECT_TRUE(mmsCalls(svc_).empty());
  resume = MmsSendJob::Where(GMyADO(), r, buffer);
  EXPECT_TRUE(resume.billed.empty());
  EXPECT_TRUE(resume.unknown.empty());
  EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");
  EXPECT_EQ(other.run("select count(*) from mmsnumbers;"), "0");
}

// A call goes only once the commit that marks it (and the answers before
// it) is flushed to disk, so that an OS crash or a power cut still leaves
// which numbers may have been billed; the mark names the MMS by its title.
TEST_F(MmsSendJobTest, EachCallGoesOnceItsMarkIsOnDisk) {
  SyncCountingVfs disk;
  TMyADO db(GMyADO().ConnectionString());  // through the counting layer, as the composer's own
  SqliteShell other(GMyADO().ConnectionString());
  std::vector<std::string> seen;
  serveMms(svc_, [&](const SubmitMmsCall&) {
    seen.push_back(std::to_string(disk.unsynced("-wal")) + " unsynced, " +
                   other.run("select first || '-' || last || ' ' || title from sendinflight;"));
    return soapResult("result=0");
  });
  EXPECT_TRUE(job().Run(request(120), MmsSendJob::Buffer(package_), db).completed());
  EXPECT_EQ(seen, (std::vector<std::string>{"0 unsynced, 0-50 it's 周末", "0 unsynced, 50-100 it's 周末",
                                            "0 unsynced, 100-120 it's 周末"}));
  EXPECT_GE(disk.syncs("-wal"), 3u);
}

// Numbers of an MMS that a send billed, or whose call was out when its
// process died, are found in any list that holds them, at their places
// there; numbers no send touched are not.
TEST_F(MmsSendJobTest, BilledAndUnknownNumbersAreFoundWhateverTheListAroundThem) {
  const std::string buffer = MmsSendJob::Buffer(package_);
  leaveKilledSend(request(120), buffer, 50, 100);
  const auto without = [](int gone) {
    return [gone](MmsSendJob::Request& r) {
      StringList kept;
      for (std::size_t i = 0; i < r.numbers.count(); ++i)
        if (static_cast<int>(i) != gone) kept.add(r.numbers[i]);
      r.numbers = kept;
    };
  };
  struct Case {
    const char* name;
    std::function<void(MmsSendJob::Request&)> list;
    std::vector<std::size_t> billed, unknown;
    bool inOrder;
  };
  const Case cases[] = {
      {"the same list", [](auto&) {}, positions(0, 50), positions(50, 100), true},
      {"one number fewer", without(0), positions(0, 49), positions(49, 99), true},
      {"one of call 2 fewer", without(60), positions(0, 50), positions(50, 99), true},
      {"the last 30 only",
       [](MmsSendJob::Request& r) {
         StringList kept;
         for (std::size_t i = 90; i < 120; ++i) kept.add(r.numbers[i]);
         r.numbers = kept;
       },
       {},
       positions(0, 10),
       true},
      {"in reverse",
       [](MmsSendJob::Request& r) {
         StringList kept;
         for (std::size_t i = 120; i-- > 0;) kept.add(r.numbers[i]);
         r.numbers = kept;
       },
       positions(70, 120), positions(20, 70), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = request(120);
    c.list(r);
    const auto resume = MmsSendJob::Where(GMyADO(), r, buffer);
    EXPECT_EQ(resume.billed, c.billed);
    EXPECT_EQ(resume.unknown, c.unknown);
    EXPECT_TRUE(resume.busy.empty());
    EXPECT_EQ(resume.inOrder(), c.inOrder);
  }
  EXPECT_EQ(MmsSendJob::Positions({0, 1, 2, 4, 9, 10}), "第 1-3、5、10-11 个号码");

  // A send of one number fewer, answering "do not send again": the numbers
  // it was asked about are dropped with its end, the one it left out stays.
  auto r = request(120);
  without(0)(r);
  auto skip = positions(0, 99);
  const auto outcome = job().Run(r, buffer, GMyADO(), {}, nullptr, skip);
  EXPECT_TRUE(outcome.completed());
  EXPECT_EQ(phonesSent(), (std::vector<std::string>{numbers(100, 120)}));
  EXPECT_EQ(outcome.answered, positions(99, 119));
  const auto left = MmsSendJob::Where(GMyADO(), request(120), buffer);
  EXPECT_EQ(left.billed, positions(0, 1));
  EXPECT_TRUE(left.unknown.empty());
  SqliteShell other(GMyADO().ConnectionString());
  EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");
}

TEST_F(MmsSendJobTest, AnAccountDatabaseWithoutTheNumbersTableGetsTheTemplatesOne) {
  const std::string templateTable = value("select sql from sqlite_schema where name = 'mmsnumbers'");
  EXPECT_THAT(templateTable, HasSubstr("mmskey"));
  exec("drop table mmsnumbers");
  svc_.queue(kMmsPage, soapFault("服务暂停"));
  const std::string buffer = MmsSendJob::Buffer(package_);
  EXPECT_THAT(job().Run(request(10), buffer, GMyADO()).error, HasSubstr("服务暂停"));
  EXPECT_EQ(value("select sql from sqlite_schema where name = 'mmsnumbers'"), templateTable);
  EXPECT_EQ(job().Run(request(10), buffer, GMyADO()).done, 10u);
}

// A point that an earlier version of the program left (how many numbers of
// one whole list were answered) still counts, and is dropped once its send
// went on.
TEST_F(MmsSendJobTest, APointOfAnEarlierVersionStillCountsOnce) {
  const std::string buffer = MmsSendJob::Buffer(package_);
  const auto r = request(120);
  exec("insert into mmsresume (sendkey, done) values ('" + MmsSendJob::SendKey(r, buffer) + "', 50)");
  EXPECT_EQ(MmsSendJob::Where(GMyADO(), r, buffer).billed, positions(0, 50));
  const auto outcome = job().Run(r, buffer, GMyADO());
  EXPECT_TRUE(outcome.completed());
  EXPECT_EQ(phonesSent(), (std::vector<std::string>{numbers(50, 100), numbers(100, 120)}));
  EXPECT_EQ(value("select count(*) from mmsresume"), "0");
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
