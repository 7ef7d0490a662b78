/*
 * Tests the process-wide shared state: the settings list, picked numbers, service address,
 * connection string and the shared TMyADO. The fixture installs a scripted prompt and resets the
 * shared state before and after each test, so no test sees another's writes. TempHome supplies the
 * application path that the defaults are built from.
 */
#include "data/PublicOperate.h"

#include <gtest/gtest.h>

#include <thread>

#include "data/LoginSettings.h"
#include "platform/ScriptedPrompt.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

class PublicOperateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt);
    ResetSharedState();
  }
  void TearDown() override {
    ResetSharedState();
    setPromptService(nullptr);
  }
  test::TempHome home;
  std::shared_ptr<ScriptedPrompt> prompt;
};

TEST_F(PublicOperateTest, StartValues) {
  // After a reset the settings hold only this one default entry.
  EXPECT_EQ(GSettings(), (StringList{"短信长度=60"}));
  EXPECT_EQ(GAppPath(), home.path());
  EXPECT_EQ(GConnectionString(), home.path() + "DataBase/smsdata.mdb");
  // nullopt means no numbers are waiting to be taken, which is distinct from an empty list.
  EXPECT_EQ(TakeGPickedNumbers(), std::nullopt);
  // One built-in address: the one the login window offers first.
  EXPECT_EQ(GServiceAddress(), kDefaultServiceAddress);
}

// Before a login the shared object stays unopened: nothing writes into the
// template that every new account is copied from.
TEST_F(PublicOperateTest, TheTemplateIsNeverOpened) {
  TMyADO& db = GMyADO();
  EXPECT_FALSE(db.IsOpen());
  // A closed object reports failure from ExecSQL, while QueryRow throws DatabaseError instead.
  EXPECT_FALSE(db.ExecSQL("insert into send(sendphone) values('1')"));
  StringList row;
  EXPECT_THROW(db.QueryRow("select * from send", row), DatabaseError);
  // The path with "./" names the same template file, and pointing at it still leaves the object
  // closed.
  PointGMyADOAt(home.path() + "DataBase/./smsdata.mdb");
  EXPECT_FALSE(GMyADO().IsOpen());
}

TEST_F(PublicOperateTest, LoginRepointsTheSharedObject) {
  const std::string a = home.newAccount("alice");
  const std::string b = home.newAccount("bob");
  TMyADO* first = &GMyADO();
  PointGMyADOAt(a);
  ASSERT_TRUE(GMyADO().ExecSQL("insert into send(sendphone) values('a')"));
  PointGMyADOAt(b);
  // Repointing keeps the same object, so a reference taken earlier reaches the new file.
  EXPECT_EQ(&GMyADO(), first);
  EXPECT_EQ(GConnectionString(), b);
  ASSERT_TRUE(GMyADO().ExecSQL("insert into send(sendphone) values('b')"));
  StringList phones;
  GMyADO().QueryColumn("select sendphone from send", phones);
  // Only "b" appears here; the row written before the repoint is checked in a's own file on the
  // next line.
  EXPECT_EQ(phones, (StringList{"b"}));
  EXPECT_EQ(TMyADO(a).QueryValue("select group_concat(sendphone) from send"), "a");
}

TEST_F(PublicOperateTest, SettingsAndPickedNumbersAreHandedOutByValue) {
  SetGSetting("LoginName", "tester");
  StringList copy = GSettings();
  // GSettings hands out a copy, so changing it leaves the shared value untouched.
  copy.setValue("LoginName", "changed");
  EXPECT_EQ(GSetting("LoginName"), "tester");
  // Setting an empty value removes the entry, which is why the list returns to the single default.
  SetGSetting("LoginName", "");
  EXPECT_EQ(GSettings(), (StringList{"短信长度=60"}));

  SetGPickedNumbers(StringList{"13800000001", "13800000002"});
  EXPECT_EQ(TakeGPickedNumbers(), (StringList{"13800000001", "13800000002"}));
  // Taking the numbers empties the slot, so a second take yields nullopt.
  EXPECT_EQ(TakeGPickedNumbers(), std::nullopt);
}

TEST_F(PublicOperateTest, WorkersReadWhileTheWindowThreadWrites) {
  std::thread reader([] {
    for (int i = 0; i < 2000; ++i) {
      const std::string length = GSetting("短信长度");
      // The reader must only ever see one of the two values the writer stores, never a partial
      // one.
      ASSERT_TRUE(length == "60" || length == "67") << length;
      ASSERT_FALSE(GServiceAddress().empty());
    }
  });
  for (int i = 0; i < 2000; ++i) {
    SetGSetting("短信长度", i % 2 ? "60" : "67");
    SetGServiceAddress(i % 2 ? "http://127.0.0.1/a/" : "http://127.0.0.1/b/");
  }
  reader.join();
}

}  // namespace
}  // namespace velqa
