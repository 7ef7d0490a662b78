/*
 * Runs TSmsSend jobs against the fake send page and checks the fields posted, the batch split and
 * the lists it updates. Numbers come from "发送号码" and settings from "内容设置", and progress goes to
 * "处理状态". In "群发短信" mode the numbers are posted comma-joined in batches. In "动态短信" mode each
 * number is posted alone with its text from "内容列表", which OnPrepareContent fills. The fixture
 * snapshots "处理状态" after every batch and records the order of events. The tests cover resuming,
 * stopping, handlers that throw, and lists changed during a job.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>

#include "gateway/GatewayFixture.h"

namespace velqa::test {
namespace {

using testing::ElementsAre;

// Builds 11-digit numbers. numbersFrom(0, 250) gives "13910000000" through "13910000249", so the
// order of the numbers is easy to check.
StringList numbersFrom(int first, int count) {
  StringList out;
  for (int i = 0; i < count; ++i) out.add("139" + std::to_string(10000000 + first + i));
  return out;
}

// Joins the half-open range [from, to) with commas, with no trailing comma; from == to gives "".
std::string joinedNumbers(const StringList& numbers, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += (i > from ? "," : "") + numbers[i];
  return out;
}

class SendJob : public GatewayTest {
 protected:
  // Settings go in through a lambda, so the job reads the fixture's member when it runs. LoginName
  // and LoginPass are posted as account and password, blank included.
  void SetUp() override {
    GatewayTest::SetUp();
    settings = {"LoginName=acct", "LoginPass=pw 1"};
    client = std::make_unique<TSmsSend>(svc.baseAddress(), [this] { return settings; });
    client->OnBatchDone = [this](TSmsSend& sender) {
      EXPECT_EQ(&sender, client.get());
      // Copies the list, so each entry is the state after that batch and not a view of later
      // changes.
      progress.push_back(*sender.GetList("处理状态"));
      events.push_back("batch");
    };
    client->OnFinished = [this](TSmsSend&) { events.push_back("finished"); };
    // The tests show this handler runs only in "动态短信" mode, once, before the first request.
    client->OnPrepareContent = [this](TSmsSend& sender) {
      events.push_back("prepare");
      *sender.GetList("内容列表") = texts;
    };
  }

  StringList& list(const char* name) { return *client->GetList(name); }
  // The send page's answers, one per request, in order.
  void answers(std::initializer_list<const char*> bodies) {
    // Requests beyond the queued bodies get the fake's default reply. The resume test shows that
    // default reply counts as a success.
    for (const char* body : bodies) svc.queue("smssend.aspx", FakeReply::raw(body));
  }
  // Gives one value per batch snapshot, or "" for a snapshot lacking the key.
  std::vector<std::string> column(const char* key) const {
    std::vector<std::string> out;
    for (const auto& p : progress) out.push_back(p.value(key));
    return out;
  }

  std::unique_ptr<TSmsSend> client;
  StringList texts;
  std::vector<StringList> progress;
  std::vector<std::string> events;
};

// With 250 numbers in batches of 100, the ranges are [0,100), [100,200) and [200,250). The refused
// middle batch leaves "成功数量" at 100 until the last batch adds 50. "发送进度" is a percentage here:
// 100/250 = 40, then 80, then 100. "提交参数" keeps only the last request's fields.
TEST_F(SendJob, MassSendPostsInBatchesAndCounts) {
  list("发送号码") = numbersFrom(0, 250);
  list("内容设置") = {"发送内容=会议 10:00", "短信类型=1", "定时时间=2026-12-15 08:00:00", "分批数量=100"};
  client->SendMode = "群发短信";
  answers({"errcode=0", "errcode=9&codetext=refused", "errcode=0"});

  client->Send();

  const auto sent = svc.requests("smssend.aspx");
  ASSERT_EQ(sent.size(), 3u);
  const StringList& numbers = list("发送号码");
  const std::size_t bounds[] = {0, 100, 200, 250};
  for (std::size_t r = 0; r < 3; ++r)
    EXPECT_EQ(sent[r].fields, (StringList{"account=acct", "password=pw 1", "smstype=1",
                                          "sendtime=2026-12-15 08:00:00", "content=会议 10:00",
                                          "phone=" + joinedNumbers(numbers, bounds[r], bounds[r + 1])}));
  EXPECT_THAT(column("当前批次"), ElementsAre("1", "2", "3"));
  EXPECT_THAT(column("已发数量"), ElementsAre("100", "200", "250"));
  EXPECT_THAT(column("本批数量"), ElementsAre("100", "100", "50"));
  EXPECT_THAT(column("成功数量"), ElementsAre("100", "100", "150"));
  EXPECT_THAT(column("发送进度"), ElementsAre("40", "80", "100"));
  EXPECT_THAT(events, ElementsAre("batch", "batch", "batch", "finished"));
  EXPECT_EQ(list("提交参数").value("phone"), joinedNumbers(numbers, 200, 250));
  EXPECT_EQ(list("处理结果").value("errcode"), "0");
  EXPECT_FALSE(client->isSending());
}

// A null batchSetting leaves "分批数量" out of the settings.
struct BatchCase {
  const char* batchSetting;  // nullptr: absent
  int numbers;
  std::vector<std::string> sizes;
};

class BatchSizes : public SendJob, public testing::WithParamInterface<BatchCase> {};

TEST_P(BatchSizes, SplitTheNumbers) {
  list("发送号码") = numbersFrom(0, GetParam().numbers);
  list("内容设置") = {"发送内容=x"};
  if (GetParam().batchSetting) list("内容设置").add(std::string("分批数量=") + GetParam().batchSetting);
  client->SendMode = "群发短信";
  client->Send();
  EXPECT_EQ(column("本批数量"), GetParam().sizes);
  const auto sent = svc.requests("smssend.aspx");
  ASSERT_FALSE(sent.empty());
  // No type, no schedule: smstype still goes, sendtime does not.
  EXPECT_EQ(sent[0].fields.name(2), "smstype");
  EXPECT_EQ(sent[0].fields.indexOfName("sendtime"), -1);
}

// When the setting is missing or not a number, the batch size is 50: 120 numbers give 50, 50 and
// 20. A size of zero or less gives one number per request.
INSTANTIATE_TEST_SUITE_P(Cases, BatchSizes,
                         testing::Values(BatchCase{nullptr, 120, {"50", "50", "20"}},
                                         BatchCase{"abc", 120, {"50", "50", "20"}},
                                         BatchCase{"100", 3, {"3"}}, BatchCase{"0", 3, {"1", "1", "1"}},
                                         BatchCase{"-5", 2, {"1", "1"}}));

// Posting starts at index 5. The counts grow from what is stored: "成功数量" 5 + 3 = 8, "当前批次" 1 to 2,
// and progress 8/8 = 100.
TEST_F(SendJob, ResumesAfterTheNumbersAlreadyPosted) {
  list("发送号码") = numbersFrom(0, 8);
  list("内容设置") = {"分批数量=100"};
  list("处理状态") = {"已发数量=5", "成功数量=5", "当前批次=1"};
  client->SendMode = "群发短信";
  client->Send();
  const auto sent = svc.requests("smssend.aspx");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("phone"), joinedNumbers(list("发送号码"), 5, 8));
  EXPECT_EQ(list("处理状态"),
            (StringList{"已发数量=8", "成功数量=8", "当前批次=2", "本批数量=3", "发送进度=100"}));
}

// In both modes a negative count starts at index 0. The first 11 characters of phone are the first
// number even when the batch is comma-joined. The list is reset each round because the job
// rewrites it.
TEST_F(SendJob, AStaleCountBelowZeroStartsAtTheFirstNumber) {
  list("发送号码") = numbersFrom(0, 2);
  list("处理状态") = {"已发数量=-3"};
  for (const char* mode : {"群发短信", "动态短信"}) {
    svc.clearRequests();
    client->SendMode = mode;
    client->Send();
    const auto sent = svc.requests("smssend.aspx");
    ASSERT_FALSE(sent.empty()) << mode;
    EXPECT_EQ(sent[0].fields.value("phone").substr(0, 11), list("发送号码")[0]) << mode;
    list("处理状态") = {"已发数量=-3"};
  }
}

// This value is the largest signed 64-bit integer. Starting at position 5, the remaining 3 numbers
// must still go out in a single request.
TEST_F(SendJob, AHugeBatchSizeSendsEverythingAtOnce) {
  list("发送号码") = numbersFrom(0, 8);
  list("内容设置") = {"分批数量=9223372036854775807"};
  list("处理状态") = {"已发数量=5"};
  client->SendMode = "群发短信";
  client->Send();
  const auto sent = svc.requests("smssend.aspx");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].fields.value("phone"), joinedNumbers(list("发送号码"), 5, 8));
}

// With no numbers, no request is made and "处理状态" stays empty, yet OnFinished still runs. Only
// "动态短信" runs the prepare handler first.
TEST_F(SendJob, NoNumbersStillFinishes) {
  for (const char* mode : {"群发短信", "动态短信"}) {
    events.clear();
    client->SendMode = mode;
    client->Send();
    EXPECT_TRUE(list("处理状态").empty());
    EXPECT_EQ(events, (std::string(mode) == "群发短信" ? std::vector<std::string>{"finished"}
                                                       : std::vector<std::string>{"prepare", "finished"}));
  }
  EXPECT_TRUE(svc.allRequests().empty());
}

// Each request carries account, password, smstype, phone, then content. An empty text drops the
// content field. The -3 reply leaves "成功数量" at 2. In this mode "发送进度" counts the numbers posted
// (1, 2, 3), not a percentage, and no "当前批次" is written.
TEST_F(SendJob, PersonalisedSendPostsOneNumberWithItsText) {
  list("发送号码") = {"13900000001", "13900000002", "13900000003"};
  list("内容设置") = {"短信类型=2"};
  texts = {"张三，你好", "", "李四 100%"};  // the second number's text is empty
  client->SendMode = "动态短信";
  answers({"errcode=0", "errcode=0", "errcode=-3"});

  client->Send();

  const auto sent = svc.requests("smssend.aspx");
  ASSERT_EQ(sent.size(), 3u);
  const StringList head{"account=acct", "password=pw 1", "smstype=2"};
  auto expected = [&](std::vector<std::string> tail) {
    StringList l = head;
    for (auto& t : tail) l.add(t);
    return l;
  };
  EXPECT_EQ(sent[0].fields, expected({"phone=13900000001", "content=张三，你好"}));
  EXPECT_EQ(sent[1].fields, expected({"phone=13900000002"}));
  EXPECT_EQ(sent[2].fields, expected({"phone=13900000003", "content=李四 100%"}));
  EXPECT_THAT(column("发送进度"), ElementsAre("1", "2", "3"));
  EXPECT_THAT(column("本批数量"), ElementsAre("1", "1", "1"));
  EXPECT_THAT(column("成功数量"), ElementsAre("1", "2", "2"));
  EXPECT_EQ(list("处理状态").indexOfName("当前批次"), -1);
  EXPECT_THAT(events, ElementsAre("prepare", "batch", "batch", "batch", "finished"));
}

// Each request is judged and recorded on its own reply: a key the reply
// lacks is empty, never the previous batch's value.
TEST_F(SendJob, AReplyWithoutErrcodeOrCodetextCarriesNothingOver) {
  list("发送号码") = numbersFrom(0, 6);
  list("内容设置") = {"分批数量=2"};
  client->SendMode = "群发短信";
  std::vector<std::string> codetexts;
  client->OnBatchDone = [&](TSmsSend& sender) {
    progress.push_back(*sender.GetList("处理状态"));
    codetexts.push_back(sender.GetList("处理结果")->value("codetext"));
  };
  // The first codetext arrives percent-encoded and must reach the handler decoded. The third reply
  // has no errcode, so it is not a success, and its errcode is read as "".
  answers({"errcode=9&codetext=%D3%E0%B6%EE%B2%BB%D7%E3", "errcode=0", "codetext=busy"});
  client->Send();
  EXPECT_THAT(column("成功数量"), ElementsAre("0", "2", "2"));
  EXPECT_THAT(codetexts, ElementsAre("余额不足", "", "busy"));
  EXPECT_EQ(list("处理结果").value("errcode"), "");
}

// When OnBatchDone throws after the first request, the job stops. OnFinished still runs, and the
// exception's text is kept in lastJobError.
TEST_F(SendJob, AThrowingHandlerEndsTheJobWithTheEndEvent) {
  list("发送号码") = numbersFrom(0, 5);
  list("内容设置") = {"分批数量=1"};
  client->SendMode = "群发短信";
  client->OnBatchDone = [](TSmsSend&) { throw std::runtime_error("disk full"); };
  client->Send();
  EXPECT_EQ(svc.requestCount("smssend.aspx"), 1u);
  EXPECT_THAT(events, ElementsAre("finished"));
  EXPECT_EQ(client->lastJobError(), "disk full");
  EXPECT_FALSE(client->isSending());

  // Even an end handler that throws leaves the object ready for the next job.
  client->OnBatchDone = nullptr;
  client->OnFinished = [](TSmsSend&) { throw 7; };
  // Clearing the progress makes the second job start again at the first number, so 1 + 5 = 6
  // requests in all.
  list("处理状态").clear();
  client->Send();
  EXPECT_FALSE(client->isSending());
  EXPECT_EQ(svc.requestCount("smssend.aspx"), 6u);
}

// The handler adds a number and changes the content, the latter under the lock from lockLists. The
// job still posts three requests with "first", while the list itself grows to four numbers.
TEST_F(SendJob, WorksOnTheListsAsTheyWereAtTheStart) {
  list("发送号码") = numbersFrom(0, 3);
  list("内容设置") = {"分批数量=1", "发送内容=first"};
  client->SendMode = "群发短信";
  client->OnBatchDone = [&](TSmsSend& sender) {
    sender.AddNumber("13800000000");
    auto lock = sender.lockLists();
    sender.GetList("内容设置")->setValue("发送内容", "changed");
  };
  client->Send();
  const auto sent = svc.requests("smssend.aspx");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& r : sent) EXPECT_EQ(r.fields.value("content"), "first");
  EXPECT_EQ(list("发送号码").count(), 4u);
}

// The stalled first request lets the test look at a job in progress. requestInFlight gives 0 and 2
// for the first batch of two numbers. After a stop the current request still completes, with its
// batch event, and no other request follows.
TEST_F(SendJob, StopsAfterTheCurrentRequestWhenAsked) {
  list("发送号码") = numbersFrom(0, 10);
  list("内容设置") = {"分批数量=2"};
  client->SendMode = "群发短信";
  svc.stall("smssend.aspx");
  std::thread worker([&] { client->Send(); });
  ASSERT_TRUE(svc.waitForRequests("smssend.aspx", 1, std::chrono::seconds(10)));
  EXPECT_TRUE(client->isSending());
  const auto out = client->requestInFlight();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->first, 0u);
  EXPECT_EQ(out->last, 2u);
  client->requestStop();
  EXPECT_FALSE(client->waitUntilIdle(std::chrono::milliseconds(50)));
  svc.release();
  EXPECT_TRUE(client->waitUntilIdle(std::chrono::seconds(10)));
  worker.join();
  EXPECT_FALSE(client->requestInFlight().has_value());
  EXPECT_EQ(svc.requestCount("smssend.aspx"), 1u);
  EXPECT_THAT(events, ElementsAre("batch", "finished"));
  EXPECT_EQ(list("处理状态").value("已发数量"), "2");
}

// The handler of a request may stop the job: no further request goes out,
// in either mode, and the end event still comes.
TEST_F(SendJob, AStopAskedByTheBatchHandlerComesBeforeTheNextRequest) {
  // A stop asked from inside the second batch's handler must prevent the third request in both
  // modes. OnFinished must still come last.
  for (const char* mode : {"群发短信", "动态短信"}) {
    SCOPED_TRACE(mode);
    svc.clearRequests();
    events.clear();
    list("发送号码") = numbersFrom(0, 10);
    list("内容设置") = {"分批数量=2", "发送内容=x"};
    list("处理状态").clear();
    texts = numbersFrom(0, 10);
    client->SendMode = mode;
    int batches = 0;
    client->OnBatchDone = [&](TSmsSend& sender) {
      events.push_back("batch");
      if (++batches == 2) sender.requestStop();
    };
    client->Send();
    EXPECT_EQ(svc.requestCount("smssend.aspx"), 2u);
    EXPECT_EQ(events.back(), "finished");
    EXPECT_EQ(std::count(events.begin(), events.end(), "batch"), 2);
  }
}

}  // namespace
}  // namespace velqa::test
