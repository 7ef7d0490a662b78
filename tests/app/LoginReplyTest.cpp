// Login replies as large as the service may send, and the keyring's news at
// the moment it matters: the login window keeps answering, and says what it
// could not do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "LoginTestSupport.h"
#include "desktop/QtPromptService.h"
#include "gateway/LoginPage.h"

namespace velqa::test {
namespace {

using LoginReplyTest = LoginFixture;

// The longest time the window went without handling a timer event while
// `until` did not hold yet.
qint64 longestPause(const std::function<bool()>& until) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  beat.start(20);
  EXPECT_TRUE(QTest::qWaitFor(until, 120'000));
  return std::max(longest, clock.elapsed() - last);
}

StringList manyItems(std::size_t count) {
  StringList reply{"errcode=0", "codetext=登陆成功", "count=" + std::to_string(count),
                   "Item1=最大短信长度=65"};
  for (std::size_t i = 2; i <= count; ++i)
    reply.add("Item" + std::to_string(i) + "=k" + std::to_string(i) + "=v");
  return reply;
}

TEST(LoginPageReply, ItemsAreReadInOnePassAndBounded) {
  struct Case {
    const char* what;
    StringList reply;
    std::size_t items;
    std::size_t left;
    std::string first;
  } const cases[] = {
      {"150,000 items", manyItems(150'000), LoginPage::MaxReplyItems, 150'000 - LoginPage::MaxReplyItems,
       "最大短信长度=65"},
      {"a count beyond the lines", {"errcode=0", "count=99999999", "item1=a=1", "ITEM3=c"}, 4, 0, "a=1"},
      {"first of a name wins, no leading zeros",
       {"errcode=0", "count=2", "Item01=x", "Item1=a", "item1=b", "Item+2=y", "Item2=c"},
       2,
       0,
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoginPage::Reply read = LoginPage::Read(c.reply);
    ASSERT_TRUE(read.accepted);
    EXPECT_EQ(read.items.count(), c.items);
    EXPECT_EQ(read.itemsLeft, c.left);
    EXPECT_EQ(read.items[0], c.first);
  }
  const auto read = LoginPage::Read({"errcode=0", "count=3", "Item3=c", "Item2=b"});
  EXPECT_EQ(read.items, (StringList{"", "b", "c"}));
}

TEST_F(LoginReplyTest, AReplyOf150000ItemsLeavesTheWindowAnswering) {
  service_.reply("default.aspx", manyItems(150'000));
  TFormLogin form;
  ui(form).combousername->setEditText("alice");
  ui(form).editpass->setText("pw");
  QTimer::singleShot(0, ui(form).Button1, &QPushButton::click);
  const qint64 pause = longestPause([&] { return form.result() == QDialog::Accepted; });
  EXPECT_LT(pause, 1000);
  EXPECT_EQ(GSetting("短信长度"), "65");
  EXPECT_EQ(prompt_->lastMessage(), LoginPage::ItemsLeftMessage(150'000 - LoginPage::MaxReplyItems));
}

TEST_F(LoginReplyTest, AServiceTextOfAMillionCharactersLeavesTheWindowAnswering) {
  service_.reply("default.aspx", StringList{"errcode=1", "codetext=" + std::string(1'000'000, 'x')});
  // The real boxes, answered as the operator would.
  setPromptService(std::make_shared<QtPromptService>());
  bool boxSeen = false;
  bool boxOnScreen = false;
  std::size_t boxBytes = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    boxSeen = true;
    boxBytes = box->text().toStdString().size() + box->detailedText().toStdString().size();
    boxOnScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
    box->button(QMessageBox::Ok)->click();
  });
  watch.start(20);
  TFormLogin form;
  ui(form).combousername->setEditText("alice");
  ui(form).editpass->setText("pw");
  QTimer::singleShot(0, ui(form).Button1, &QPushButton::click);
  const qint64 pause = longestPause([&] { return boxSeen && ui(form).Button1->isEnabled(); });
  EXPECT_LT(pause, 1000);
  EXPECT_TRUE(boxOnScreen);
  EXPECT_LT(boxBytes, 2u * 4096 + 12);
  EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_F(LoginReplyTest, AMissingKeyringIsToldOnceWhenAPasswordIsToBeKeptOrCleared) {
  // bob's remembered password cannot be read: opening the window and
  // choosing him keeps nothing, so nothing is told.
  ini().writeString("账号列表", "users", "bob");
  ini().writeString("bob", "IsAutoLogin", "是");
  keyring_->setAvailable(false);
  accept();
  for (const bool ticked : {false, true}) {
    SCOPED_TRACE(ticked ? "记住我 ticked" : "记住我 not ticked");
    prompt_->clear();
    TFormLogin form;
    EXPECT_TRUE(ui(form).FlatCkauto->isChecked());
    ui(form).combousername->setEditText("alice");
    ui(form).combousername->setEditText("bob");
    EXPECT_TRUE(prompt_->messages().empty()) << prompt_->lastMessage();
    // A proxy password and then alice's cannot be kept: told once, at the
    // first of them; an unticked login keeps none and tells nothing.
    ui(form).editproxypass->setText("pp");
    if (ticked) ui(form).Button4->click();
    typeAndLogin(form, "alice", "secret", ticked);
    ASSERT_EQ(form.result(), QDialog::Accepted);
    const auto shown = prompt_->messages();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kKeyringUnavailableMessage), ticked ? 1 : 0);
    if (ticked) {
      EXPECT_EQ(shown.front(), kKeyringUnavailableMessage);
    }
    ini().writeString("账号列表", "users", "bob");
  }
  // 清除历史 with remembered passwords says it could not forget them; with
  // none remembered it says nothing.
  for (const bool remembered : {true, false}) {
    SCOPED_TRACE(remembered ? "remembered" : "none remembered");
    ini().writeString("账号列表", "users", "alice,bob");
    ini().writeString("alice", "IsAutoLogin", remembered ? "是" : "否");
    ini().writeString("bob", "IsAutoLogin", "否");
    TFormLogin form;
    const std::size_t before = prompt_->messages().size();
    ui(form).Button3->click();
    const auto shown = prompt_->messages();
    EXPECT_EQ(shown.size(), before + (remembered ? 1 : 0));
    if (remembered) {
      EXPECT_EQ(shown.back(), kKeyringClearFailedMessage);
    }
  }
}

}  // namespace
}  // namespace velqa::test
