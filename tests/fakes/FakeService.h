#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/StringList.h"

namespace velqa::test {

// One part of a multipart/form-data body, as it came.
struct MultipartPart {
  std::string name;
  std::string fileName;  // as sent (code page 936 bytes); empty for a plain field
  std::string contentType;
  std::string content;  // the bytes as sent
};

class FakeAccount;

// One request as the fake saw it.
struct RecordedRequest {
  std::string page;     // the last path segment, e.g. "smssend.aspx"
  std::string method;   // "POST"
  std::string target;   // the request target as sent (absolute when it came through a proxy)
  std::string rawBody;  // the body bytes as received
  std::vector<std::pair<std::string, std::string>> headers;
  StringList fields;                 // the body decoded (both escape passes, code page 936 -> UTF-8)
  bool malformedBody = false;        // some escape of the body did not decode
  std::vector<MultipartPart> parts;  // a multipart body's parts in wire order

  // First header of that name (ignoring case), empty when absent.
  std::string header(const std::string& name) const;
};

// What a page answers.
struct FakeReply {
  enum class Kind {
    Answer,         // status + body
    Stall,          // answer only after stallFor, or once release()/stop() is called
    CloseMidReply,  // announce the body's length, send part of it, then close
    Endless,        // a chunked 200 reply that repeats body until the client leaves or stop()
    Hold,           // announce `announced` bytes of body, send body, then hold the connection until
                    // the client leaves or stop()
    Trickle         // a chunked 200 reply of body's bytes, one every `every`, until the client leaves
                    // or stop()
  };
  Kind kind = Kind::Answer;
  int status = 200;
  std::string body;  // bytes on the wire (code page 936)
  std::string contentType = "text/html";
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers (Set-Cookie, Location...)
  std::chrono::milliseconds stallFor{0};                     // 0 with Kind::Stall: until release()/stop()
  std::uint64_t announced = 0;                               // Kind::Hold: the Content-Length sent
  std::chrono::milliseconds every{100};                      // Kind::Trickle: the time between bytes
  // With Kind::Answer: a large body served from shared bytes, without a copy
  // and in large pieces (body is then not used).
  std::shared_ptr<const std::string> file;

  // A 200 reply whose pairs (UTF-8 name=value lines) are encoded as the
  // service encodes them: values in code page 936, escaped, joined with "&".
  static FakeReply pairs(const StringList& lines);
  static FakeReply raw(std::string bytes, int status = 200);
  static FakeReply withStatus(int status);  // empty body
};

// A stand-in for the SMS gateway's pages on 127.0.0.1 with an ephemeral port.
// Every request is recorded; every page answers with its scripted reply or, when
// none is set, "errcode=0&codetext=ok". Requests whose target is absolute
// (sent to it as an HTTP proxy) are answered the same way, by page name.
//
// It also stands in for the file host of the online backups, unless a test
// scripts those pages itself: "upfile.asp" keeps the uploaded file when the
// form's "account" and "password" match an account given to fileHostAccount()
// and the file is named after that account (account + "data.txt"), answering
// "文件上传成功"; "UserFile/<name>" answers a GET with a kept file to the
// account it belongs to, named by basic authentication (401 without a valid
// login, 403 for another account's file, 404 when there is none).
//
//   velqa::test::FakeService svc;
//   svc.start();
//   client.setServiceAddress(svc.baseAddress());  // "http://127.0.0.1:PORT/"
//   svc.reply("default.aspx", {"errcode=0", "codetext=登陆成功", "count=0"});
//   ...
//   svc.requests("default.aspx")[0].fields.value("account");
class FakeService {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  FakeService();
  ~FakeService();  // stops
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  void start();  // binds 127.0.0.1:0 and serves on a background thread
  void stop();   // releases stalled replies, closes the port
  int port() const;
  std::string baseAddress() const;  // "http://127.0.0.1:PORT/"
  std::string url(const std::string& page) const;

  // Scripts a page: a fixed reply, a queue of replies used once each (then the
  // fixed one), or a callback. Page names compare ignoring letter case.
  void reply(const std::string& page, const StringList& utf8Pairs);
  void reply(const std::string& page, FakeReply reply);
  void queue(const std::string& page, FakeReply reply);
  void handle(const std::string& page, Handler handler);
  void stall(const std::string& page, std::chrono::milliseconds duration = std::chrono::milliseconds{0});
  void closeMidReply(const std::string& page);
  // The page answers with a reply that never ends (name=value pairs, forever).
  void endless(const std::string& page);
  // The page answers a byte at a time, one every `every`, for ever.
  void trickle(const std::string& page, std::chrono::milliseconds every = std::chrono::milliseconds(100));
  void release();  // lets every stalled reply go

  std::vector<RecordedRequest> requests(const std::string& page) const;
  std::vector<RecordedRequest> allRequests() const;
  std::size_t requestCount(const std::string& page) const;
  // Blocks until the page has seen count requests or the timeout passes.
  bool waitForRequests(const std::string& page, std::size_t count, std::chrono::milliseconds timeout) const;
  void clearRequests();
  // Keep no record (the benchmarks post many requests).
  void setRecording(bool on);

  // The file host: a login it accepts, and its kept files by path ("UserFile/<name>", UTF-8).
  void fileHostAccount(const std::string& account, const std::string& password);
  void hostFile(const std::string& path, std::string bytes);
  std::optional<std::string> hostedFile(const std::string& path) const;
  // Puts an account behind "balance.aspx", "chgpwd.aspx" and
  // "smsreceive.aspx" (see FakeAccount), replacing any given before; a page
  // the test scripts answers as scripted all the same.
  FakeAccount& account(const std::string& name, const std::string& password);

  // An address on 127.0.0.1 where nothing listens (connections are refused).
  static std::string refusedAddress();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The decoding the service applies to a form body: each pair split at its
// first "=", both escape passes undone, code page 936 -> UTF-8. Sets *malformed
// when an escape does not decode (that value keeps its undecodable part raw).
StringList decodeFormBody(const std::string& body, bool* malformed = nullptr);

}  // namespace velqa::test
