#include "gateway/HttpFileTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "GatewayFixture.h"
#include "platform/Cp936.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;
using Status = HttpFileTransfer::Result::Status;
using test::FakeReply;

class Cancelling final : public TaskProgress {
 public:
  void stage(const std::string&) override {}
  void percent(int) override {}
  bool cancelled() const override { return true; }
};

class HttpFileTransferTest : public test::GatewayTest {
 protected:
  test::ScratchDir dir;
};

TEST_F(HttpFileTransferTest, UploadSendsTheFieldsInOrderThenTheFile) {
  const std::string file = dir.write("张三data.txt", std::string("\x00\x01zlib\xff", 7));
  svc.reply("upfile.asp", FakeReply::raw(cp936::fromUtf8("上传成功")));
  const auto reply = HttpFileTransfer::PostMultipart(
      svc.url("upfile.asp"),
      {{"act", "upload"}, {"file1", "filename=\"" + file + "\""}, {"password", "密码 1"}},
      {"file1", "张三data.txt", "text/plain", file}, 1024, TaskProgress::none());
  ASSERT_TRUE(reply.ok()) << reply.reason();
  EXPECT_EQ(cp936::toUtf8(reply.body), "上传成功");

  const auto seen = svc.requests("upfile.asp").at(0);
  ASSERT_EQ(seen.parts.size(), 4u);
  EXPECT_EQ(seen.parts[0].name, "act");
  EXPECT_EQ(seen.parts[0].content, "upload");
  EXPECT_EQ(seen.parts[1].name, "file1");
  EXPECT_EQ(cp936::toUtf8(seen.parts[1].content), "filename=\"" + file + "\"");
  EXPECT_EQ(seen.parts[2].content, cp936::fromUtf8("密码 1"));
  EXPECT_EQ(seen.parts[3].name, "file1");
  EXPECT_EQ(seen.parts[3].fileName, cp936::fromUtf8("张三data.txt"));
  EXPECT_EQ(seen.parts[3].contentType, "text/plain");
  EXPECT_EQ(seen.parts[3].content, test::readFile(file));
}

// A redirect after the post is fetched with a GET that carries neither the
// form (with its password) nor the file, whatever kind of redirect it is.
TEST_F(HttpFileTransferTest, ARedirectCarriesNoFormAlong) {
  const std::string file = dir.write("f", "bytes");
  FakeReply moved = FakeReply::withStatus(307);
  moved.headers.emplace_back("Location", svc.url("done.asp"));
  svc.reply("upfile.asp", moved);
  svc.reply("done.asp", FakeReply::raw("ok"));
  const auto reply =
      HttpFileTransfer::PostMultipart(svc.url("upfile.asp"), {{"password", "secret"}},
                                      {"file1", "f", "text/plain", file}, 1024, TaskProgress::none());
  ASSERT_TRUE(reply.ok()) << reply.reason();
  EXPECT_EQ(reply.body, "ok");
  const auto done = svc.requests("done.asp").at(0);
  EXPECT_EQ(done.method, "GET");
  EXPECT_TRUE(done.rawBody.empty());
  EXPECT_TRUE(done.parts.empty());
}

TEST_F(HttpFileTransferTest, DownloadSendsTheLoginAsBasicAuthenticationOnly) {
  svc.fileHostAccount("alice", "pw:1");
  svc.hostFile("UserFile/alicedata.txt", "the backup");
  const std::string target = dir.write("got", "earlier download");
  const std::string url = svc.url("UserFile/alicedata.txt");

  auto reply = HttpFileTransfer::Download(url, target, HttpFileTransfer::Login{"alice", "wrong"}, 1 << 20,
                                          TaskProgress::none());
  EXPECT_EQ(reply.status, Status::HttpError);
  EXPECT_EQ(reply.httpStatus, 401);
  EXPECT_EQ(test::readFile(target), "earlier download");

  reply = HttpFileTransfer::Download(url, target, HttpFileTransfer::Login{"alice", "pw:1"}, 1 << 20,
                                     TaskProgress::none());
  ASSERT_TRUE(reply.ok()) << reply.reason();
  EXPECT_EQ(test::readFile(target), "the backup");
  for (const auto& seen : svc.requests("alicedata.txt")) {
    EXPECT_EQ(seen.target.find("pw"), std::string::npos);
    EXPECT_EQ(seen.header("Authorization").rfind("Basic ", 0), 0u);
  }

  reply = HttpFileTransfer::Download(svc.url("UserFile/nobody.txt"), dir.file("none"),
                                     HttpFileTransfer::Login{"alice", "pw:1"}, 1 << 20, TaskProgress::none());
  EXPECT_EQ(reply.status, Status::HttpError);
  EXPECT_EQ(reply.reason(), "HTTP 403");
  EXPECT_FALSE(fs::exists(dir.file("none")));
}

TEST_F(HttpFileTransferTest, ReplyLimitsCancellingAndNoServerAreFailures) {
  svc.reply("big.txt", FakeReply::raw(std::string(5000, 'b')));
  auto reply = HttpFileTransfer::Download(svc.url("big.txt"), dir.file("big"), std::nullopt, 4999,
                                          TaskProgress::none());
  EXPECT_EQ(reply.status, Status::Failed);
  EXPECT_NE(reply.error.find("回复超过了允许的大小"), std::string::npos) << reply.error;
  EXPECT_FALSE(fs::exists(dir.file("big")));
  EXPECT_EQ(HttpFileTransfer::Get(svc.url("big.txt"), 4999, TaskProgress::none()).status, Status::Failed);
  EXPECT_EQ(HttpFileTransfer::Get(svc.url("big.txt"), 5000, TaskProgress::none()).body.size(), 5000u);

  Cancelling cancelling;
  EXPECT_EQ(HttpFileTransfer::Get(svc.url("big.txt"), 5000, cancelling).status, Status::Cancelled);

  reply = HttpFileTransfer::Get(test::FakeService::refusedAddress() + "x", 10, TaskProgress::none());
  EXPECT_EQ(reply.status, Status::Failed);
  EXPECT_FALSE(reply.reason().empty());
}

// The declared length comes before the first byte; a reply declaring more
// than the limit ends when its headers are in, without waiting for a body
// that the fake holds back.
TEST_F(HttpFileTransferTest, TheDeclaredLengthComesFirstAndTooLargeEndsAtTheHeaders) {
  std::vector<std::string> seen;
  const HttpFileTransfer::DataHandler onData = [&](const char* data, std::size_t size) {
    seen.push_back("data " + std::to_string(size));
    (void)data;
  };
  const HttpFileTransfer::LengthHandler onLength = [&](std::uint64_t length) {
    seen.push_back("length " + std::to_string(length));
  };
  svc.reply("small.txt", FakeReply::raw(std::string(300, 's')));
  auto reply = HttpFileTransfer::Download(svc.url("small.txt"), onData, std::nullopt, 1 << 20,
                                          TaskProgress::none(), onLength);
  ASSERT_TRUE(reply.ok()) << reply.reason();
  EXPECT_EQ(seen, (std::vector<std::string>{"length 300", "data 300"}));

  seen.clear();
  FakeReply huge = FakeReply::raw(std::string(1000, 'h'));
  huge.kind = FakeReply::Kind::Hold;
  huge.announced = 5ull << 30;
  svc.reply("huge.txt", huge);
  reply = HttpFileTransfer::Download(svc.url("huge.txt"), onData, std::nullopt, 1 << 20, TaskProgress::none(),
                                     onLength);
  EXPECT_EQ(reply.status, Status::Failed);
  EXPECT_EQ(reply.error, "回复超过了允许的大小（1048576 字节）");
  EXPECT_TRUE(seen.empty());
}

TEST_F(HttpFileTransferTest, PathSegmentsAreEscapedInCodePage936) {
  EXPECT_EQ(HttpFileTransfer::EscapePathSegment("alice-1_2.~data.txt"), "alice-1_2.~data.txt");
  EXPECT_EQ(HttpFileTransfer::EscapePathSegment("张 /?#%"), "%D5%C5%20%2F%3F%23%25");
}

}  // namespace
}  // namespace velqa
