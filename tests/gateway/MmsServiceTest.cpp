// The MMS service call: the envelope it posts, the replies it accepts and
// refuses, the two ways of binding, and the HTTP rules apart from the form
// posts (no cookies, no redirects, the environment's proxy).
#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <optional>

#include "fakes/FakeMms.h"
#include "fakes/FakeProxy.h"
#include "gateway/GatewayFixture.h"
#include "gateway/mmsserves.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A value of nullopt unsets the variable for the test. The old value is saved only when the
  // variable was set, so old_ stays empty for a variable the test creates.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Because old_ is empty when the variable did not exist at construction, a variable that only
  // the test set is removed again rather than left behind with the test's value.
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // The pointer is stored, not copied, so the caller's string must outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

// Every test starts with the fake MMS page served by serveMms's default handler. The tests show
// that handler answers "result=0&msgid=1". A test that calls serveMms again replaces it.
class MmsServiceTest : public GatewayTest {
 protected:
  // The base SetUp runs first because serveMms needs the fake service it prepares.
  void SetUp() override {
    GatewayTest::SetUp();
    serveMms(svc);
  }

  // The first argument, false, binds straight to the given address; the tests that pass true give
  // a "?wsdl" address instead. The account, the two comma-joined numbers, the subject and the
  // empty sendtime are fixed, so each test varies only the password or the buffer.
  std::string submit(const std::string& password = "pw", std::string_view buffer = "buffer") {
    return GetMyWebServericeSoap(false, svc.url(kMmsPage))
        ->SubmitMms("alice", password, "13800000000,13800000001", "5qCH6aKY", "", buffer);
  }
  // The message of the error a call raises.
  std::string failure(const std::string& password = "pw") {
    // Only SoapError is caught, so any other exception still fails the test. When nothing is
    // thrown, the empty string returned also fails any HasSubstr check that has a non-empty part.
    try {
      submit(password);
    } catch (const mmsserves::SoapError& e) {
      return e.what();
    }
    ADD_FAILURE() << "the call did not fail";
    return {};
  }

  // No proxy from the machine running the tests.
  ScopedEnv noProxy_{"http_proxy", std::nullopt};
};

// The password holds every XML-special character. The buffer holds NUL and high bytes. All of them
// must reach the service unchanged, and the envelope must be the only request.
TEST_F(MmsServiceTest, PostsOneEnvelopeWithTheSixParametersInOrder) {
  // The length 27 copies the 26 bytes written plus the literal's terminating NUL. This keeps the
  // embedded NULs that a plain const char* constructor would stop at, and the buffer ends in a
  // NUL.
  const std::string buffer("20261214150000.xml\0\x03\0\0\0\xFF\xFE<", 27);
  EXPECT_EQ(submit("p<&>\"'w", buffer), "result=0&msgid=1");

  const auto calls = mmsCalls(svc);
  ASSERT_EQ(calls.size(), 1u);
  const SubmitMmsCall& c = calls[0];
  EXPECT_TRUE(c.envelope);
  EXPECT_EQ(c.parameters, (std::vector<std::string>{"account", "password", "phone", "mmssubject", "sendtime",
                                                    "TmsBuffer"}));
  EXPECT_EQ(c.account, "alice");
  EXPECT_EQ(c.password, "p<&>\"'w");
  EXPECT_EQ(c.phone, "13800000000,13800000001");
  EXPECT_EQ(c.mmssubject, "5qCH6aKY");
  EXPECT_EQ(c.sendtime, "");
  EXPECT_EQ(c.TmsBuffer, buffer);
  // The SOAPAction header value itself carries double quotes.
  EXPECT_EQ(c.soapAction, "\"http://tempuri.org/SubmitMms\"");
  EXPECT_EQ(c.contentType, "text/xml; charset=\"utf-8\"");
  EXPECT_EQ(c.target, "/mmssend.asmx");
  // The raw body shows the escaping that the parsed fields hide. The characters <, & and > become
  // entities, while the double quote and apostrophe stay literal inside element text.
  const std::string body = svc.requests(kMmsPage)[0].rawBody;
  EXPECT_THAT(body, HasSubstr("<password>p&lt;&amp;&gt;\"'w</password>"));
  EXPECT_THAT(body, testing::StartsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
}

// An empty buffer must still be sent as the sixth, last element, with empty text, rather than be
// dropped.
TEST_F(MmsServiceTest, AnEmptyBufferTravelsAsAnEmptyElement) {
  submit("pw", "");
  const auto calls = mmsCalls(svc);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].TmsBufferText, "");
  EXPECT_EQ(calls[0].parameters.back(), "TmsBuffer");
}

// Exactly one outcome is checked per case. A set text means the call returns that text; nullopt
// means it raises an error whose message contains message.
struct ReplyCase {
  const char* what;
  FakeReply reply;
  std::optional<std::string> text;  // the reply text, or nothing when the call raises
  const char* message = "";         // part of the error's message
};

class MmsReplies : public MmsServiceTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(MmsReplies, GiveTheResultTextOrRaise) {
  const ReplyCase& c = GetParam();
  // The lambda captures the case by reference; that is valid because every call happens inside
  // this test body.
  serveMms(svc, [&](const SubmitMmsCall&) { return c.reply; });
  if (c.text) {
    EXPECT_EQ(submit(), *c.text);
    return;
  }
  EXPECT_THAT(failure(), HasSubstr(c.message));
}

// Wraps a body in a SOAP 1.1 envelope with an "s" prefix and an empty header. It is used for
// replies that soapResult and soapFault do not build.
FakeReply envelope(const std::string& body, int status = 200) {
  return FakeReply::raw(
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/><s:Body>" + body +
          "</s:Body></s:Envelope>",
      status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MmsReplies,
    testing::Values(
        ReplyCase{"accepted", soapResult("result=0&id=7"), "result=0&id=7"},
        ReplyCase{"refused", soapResult("result=3&msg=余额不足 <&>"), "result=3&msg=余额不足 <&>"},
        ReplyCase{"another prefix and a header",
                  envelope("<r:SubmitMmsResponse xmlns:r=\"http://tempuri.org/\"><r:SubmitMmsResult>"
                           "<![CDATA[result=0]]></r:SubmitMmsResult></r:SubmitMmsResponse>"),
                  "result=0"},
        ReplyCase{"an empty result", envelope("<SubmitMmsResponse><SubmitMmsResult/></SubmitMmsResponse>"),
                  ""},
        ReplyCase{"a fault", soapFault("账户不存在"), std::nullopt, "账户不存在"},
        ReplyCase{"a fault with status 200",
                  envelope("<s:Fault><faultcode>s:Client</faultcode>"
                           "<faultstring>bad phone</faultstring></s:Fault>"),
                  std::nullopt, "bad phone（s:Client）"},
        ReplyCase{"a status outside 2xx", FakeReply::withStatus(503), std::nullopt, "503"},
        ReplyCase{"a form reply", FakeReply::raw("errcode=0&codetext=ok"), std::nullopt, "不是SOAP信封"},
        ReplyCase{"an envelope of another namespace",
                  FakeReply::raw("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                                 "<R><T>result=0</T></R></s:Body></s:Envelope>"),
                  std::nullopt, "不是SOAP信封"},
        ReplyCase{"a body without a response", envelope(""), std::nullopt, "没有结果"}),
    [](const testing::TestParamInfo<ReplyCase>& info) {
      // Each character that is not a letter or digit becomes '_'. For example, "a fault with
      // status 200" becomes "a_fault_with_status_200", which is a name gtest accepts.
      std::string name = info.param.what;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The fault echoes the password sent. The error raised must keep the fault's words but drop the
// password.
TEST_F(MmsServiceTest, ThePasswordNeverReachesAnError) {
  serveMms(svc, [](const SubmitMmsCall& call) { return soapFault("wrong password " + call.password); });
  const std::string message = failure("s3cret");
  EXPECT_THAT(message, HasSubstr("wrong password"));
  EXPECT_THAT(message, Not(HasSubstr("s3cret")));
}

TEST_F(MmsServiceTest, BindsThroughTheServiceDescription) {
  // The description served here names real/mmssend.asmx, so the posts must go to the address read
  // from it, not to the one the description was fetched from.
  serveMms(svc, {}, svc.baseAddress() + "real/mmssend.asmx");
  const auto soap = GetMyWebServericeSoap(true, svc.url("mmssend.asmx?wsdl"));
  EXPECT_EQ(soap->SubmitMms("alice", "pw", "1", "", "", "x"), "result=0&msgid=1");
  EXPECT_EQ(soap->SubmitMms("alice", "pw", "2", "", "", "x"), "result=0&msgid=1");
  const auto requests = svc.requests(kMmsPage);
  // The first request is the GET for the description and the next two are posts. Both SubmitMms
  // calls reuse the address read once.
  ASSERT_EQ(requests.size(), 3u);  // the description is read once
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/mmssend.asmx?wsdl");
  EXPECT_EQ(requests[1].target, "/real/mmssend.asmx");
  EXPECT_EQ(requests[2].target, "/real/mmssend.asmx");
}

TEST_F(MmsServiceTest, ADescriptionWithoutThePortIsRefused) {
  svc.handle(kMmsPage, [](const RecordedRequest&) {
    std::string wsdl = mmsDescription("http://127.0.0.1:1/x");
    // The 12 characters replaced are exactly name="Unit2". This renames the port, and the binding
    // must then refuse the description.
    wsdl.replace(wsdl.find("name=\"Unit2\""), 12, "name=\"Other\"");
    return FakeReply::raw(wsdl);
  });
  EXPECT_THROW(
      GetMyWebServericeSoap(true, svc.url("mmssend.asmx?wsdl"))->SubmitMms("a", "p", "1", "", "", ""),
      mmsserves::SoapError);
  // A description with no service address raises; otherwise the address is returned as written.
  EXPECT_THROW(mmsserves::ReadServiceAddress("<definitions/>"), mmsserves::SoapError);
  EXPECT_EQ(mmsserves::ReadServiceAddress(mmsDescription("https://mms.example/mmssend.asmx")),
            "https://mms.example/mmssend.asmx");
}

TEST_F(MmsServiceTest, TheEndpointComesFromTheEnvironmentWhenItHoldsAnAddress) {
  {
    const ScopedEnv unset(mmsserves::EndpointVariable, std::nullopt);
    EXPECT_EQ(mmsserves::Endpoint(), mmsserves::DefaultEndpoint);
    EXPECT_EQ(mmsserves::ServiceDescription(), std::string(mmsserves::DefaultEndpoint) + "?wsdl");
  }
  {
    const ScopedEnv notAnAddress(mmsserves::EndpointVariable, "ftp://host/mmssend.asmx");
    EXPECT_EQ(mmsserves::Endpoint(), mmsserves::DefaultEndpoint);
  }
  const ScopedEnv fake(mmsserves::EndpointVariable, svc.url(kMmsPage));
  EXPECT_EQ(GetMyWebServericeSoap()->SubmitMms("a", "p", "1", "", "", ""), "result=0&msgid=1");
  EXPECT_EQ(GetMyWebServericeSoap(true)->SubmitMms("a", "p", "1", "", "", ""), "result=0&msgid=1");
  const auto requests = svc.requests(kMmsPage);
  ASSERT_EQ(requests.size(), 3u);
  // Request 0 is the direct post. Request 1 is the description fetched from the endpoint with
  // "?wsdl" appended, and request 2 is the post through it.
  EXPECT_EQ(requests[1].target, "/mmssend.asmx?wsdl");
}

// A cookie set by one reply must not appear on the next request. A 302 must end the call with the
// status in its message. The count rising from 2 to 3 covers only the redirecting request itself.
TEST_F(MmsServiceTest, KeepsNoCookieAndFollowsNoRedirect) {
  FakeReply withCookie = soapResult("result=0");
  withCookie.headers = {{"Set-Cookie", "session=abc"}};
  svc.queue(kMmsPage, withCookie);
  submit();
  submit();
  auto requests = svc.requests(kMmsPage);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Cookie"), "");

  FakeReply moved = FakeReply::withStatus(302);
  moved.headers = {{"Location", svc.url("elsewhere/mmssend.asmx")}};
  svc.queue(kMmsPage, moved);
  EXPECT_THAT(failure(), HasSubstr("302"));
  EXPECT_EQ(svc.requestCount(kMmsPage), 3u);
}

TEST_F(MmsServiceTest, TakesTheProxyFromTheEnvironmentNotFromTheSettings) {
  FakeProxy proxy;
  proxy.start();
  const ScopedEnv viaProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  const ScopedEnv noBypass("no_proxy", std::nullopt);
  const ScopedEnv noBypassUpper("NO_PROXY", std::nullopt);
  EXPECT_EQ(submit(), "result=0&msgid=1");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, svc.url(kMmsPage));
  EXPECT_EQ(svc.requestCount(kMmsPage), 1u);
}

// The flag is already true when the call starts, and the page stalls. The error must come from the
// cancel, not from a timeout. The release afterwards frees the stalled handler.
TEST_F(MmsServiceTest, ACancelledCallEndsAtOnce) {
  svc.stall(kMmsPage);
  std::atomic<bool> cancel{true};
  const HttpClient::CancelScope scope(cancel);
  EXPECT_THAT(failure(), HasSubstr(HttpClient::CancelledMessage));
  svc.release();
}

}  // namespace
}  // namespace velqa::test
