// Sends that another process takes part in: a copy of the program killed in
// the middle of a send, one whose disk fills up, and a second copy logging in
// and out on the same account while the first sends.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "sending/SendReport.h"
#include "support/ChildProcess.h"
#include "support/SendRows.h"
#include "support/SqliteShell.h"

namespace velqa::test {
namespace {

using namespace std::chrono_literals;

constexpr int kNumbers = 10000;  // a hundred requests

class SendSecondProcessTest : public MainWindowFixture {
 protected:
  static std::string number(int i) { return std::to_string(13900000000LL + i); }

  // velqa_second_copy with these arguments, on this test's program directory.
  static ChildProcess secondCopy(std::vector<std::string> args) {
    args.insert(args.begin(), VELQA_SECOND_COPY);
    return ChildProcess(std::move(args));
  }

  // The messages a second copy showed, in order (its output holds its
  // errors too, such as the platform's warnings).
  static std::vector<std::string> messages(const std::string& output) {
    std::vector<std::string> out;
    const std::string begin = "<<message>>\n", end = "\n<<end>>\n";
    for (std::size_t at = output.find(begin); at != std::string::npos; at = output.find(begin, at)) {
      at += begin.size();
      const std::size_t stop = output.find(end, at);
      if (stop == std::string::npos) break;
      out.push_back(output.substr(at, stop - at));
      at = stop + end.size();
    }
    return out;
  }

  // A second copy that ends when the test does, however the test ends.
  struct Ending {
    ChildProcess& child;
    ~Ending() {
      child.kill(SIGKILL);
      child.wait();
    }
  };

  // The rows of the send are the first numbers of the list, in order; their count.
  std::size_t sentRows() const {
    const StringList rows = sendRows(databasePath("alice"));
    for (std::size_t i = 0; i < rows.count(); ++i)
      EXPECT_EQ(rows[i].substr(0, 11), number(static_cast<int>(i))) << i;
    return rows.count();
  }
};

// However a send ends, every number that went out has its row, but for the
// rows of the request that was out when the program died: so it is while the
// rows go in freely, and while another process holds the database locked.
TEST_F(SendSecondProcessTest, AProgramKilledMidSendLeavesARowForEveryNumberButAtMostOneRequests) {
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "locked by another process" : "unlocked");
    std::filesystem::remove(databasePath("alice"));
    std::filesystem::remove(databasePath("alice") + "-wal");
    std::filesystem::remove(databasePath("alice") + "-shm");
    service_.clearRequests();
    accept();
    // The first request waits until the test lets it go.
    FakeReply first = FakeReply::pairs({"errcode=0", "codetext=ok"});
    first.kind = FakeReply::Kind::Stall;
    service_.queue("smssend.aspx", first);
    ChildProcess child = secondCopy({"send", "alice", std::to_string(kNumbers)});
    const Ending ending{child};
    ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 1, 60s));
    std::unique_ptr<SqliteShell> other;
    if (locked) {
      other = std::make_unique<SqliteShell>(databasePath("alice"));
      ASSERT_EQ(other->run("begin exclusive; insert into receive(phone) values('holder');"), "");
    }
    service_.release();
    if (locked) {
      // The first request's rows wait for the lock, and the send with them.
      EXPECT_FALSE(service_.waitForRequests("smssend.aspx", 2, 2s));
    } else {
      ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 20, 60s));
    }
    child.kill(SIGKILL);
    child.wait();
    if (other) {
      EXPECT_EQ(other->run("commit;"), "");
    }
    other.reset();

    const std::size_t requests = service_.requestCount("smssend.aspx");
    const std::size_t rows = sentRows();
    EXPECT_LT(requests, static_cast<std::size_t>(kNumbers / 100)) << "the send ended before it was killed";
    EXPECT_GE(rows, (requests - 1) * 100) << requests << " requests";
    EXPECT_LE(rows, requests * 100) << requests << " requests";
  }
}

// A copy killed while a request is out leaves that request marked: the next
// login tells, once, which numbers went out without a reply recorded. A login
// while the send still runs in the other copy tells nothing.
TEST_F(SendSecondProcessTest, TheNextLoginAfterACrashTellsWhichNumbersWentOutWithoutAReply) {
  accept();
  for (int i = 0; i < 2; ++i) service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=ok"}));
  FakeReply held = FakeReply::pairs({"errcode=0", "codetext=ok"});
  held.kind = FakeReply::Kind::Stall;
  service_.queue("smssend.aspx", held);
  ChildProcess child = secondCopy({"send", "alice", "250"});
  const Ending ending{child};
  ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 3, 60s));
  const auto told = [this] {
    std::vector<std::string> out;
    for (const std::string& m : prompt_->messages())
      if (m.find("意外中断") != std::string::npos) out.push_back(m);
    return out;
  };
  openAs("alice").reset();
  EXPECT_TRUE(told().empty());  // the other copy is still waiting for its reply

  child.kill(SIGKILL);
  child.wait();
  service_.release();  // billed, and nobody records it
  EXPECT_EQ(sentRows(), 200u);
  openAs("alice").reset();
  const auto shown = told();
  ASSERT_EQ(shown.size(), 1u);
  std::string numbers = number(200);
  for (int i = 201; i < 250; ++i) numbers += "," + number(i);
  EXPECT_THAT(shown[0], testing::StartsWith("上次发送短信（开始于 "));
  EXPECT_THAT(shown[0], testing::HasSubstr("）时程序意外中断：第 201-250 个号码（共 50 个）已发出，"
                                           "没有记录服务器的回复，发件箱中没有它们的发送记录，"
                                           "这些号码可能已收到短信：\n" +
                                           numbers));
  prompt_->clear();
  openAs("alice").reset();
  EXPECT_TRUE(told().empty());  // told once
}

// The disk fills up in the middle of a send: the send stops before its next
// request, and the report says which numbers went out without a record and
// which were not sent; that report is the only one.
TEST_F(SendSecondProcessTest, AFullDiskStopsTheSendBeforeItsNextRequestWithTheReport) {
  accept();
  ChildProcess child = secondCopy({"send", "alice", std::to_string(kNumbers), std::to_string(256 * 1024)});
  const Ending ending{child};
  const std::string output = child.readUntil("<<done>>\n");
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << output;
  const auto shown = messages(output);
  ASSERT_EQ(shown.size(), 2u) << output;
  EXPECT_EQ(shown[0], "确定要发送短信？");
  const std::regex report(std::string(SendReport::SendStoppedHeading) +
                          "\n第 ([0-9]+)-([0-9]+) 个号码已发出，发送记录没有写入发件箱（.+）"
                          "\n第 ([0-9]+)-10000 个号码没有发送");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(shown[1], m, report)) << shown[1];
  const std::size_t first = std::stoul(m[1]), last = std::stoul(m[2]);
  EXPECT_EQ(std::stoul(m[3]), last + 1);
  EXPECT_EQ(last - first + 1, 100u);
  EXPECT_EQ(service_.requestCount("smssend.aspx"), last / 100);
  EXPECT_EQ(sentRows(), first - 1);
  // The send told those numbers itself: the next login does not tell them
  // again as a crash.
  openAs("alice").reset();
  for (const std::string& m : prompt_->messages()) EXPECT_EQ(m.find("意外中断"), std::string::npos) << m;
}

// A second copy of the program logs in and out on the same account while the
// first sends: every row of the send is there for any other process to see.
TEST_F(SendSecondProcessTest, ASecondCopyLoggingInAndOutWhileTheFirstSendsLosesNothing) {
  auto window = openAs("alice");
  std::string pasted;
  for (int i = 0; i < kNumbers; ++i) pasted += number(i) + ",";
  clipboard_->setText(pasted);
  trigger(*window, "N26");
  memo(*window)->setPlainText("通知");
  // Half the send goes out, then it waits while the second copy comes and goes.
  for (int i = 0; i < 49; ++i) service_.queue("smssend.aspx", FakeReply::pairs({"errcode=0", "codetext=ok"}));
  FakeReply held = FakeReply::pairs({"errcode=0", "codetext=ok"});
  held.kind = FakeReply::Kind::Stall;
  service_.queue("smssend.aspx", held);

  ChildProcess second = secondCopy({"relogin", "alice", "3"});
  prompt_->nextAnswer(PromptService::Answer::Yes);
  auto* button = child<QPushButton>(*window, "btSend");
  button->click();
  ASSERT_TRUE(service_.waitForRequests("smssend.aspx", 50, 60s));
  const int status = second.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  service_.release();
  ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 60000));
  EXPECT_EQ(prompt_->lastMessage(), "发送完成!");

  SqliteShell other(databasePath("alice"));
  EXPECT_EQ(other.run("select count(*) from send;"), std::to_string(kNumbers));
  window.reset();
  EXPECT_EQ(other.run("select count(*) from send;"), std::to_string(kNumbers));
}

}  // namespace
}  // namespace velqa::test
