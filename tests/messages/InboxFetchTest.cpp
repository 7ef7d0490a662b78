// Fetching incoming SMS by hand: the reply read as the service words it, and
// whole fetches through the inbox window against the fake service's mailbox,
// with the fetch time each account keeps in login.ini.
#include "gateway/InboxPage.h"
#include "messages/InboxFetch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "MessagesFixture.h"
#include "desktop/TProgressForm.h"
#include "fakes/FakeAccount.h"
#include "fakes/FakeService.h"
#include "gateway/FormCodec.h"
#include "messages/TReceiveListForm.h"
#include "platform/IniFile.h"
#include "support/OnModal.h"
#include "support/Processes.h"

namespace velqa::test {
namespace {

// A refused login or a bad count fails, and a count at or below zero means nothing new. A count
// beyond the reply's fields fails yet still reports messages waiting. Of count=2 with only message
// 0 complete, one message is read. MessagesWaiting holds only for errcode 0 with a numeric count
// above zero.
TEST(InboxFetchReply, IsReadAsTheServiceWordsIt) {
  using Kind = InboxPage::Reply::Kind;
  struct Case {
    const char* what;
    StringList reply;
    Kind kind;
    std::string text;
    std::size_t messages = 0;
    bool waiting = false;  // what the poll makes of it
  };
  const Case cases[] = {
      {"refused", {"errcode=1", "codetext=账号或密码错误", "count=3"}, Kind::Failed, "账号或密码错误"},
      {"no messages", {"errcode=0", "codetext=没有新短信", "count=0"}, Kind::Nothing, "没有新短信"},
      {"a count below zero", {"errcode=0", "codetext=无", "count=-2"}, Kind::Nothing, "无"},
      {"a count that is no number",
       {"errcode=0", "codetext=ok", "count=2x"},
       Kind::Failed,
       std::string(InboxPage::BadCountMessage) + "2x"},
      {"no count at all", {"errcode=0", "codetext=ok"}, Kind::Failed, InboxPage::BadCountMessage},
      {"a count beyond what the reply holds",
       {"errcode=0", "count=99999999999"},
       Kind::Failed,
       std::string(InboxPage::CountBeyondReplyMessage) + "99999999999",
       0,
       true},
      {"messages",
       {"errcode=0", "count=2", "phone0=1", "message0=a", "receivetime0=t", "phone1=2"},
       Kind::Messages,
       "",
       1,
       true},
      {"none with a time",
       {"errcode=0", "count=2", "phone0=1", "message0=a", "phone1=2"},
       Kind::Refused,
       InboxPage::RefusedMessage(2),
       0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InboxPage::Reply read = InboxPage::Read(c.reply);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.text, c.text);
    EXPECT_EQ(read.messages.size(), c.messages);
    EXPECT_EQ(InboxPage::MessagesWaiting(c.reply), c.waiting);
  }
  // Keys are read ignoring letter case, the first line of a name winning; a
  // message without its number or time is refused (no row could show it).
  const auto read = InboxPage::Read({"ErrCode=0", "COUNT=2", "Phone0=138", "phone0=139", "MESSAGE0=it's",
                                     "receiveTime0=2026-12-14 09:00:00"});
  ASSERT_EQ(read.messages.size(), 1u);
  EXPECT_EQ(read.kind, Kind::Messages);
  EXPECT_EQ(read.refused, 1u);
  EXPECT_EQ(read.messages[0].phone, "138");
  EXPECT_EQ(read.messages[0].text, "it's");
  EXPECT_EQ(read.messages[0].receivetime, "2026-12-14 09:00:00");
}

// A reply of millions of bytes that claims a message per field: its decoding
// and reading hold a bounded multiple of its bytes, and what it refuses is
// counted.
TEST(InboxFetchReply, AHugeReplyCostsInProportionAndEmptyMessagesAreRefused) {
  // The second case's field i belongs to message i/2. Even i gives its phone, and odd i gives a
  // time, or for every third message its text instead. E.g. i=4,5 give phone2 and message2, so
  // message 2 lacks its time. That makes 100,000 kept with empty text and 50,000 refused.
  struct Case {
    const char* what;
    std::size_t count;
    std::size_t fields;
    std::function<std::string(std::size_t)> field;  // the i-th field of the body
    std::size_t messages;
    std::size_t refused;
  } const cases[] = {
      {"500,000 junk fields", 500'000, 500'000, [](std::size_t i) { return "j" + std::to_string(i) + "=x"; },
       0, 500'000},
      {"every third message lacks its time", 150'000, 300'000,
       [](std::size_t i) {
         const std::string n = std::to_string(i / 2);
         return i % 2 == 0         ? "phone" + n + "=138"
                : (i / 2) % 3 == 2 ? "message" + n + "=m"
                                   : "receivetime" + n + "=2026-12-14";
       },
       100'000, 50'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string body = "errcode=0&codetext=ok&count=" + std::to_string(c.count);
    for (std::size_t i = 0; i < c.fields; ++i) body += "&" + c.field(i);
    InboxPage::Reply read;
    const long long peak = peakHeapGrowth([&] {
      StringList reply;
      formcodec::decodeReply(body, reply);
      read = InboxPage::Read(reply);
    });
    EXPECT_EQ(read.messages.size(), c.messages);
    EXPECT_EQ(read.refused, c.refused);
    // When nothing is kept, the reply counts as Refused and its text gives the number refused.
    EXPECT_EQ(read.kind, c.messages ? InboxPage::Reply::Kind::Messages : InboxPage::Reply::Kind::Refused);
    if (c.messages == 0) {
      EXPECT_EQ(read.text, InboxPage::RefusedMessage(c.refused));
    }
    // Bounded by the reply's own size; -1 where the build does not count.
    EXPECT_LT(peak, 20 * static_cast<long long>(body.size()));
  }
}

class InboxFetchTest : public MessagesFixture {
 protected:
  // The clock is fixed at 10:15:42, so every fetch minute in these tests is 10:15:00 unless a test
  // moves it.
  void SetUp() override {
    MessagesFixture::SetUp();
    service_.start();
    SetGServiceAddress(service_.baseAddress());
    SetGSetting("LoginName", "alice");
    SetGSetting("LoginPass", "pw");
    clock_->set(localTime(2026, 12, 14, 10, 15, 42));
  }
  void TearDown() override {
    // The service stops before the base teardown so no request is still running against it.
    service_.stop();
    MessagesFixture::TearDown();
  }

  // Opened afresh on each call, so each read sees what the window last wrote.
  IniFile ini() const { return IniFile(home_->path() + "login.ini"); }

  // Presses 手动收信 and waits for the fetch's message.
  void fetch(TReceiveListForm& form, int within = 20000) {
    // The count is taken before the click, so only a message shown by this fetch ends the wait.
    // The button must be enabled again by then.
    const std::size_t shown = prompt_->messages().size();
    form.Button2()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt_->messages().size() > shown; }, within));
    EXPECT_TRUE(form.Button2()->isEnabled());
  }
  std::string stored() {
    return column("select phone||'/'||messagecontent||'/'||receivetime from receive order by id");
  }

  FakeService service_;
};

TEST_F(InboxFetchTest, EachFetchStoresWhatIsNewAndMovesOnlyThisAccountsTime) {
  FakeAccount& account = service_.account("alice", "pw");
  account.deliver({"13800000001", "it's me", "2026-12-14 10:10:00"});
  account.deliver({"13800000002", "到了", "2026-12-14 10:15:20"});
  // Bob's entry is there to prove a fetch by alice leaves other accounts' times alone.
  ini().writeString("bob", "InitDate", "2026-01-01 00:00:00");
  TReceiveListForm form(clipboard_);

  fetch(form);
  EXPECT_EQ(prompt_->lastMessage(), InboxFetch::DoneMessage);
  // The first fetch of an installation asks from the very start.
  EXPECT_EQ(service_.requests("smsreceive.aspx").back().fields.value("initdate"), "2000-01-01");
  EXPECT_EQ(stored(), "13800000001/it's me/2026-12-14 10:10:00|13800000002/到了/2026-12-14 10:15:20");
  // The minute the fetch was asked in, for this account alone.
  EXPECT_EQ(ini().readString("alice", "InitDate"), "2026-12-14 10:15:00");
  // The shared Receive section is neither written nor moved.
  EXPECT_EQ(ini().readString("Receive", "InitDate"), "");
  EXPECT_EQ(ini().readString("bob", "InitDate"), "2026-01-01 00:00:00");
  EXPECT_EQ(form.rows().rowCount(), 2);

  // The next fetch asks again from 10:15:00: the message of that minute comes
  // back and is not stored twice; the list shows only this fetch's count.
  account.deliver({"13800000003", "新的", "2026-12-14 10:16:05"});
  clock_->set(localTime(2026, 12, 14, 10, 17, 1));
  fetch(form);
  EXPECT_EQ(service_.requests("smsreceive.aspx").back().fields.value("initdate"), "2026-12-14 10:15:00");
  EXPECT_EQ(stored(),
            "13800000001/it's me/2026-12-14 10:10:00|13800000002/到了/2026-12-14 10:15:20|"
            "13800000003/新的/2026-12-14 10:16:05");
  EXPECT_EQ(ini().readString("alice", "InitDate"), "2026-12-14 10:17:00");
  // The second fetch returns 10:15:20 and 10:16:05, so two rows are listed though the table holds
  // three.
  EXPECT_EQ(form.rows().rowCount(), 2);
}

// Alice has no time of her own, so each request falls back to the Receive section's 12-01. After a
// failure both entries stay as they were. The refused insert is the second message, yet the table
// stays empty, so the stored rows are undone together.
TEST_F(InboxFetchTest, AFetchThatFailsKeepsNoRowAndTheOldTime) {
  ini().writeString("Receive", "InitDate", "2026-12-01 00:00:00");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"the service refuses the login", [this] { service_.account("alice", "other"); },
       std::string(InboxPage::FailedPrefix) + FakeAccount::WrongLogin},
      {"nothing new: the service's own words", [this] { service_.account("alice", "pw"); }, "没有新短信"},
      {"a count that is no number",
       [this] {
         // A queued reply replaces the account's mailbox for the next request to that page.
         service_.queue("smsreceive.aspx", FakeReply::pairs({"errcode=0", "codetext=ok", "count=two"}));
       },
       std::string(InboxPage::FailedPrefix) + InboxPage::BadCountMessage + "two"},
      {"an insert the database refuses",
       [this] {
         FakeAccount& a = service_.account("alice", "pw");
         a.deliver({"13800000001", "好", "2026-12-14 10:00:00"});
         a.deliver({"13800000009", "坏", "2026-12-14 10:01:00"});
         // The trigger stays in place, so this case must remain the last.
         exec(
             "create trigger refuse before insert on receive when new.phone='13800000009' "
             "begin select raise(abort, 'refused'); end");
       },
       std::string(InboxPage::FailedPrefix) + "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    TReceiveListForm form(clipboard_);
    fetch(form);
    EXPECT_EQ(prompt_->lastMessage(), c.message);
    EXPECT_EQ(service_.requests("smsreceive.aspx").back().fields.value("initdate"), "2026-12-01 00:00:00");
    EXPECT_EQ(value("select count(*) from receive"), "0");
    EXPECT_EQ(ini().readString("alice", "InitDate"), "");
    EXPECT_EQ(ini().readString("Receive", "InitDate"), "2026-12-01 00:00:00");
  }
}

// Message 1 has no time and is refused, while message 2 has no text and is kept with empty text.
// The done notice comes first, then the refused count, and the time moves to the fetch minute.
// With no number at all, only the refused notice is shown and the time stays empty.
TEST_F(InboxFetchTest, MessagesWithoutANumberOrATimeAreRefusedAndCounted) {
  struct Case {
    const char* what;
    StringList reply;
    std::string stored;
    std::vector<std::string> messages;
    std::string initDate;
  } const cases[] = {
      {"one of three without a time",
       {"errcode=0", "count=3", "phone0=13800000001", "message0=a", "receivetime0=2026-12-14 10:00:00",
        "phone1=13800000002", "message1=b", "phone2=13800000003", "receivetime2=2026-12-14 10:02:00"},
       "13800000001/a/2026-12-14 10:00:00|13800000003//2026-12-14 10:02:00",
       {InboxFetch::DoneMessage, InboxPage::RefusedMessage(1)},
       "2026-12-14 10:15:00"},
      {"none with a number",
       {"errcode=0", "count=2", "message0=a", "receivetime1=t"},
       "",
       {InboxPage::RefusedMessage(2)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("delete from receive");
    // Cleared so each case starts, as the first fetch did, with no time for alice.
    ini().writeString("alice", "InitDate", "");
    service_.queue("smsreceive.aspx", FakeReply::pairs(c.reply));
    TReceiveListForm form(clipboard_);
    const std::size_t before = prompt_->messages().size();
    fetch(form);
    // The refused notice may follow the done one, so the wait is for all the expected messages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt_->messages().size() >= before + c.messages.size(); }));
    const auto shown = prompt_->messages();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(before), shown.end()), c.messages);
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(ini().readString("alice", "InitDate"), c.initDate);
  }
}

// The operator's 取消, asked for at a set check of the store.
class CancelAtCheck : public TaskProgress {
 public:
  explicit CancelAtCheck(int check) : check_(check) {}
  void stage(const std::string&) override {}
  void percent(int) override {}
  // The first `check` asks answer false and every later one true. With 4, the fifth ask cancels.
  // The counter is mutable because cancelled() is const.
  bool cancelled() const override { return ++asked_ > check_; }

 private:
  int check_;
  mutable int asked_ = 0;
};

TEST_F(InboxFetchTest, AStoreCancelledPartWayKeepsWhatItStoredAndAnOlderDatabaseGetsTheIndex) {
  // An account database from before the index: the first store makes it.
  exec("drop index receive_key");
  exec("insert into receive (phone,messagecontent,receivetime) values ('1','a','t1')");
  // Of the first four, 1/a/t1 is already in the table and is not added, while the reply's two
  // equal 2/b/t1 rows are both stored. That gives done 4 and added 3. The second run adds only 4
  // and 5.
  const std::vector<InboxPage::Message> messages{{"1", "a", "t1"}, {"2", "b", "t1"}, {"2", "b", "t1"},
                                                 {"3", "c", "t2"}, {"4", "d", "t2"}, {"5", "e", "t3"}};
  TMyADO store(GConnectionString());
  CancelAtCheck cancel(4);
  const InboxFetch::Stored cut = InboxFetch::Store(store, messages, cancel);
  EXPECT_EQ(cut.done, 4u);
  EXPECT_EQ(cut.added, 3u);
  EXPECT_EQ(stored(), "1/a/t1|2/b/t1|2/b/t1|3/c/t2");
  EXPECT_EQ(value("select count(*) from sqlite_master where type='index' and name='receive_key'"), "1");
  // The same reply again stores only what the cancelled store left.
  const InboxFetch::Stored rest = InboxFetch::Store(store, messages);
  EXPECT_EQ(rest.done, messages.size());
  EXPECT_EQ(rest.added, 2u);
  EXPECT_EQ(stored(), "1/a/t1|2/b/t1|2/b/t1|3/c/t2|4/d/t2|5/e/t3");
}

TEST(InboxFetchTime, MovesOnlyAsFarAsWhatWasStored) {
  // Fetch start 10:15:42, so the full-store answer is 10:15:00.
  const auto start = localTime(2026, 12, 14, 10, 15, 42);
  const auto at = [](const char* time) { return InboxPage::Message{"138", "m", time}; };
  const std::vector<InboxPage::Message> messages{at("2026-12-14 09:00:10"), at("2026-12-14 09:40:59"),
                                                 at("2026-12-14 09:30:20"), at("2026-12-14 09:50:00")};
  struct Case {
    const char* what;
    std::vector<InboxPage::Message> messages;
    std::size_t done;
    std::string current;
    // nullopt means the stored time must stay as it is.
    std::optional<std::string> next;
  } const cases[] = {
      {"all stored: the minute of the fetch", messages, 4, "2026-12-14 11:00:00", "2026-12-14 10:15:00"},
      {"nothing stored", messages, 0, "2000-01-01", std::nullopt},
      {"the earliest left, not the next in order", messages, 1, "2000-01-01", "2026-12-14 09:30:00"},
      {"the last one left", messages, 3, "2026-12-01 00:00:00", "2026-12-14 09:50:00"},
      {"never back before the current time", messages, 1, "2026-12-14 09:35:00", std::nullopt},
      {"a time left that cannot be read",
       {at("2026-12-14 09:00:00"), at("14/12/2026 09:10")},
       1,
       "2000-01-01",
       std::nullopt},
      {"never past the fetch's own minute",
       {at("2026-12-14 09:00:00"), at("2026-12-14 23:59:00")},
       1,
       "2000-01-01",
       "2026-12-14 10:15:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The earliest unstored time, cut to its minute, becomes the next time. With done 1 that is
    // 09:30:20 → 09:30:00, not 09:40:59. A minute before the current time or an unreadable time
    // gives nullopt, and a later time is capped at the fetch minute. Once all are stored the
    // result is the fetch minute, even when the current time is later.
    EXPECT_EQ(InboxFetch::NextFetchTime(c.messages, c.done, start, c.current), c.next);
  }
}

// A long store behind the progress window offers 取消: what was stored up to
// then stays, the fetch time moves only as far as that, and the operator is
// told how many were kept.
TEST_F(InboxFetchTest, 取消DuringALongStoreKeepsWhatWasStoredAndTheTimeMovesOnlyThatFar) {
  ini().writeString("alice", "InitDate", "2026-12-01 00:00:00");
  constexpr int kMessages = 20000;
  StringList reply{"errcode=0", "codetext=ok", "count=" + std::to_string(kMessages)};
  for (int i = 0; i < kMessages; ++i) {
    const std::string n = std::to_string(i);
    reply.add("phone" + n + "=138" + n);
    reply.add("message" + n + "=m" + n);
    reply.add(std::string("receivetime") + n +
              (i < kMessages / 2 ? "=2026-12-14 09:00:05" : "=2026-12-14 09:30:05"));
  }
  service_.queue("smsreceive.aspx", FakeReply::pairs(reply));
  TReceiveListForm form(clipboard_);
  bool offered = false;
  // Runs when the progress window opens modally. It records whether 取消 is on offer, then waits
  // past 60% so the cut falls in the second half.
  onModal<TProgressForm>(
      [&](TProgressForm& wait) {
        offered = wait.Button1()->isVisible() && wait.Button1()->isEnabled();
        // Past half of the messages, so that some of the second time are kept.
        EXPECT_TRUE(QTest::qWaitFor([&] { return wait.ProgressBar1()->value() >= 60; }, 60000));
        wait.Button1()->click();
      },
      60000);
  fetch(form, 60000);
  EXPECT_TRUE(offered);
  const int kept = std::stoi(value("select count(*) from receive"));
  // Strictly between half and all, so the earliest message left is in the second half and the time
  // becomes 09:30:00.
  ASSERT_GT(kept, kMessages / 2);
  ASSERT_LT(kept, kMessages);
  EXPECT_EQ(prompt_->lastMessage(), InboxFetch::CancelledMessage(static_cast<std::size_t>(kept), kMessages));
  // The first `kept` of the reply.
  EXPECT_EQ(value("select count(*) from receive where cast(substr(phone, 4) as integer) < ?", {kept}),
            std::to_string(kept));
  EXPECT_EQ(ini().readString("alice", "InitDate"), "2026-12-14 09:30:00");

  // The next fetch asks from there and stores only what was left.
  service_.queue("smsreceive.aspx", FakeReply::pairs(reply));
  fetch(form, 60000);
  EXPECT_EQ(prompt_->lastMessage(), InboxFetch::DoneMessage);
  EXPECT_EQ(service_.requests("smsreceive.aspx").back().fields.value("initdate"), "2026-12-14 09:30:00");
  // The same reply again brings the table to exactly 20000, so the first part is not stored twice.
  EXPECT_EQ(value("select count(*) from receive"), std::to_string(kMessages));
  EXPECT_EQ(ini().readString("alice", "InitDate"), "2026-12-14 10:15:00");
}

TEST_F(InboxFetchTest, TheButtonWaitsForTheReplyAndTheWindowKeepsAnswering) {
  service_.account("alice", "pw").deliver({"13800000001", "好", "2026-12-14 10:00:00"});
  // The service holds this page's requests without answering.
  service_.stall("smsreceive.aspx");
  {
    TReceiveListForm form(clipboard_);
    form.Button2()->click();
    ASSERT_TRUE(service_.waitForRequests("smsreceive.aspx", 1, std::chrono::seconds(10)));
    // The button stays disabled while the request waits.
    EXPECT_FALSE(form.Button2()->isEnabled());
    bool answered = false;
    // A zero-delay timer firing proves the event loop still runs during the request.
    QTimer::singleShot(0, &form, [&answered] { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }));
    EXPECT_TRUE(prompt_->messages().empty());
  }
  // Closing the window ends the request (and waits for its thread): nothing
  // it posted is stored or shown.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(prompt_->messages().empty());
  EXPECT_EQ(value("select count(*) from receive"), "0");
}

}  // namespace
}  // namespace velqa::test
