#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "fakes/FakeProxy.h"
#include "gateway/FormCodec.h"
#include "gateway/GatewayFixture.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// A case's description as a test name.
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.what;
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};

struct BodyCase {
  const char* what;
  StringList params;
  std::string wire;  // the body as it must arrive
};

class RequestBody : public GatewayTest, public testing::WithParamInterface<BodyCase> {};

TEST_P(RequestBody, TravelsEscapedTwiceAndDecodesBack) {
  const BodyCase& c = GetParam();
  exchange("balance.aspx", c.params);
  const auto got = svc.requests("balance.aspx");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rawBody, c.wire);
  EXPECT_EQ(got[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_FALSE(got[0].malformedBody);
  // What the service reads is what the caller wrote, less the fields an empty
  // value never put on the list.
  EXPECT_EQ(got[0].fields, c.params);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestBody,
                         testing::Values(BodyCase{"space asterisk percent", {"a=a b*%"}, "a=a+b%2A%2525"},
                                         BodyCase{"letters and digits", {"account=Abc123"}, "account=Abc123"},
                                         BodyCase{"empty value", {"initdate="}, "initdate="},
                                         BodyCase{"two-byte character", {"content=中"}, "content=%25D6%25D0"},
                                         BodyCase{"plus sign", {"content=1+1"}, "content=1%252B1"},
                                         BodyCase{"kept punctuation", {"x=!$'()-.@_"}, "x=!$'()-.@_"},
                                         BodyCase{"several fields in order",
                                                  {"account=u1", "password=p w", "Password=P"},
                                                  "account=u1&password=p+w&Password=P"}),
                         CaseName());

TEST(FormCodec, ZeroByteEndsAValue) {
  EXPECT_EQ(formcodec::encodeValue(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(formcodec::requestBody(StringList{"one=1"}), "one=1");
}

struct ReplyCase {
  const char* what;
  std::string body;   // bytes the service sends
  StringList before;  // the caller's reply list before the exchange
  StringList after;   // and after it
};

class ReplyDecoding : public GatewayTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyDecoding, FillsTheCallersList) {
  const ReplyCase& c = GetParam();
  svc.reply("balance.aspx", FakeReply::raw(c.body));
  EXPECT_EQ(exchange("balance.aspx", {"account=u"}, c.before), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyDecoding,
    testing::Values(
        ReplyCase{"code page 936 text",
                  "errcode=0&codetext=%B7%A2%CB%CD%B3%C9%B9%A6",
                  {},
                  {"errcode=0", "codetext=发送成功"}},
        ReplyCase{"space separates pairs", "errcode=0 codetext=ok", {}, {"errcode=0", "codetext=ok"}},
        ReplyCase{
            "line breaks separate pairs", "\r\nerrcode=0\r\ncodetext=ok\n", {}, {"errcode=0", "codetext=ok"}},
        ReplyCase{"empty value removes", "errcode=0&codetext=", {"codetext=old"}, {"errcode=0"}},
        ReplyCase{
            "absent key stays", "errcode=3", {"codetext=old", "errcode=0"}, {"codetext=old", "errcode=3"}},
        ReplyCase{"keys ignore case", "ErrCode=5", {"errcode=0"}, {"ErrCode=5"}},
        ReplyCase{"plus and doubled percent", "codetext=a+b%%c", {}, {"codetext=a b%c"}},
        ReplyCase{"quoted token", "\"codetext=a & b\"&errcode=0", {}, {"codetext=a & b", "errcode=0"}},
        ReplyCase{"raw two-byte text", "codetext=\xB3\xC9\xB9\xA6", {}, {"codetext=成功"}},
        ReplyCase{"value keeps later equals",
                  "Item2=%D7%EE%B4%F3%B6%CC%D0%C5%B3%A4%B6%C8=67",
                  {},
                  {"Item2=最大短信长度=67"}},
        ReplyCase{
            "token without equals is a value under no name", "ok+go&errcode=0", {}, {"=ok go", "errcode=0"}},
        ReplyCase{"token without equals is decoded too",
                  "errcode=0 50% codetext=x",
                  {},
                  {"errcode=-1", "codetext=Error decoding URL style (%XX) encoded string at position 3"}},
        ReplyCase{"too few characters after percent",
                  "count=2&codetext=abc%",
                  {},
                  {"count=2", "errcode=-1",
                   "codetext=Error decoding URL style (%XX) encoded string at position 4"}},
        ReplyCase{"percent then not hexadecimal",
                  "count=2&codetext=ab%G1x",
                  {},
                  {"count=2", "errcode=-1", "codetext=Invalid URL encoded character (%G1) at position 3"}}),
    CaseName());

TEST_F(GatewayTest, RefusedConnectionReportsTheErrorAndDropsTheClient) {
  StringList reply;
  TSmsSend::Request(FakeService::refusedAddress() + "default.aspx", {"account=u"}, reply, settings);
  EXPECT_EQ(reply.value("errcode"), "-2");
  // The error text has blanks, so its comma form is quoted.
  EXPECT_THAT(reply.value("codetext"), testing::StartsWith("\""));
  EXPECT_FALSE(HttpClient::exists());
  EXPECT_EQ(exchange("default.aspx", {"account=u"}).value("errcode"), "0");
  EXPECT_TRUE(HttpClient::exists());
}

struct FailureCase {
  const char* what;
  std::function<void(FakeService&)> script;
  std::string errcode;
  std::string codetext;  // empty: only checked not to carry the password
};

class ExchangeFailure : public GatewayTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ExchangeFailure, FillsErrcodeAndCodetext) {
  const FailureCase& c = GetParam();
  c.script(svc);
  HttpClient::setTimeouts({std::chrono::milliseconds(2000), std::chrono::seconds(1)});
  const StringList reply = exchange("balance.aspx", {"account=u", "password=secret"});
  EXPECT_EQ(reply.value("errcode"), c.errcode);
  if (!c.codetext.empty()) {
    EXPECT_EQ(reply.value("codetext"), c.codetext);
  }
  EXPECT_THAT(reply.value("codetext"), Not(HasSubstr("secret")));
  EXPECT_EQ(HttpClient::exists(), c.errcode != "-2");
  svc.release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeFailure,
    testing::Values(
        FailureCase{"not found", [](FakeService& s) { s.reply("balance.aspx", FakeReply::withStatus(404)); },
                    "-2", "\"HTTP/1.1 404 Not Found\""},
        FailureCase{"server error",
                    [](FakeService& s) { s.reply("balance.aspx", FakeReply::withStatus(500)); }, "-2",
                    "\"HTTP/1.1 500 Internal Server Error\""},
        FailureCase{"no content", [](FakeService& s) { s.reply("balance.aspx", FakeReply::withStatus(204)); },
                    "204", "HTTP status 204"},
        FailureCase{"redirect not followed without proxy",
                    [](FakeService& s) {
                      FakeReply moved = FakeReply::withStatus(302);
                      moved.headers = {{"Location", "/elsewhere.aspx"}};
                      s.reply("balance.aspx", moved);
                    },
                    "-2", "\"HTTP/1.1 302 Found\""},
        FailureCase{"closed mid reply", [](FakeService& s) { s.closeMidReply("balance.aspx"); }, "-2", ""},
        FailureCase{"stalled reply", [](FakeService& s) { s.stall("balance.aspx"); }, "-2", ""}),
    CaseName());

// Distinct names, each given twice in two letter cases: the later value
// replaces the earlier one in the line of the name.
std::string distinctNames(std::size_t bytes) {
  std::string body;
  for (std::size_t i = 0; body.size() < bytes; ++i)
    body += "n" + std::to_string(i) + "=first&N" + std::to_string(i) + "=second&";
  return body;
}

TEST_F(GatewayTest, RepliesPastTheCapEndWithMinusTwo) {
  struct {
    const char* what;
    std::function<void()> script;
  } const cases[] = {
      {"endless", [this] { svc.endless("receive.aspx"); }},
      {"huge, distinct names",
       [this] { svc.reply("receive.aspx", FakeReply::raw(distinctNames(HttpClient::MaxReplyBytes + 1))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.script();
    const StringList reply = exchange("receive.aspx", {"account=u"}, {"errcode=0", "codetext=old"});
    EXPECT_EQ(reply.value("errcode"), "-2");
    EXPECT_EQ(reply.value("codetext"), HttpClient::ReplyTooLargeMessage);
    EXPECT_EQ(reply.count(), 2u);
  }
}

TEST_F(GatewayTest, ALargeReplyOfDistinctNamesDecodesWholeAndTheFirstOfANameWins) {
  const std::string body = distinctNames(3 << 20);
  svc.reply("receive.aspx", FakeReply::raw(body));
  const StringList reply = exchange("receive.aspx", {"account=u"}, {"errcode=0", "N0=kept from before"});
  const auto pairs = static_cast<std::size_t>(std::count(body.begin(), body.end(), '&')) / 2;
  EXPECT_EQ(reply.count(), pairs + 1);
  EXPECT_EQ(reply[1], "N0=second");  // an earlier line of the name is replaced in place
  EXPECT_EQ(reply.value("n1"), "second");
  EXPECT_EQ(reply.value("N" + std::to_string(pairs - 1)), "second");
}

TEST(ReplyAssigner, MatchesSetValueLineForLine) {
  const StringList start{"a=1", "B=2", "a=3", "noequals", "=empty", "c=4"};
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"A", ""}, {"a", "5"}, {"a", ""}, {"a", "6"}, {"", "x"}, {"b", "7"}, {"d", ""}, {"D", "8"}, {"c", ""}};
  StringList expected = start;
  for (const auto& [name, value] : steps) expected.setValue(name, value);
  StringList got = start;
  {
    StringList::Assigner assign(got);
    for (const auto& [name, value] : steps) assign.setValue(name, value);
  }
  EXPECT_EQ(got, expected);
}

TEST_F(GatewayTest, ACancelledExchangeEndsAtOnceWithMinusTwo) {
  svc.stall("default.aspx");
  std::atomic<bool> cancel{false};
  StringList reply;
  std::thread request([&] {
    const HttpClient::CancelScope scope(cancel);
    TSmsSend::Request(svc.url("default.aspx"), {"account=u"}, reply, settings);
  });
  ASSERT_TRUE(svc.waitForRequests("default.aspx", 1, std::chrono::seconds(5)));
  cancel = true;
  request.join();  // a stalled reply would hold it until the fake stops
  EXPECT_EQ(reply.value("errcode"), "-2");
  EXPECT_EQ(reply.value("codetext"), HttpClient::CancelledMessage);
  svc.release();
}

TEST_F(GatewayTest, RequestsThatCannotBeBuiltSendNothing) {
  settings = {"IsProxy=是", "ProxyAddress=127.0.0.1", "ProxyPort=abc"};
  StringList reply = exchange("default.aspx", {"account=u"});
  EXPECT_EQ(reply.value("errcode"), "-1");
  EXPECT_EQ(reply.value("codetext"), "'abc' is not a valid integer value");

  settings.clear();
  reply = exchange("smssend.aspx", {"content=smile 😀"});
  EXPECT_EQ(reply.value("errcode"), "-1");
  EXPECT_THAT(reply.value("codetext"), HasSubstr("😀"));
  EXPECT_TRUE(svc.allRequests().empty());
}

TEST_F(GatewayTest, CookiesLastUntilAnExchangeFails) {
  FakeReply withCookie = FakeReply::raw("errcode=0");
  withCookie.headers = {{"Set-Cookie", "sid=42; Path=/"}};
  svc.queue("default.aspx", withCookie);
  exchange("default.aspx", {"account=u"});
  exchange("balance.aspx", {"account=u"});
  EXPECT_EQ(svc.requests("balance.aspx").at(0).header("Cookie"), "sid=42");

  StringList ignored;
  TSmsSend::Request(FakeService::refusedAddress() + "balance.aspx", {"account=u"}, ignored, settings);
  exchange("balance.aspx", {"account=u"});
  EXPECT_EQ(svc.requests("balance.aspx").at(1).header("Cookie"), "");
}

TEST_F(GatewayTest, ExchangesFromTwoThreadsDoNotWaitForEachOther) {
  svc.stall("smssend.aspx");
  std::thread sender([&] { exchange("smssend.aspx", {"phone=1"}); });
  ASSERT_TRUE(svc.waitForRequests("smssend.aspx", 1, std::chrono::seconds(10)));
  EXPECT_EQ(exchange("smsreceive.aspx", {"account=u"}).value("errcode"), "0");
  svc.release();
  sender.join();
}

class ProxyTest : public GatewayTest {
 protected:
  void SetUp() override {
    GatewayTest::SetUp();
    proxy.start();
    settings = {"IsProxy=是", "ProxyAddress=127.0.0.1", "ProxyPort=" + std::to_string(proxy.port()),
                "ProxyName=agent", "ProxyPass=p@ss word"};
  }
  FakeProxy proxy;
};

TEST_F(ProxyTest, CarriesBasicCredentialsToTheProxyOnly) {
  proxy.requireAuth("agent", "p@ss word");
  const StringList reply = exchange("balance.aspx", {"account=u", "password=x y"});
  EXPECT_EQ(reply.value("errcode"), "0");
  const auto seen = proxy.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().header("Proxy-Authorization"), "Basic YWdlbnQ6cEBzcyB3b3Jk");
  EXPECT_EQ(seen.back().target, svc.url("balance.aspx"));
  const auto arrived = svc.requests("balance.aspx");
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].rawBody, "account=u&password=x+y");
  EXPECT_EQ(arrived[0].header("Proxy-Authorization"), "");
}

TEST_F(ProxyTest, WithoutANameNoCredentialsAreSent) {
  settings.setValue("ProxyName", "");
  EXPECT_EQ(exchange("balance.aspx", {"account=u"}).value("errcode"), "0");
  EXPECT_EQ(proxy.requests().at(0).header("Proxy-Authorization"), "");
}

TEST_F(ProxyTest, SettingsStayOnTheClientUntilAnExchangeFails) {
  exchange("balance.aspx", {"account=u"});
  settings = {"IsProxy=否"};
  exchange("balance.aspx", {"account=u"});
  EXPECT_EQ(proxy.requests().size(), 2u);

  svc.reply("balance.aspx", FakeReply::withStatus(500));
  EXPECT_EQ(exchange("balance.aspx", {"account=u"}).value("errcode"), "-2");
  svc.reply("balance.aspx", FakeReply::raw("errcode=0"));
  EXPECT_EQ(exchange("balance.aspx", {"account=u"}).value("errcode"), "0");
  EXPECT_EQ(proxy.requests().size(), 3u);
  EXPECT_EQ(svc.requestCount("balance.aspx"), 4u);
}

TEST_F(ProxyTest, RedirectsAreFollowedButTheBodyNeverLeavesTheServer) {
  FakeService other;
  other.start();
  const auto redirect = [](int status, std::string to) {
    FakeReply r = FakeReply::withStatus(status);
    r.headers = {{"Location", std::move(to)}};
    return r;
  };
  // Same server, method kept: the body follows.
  svc.queue("balance.aspx", redirect(307, svc.url("moved.aspx")));
  EXPECT_EQ(exchange("balance.aspx", {"password=secret"}).value("errcode"), "0");
  ASSERT_EQ(svc.requestCount("moved.aspx"), 1u);
  EXPECT_EQ(svc.requests("moved.aspx")[0].rawBody, "password=secret");

  // Another server, method kept: refused.
  svc.queue("balance.aspx", redirect(307, other.url("moved.aspx")));
  EXPECT_EQ(exchange("balance.aspx", {"password=secret"}).value("errcode"), "-2");

  // Another server, method changed: it gets a plain GET.
  settings.setValue("IsProxy", "是");
  svc.queue("balance.aspx", redirect(302, other.url("moved.aspx")));
  EXPECT_EQ(exchange("balance.aspx", {"password=secret"}).value("errcode"), "0");
  const auto elsewhere = other.requests("moved.aspx");
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].method, "GET");
  EXPECT_EQ(elsewhere[0].rawBody, "");
}

}  // namespace
}  // namespace velqa::test
