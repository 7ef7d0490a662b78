// The account pages' fields and the reading of their replies, without a window.
#include <gtest/gtest.h>

#include "gateway/BalancePage.h"
#include "gateway/InboxPage.h"
#include "gateway/LoginPage.h"
#include "gateway/PasswordPage.h"

namespace velqa {
namespace {

TEST(ServicePages, FieldsGoInTheOrderEachPageExpects) {
  const StringList settings{"LoginName=alice", "LoginPass=p&w=1"};
  EXPECT_EQ(LoginPage::Fields("alice", "p&w=1"), (StringList{"account=alice", "password=p&w=1"}));
  EXPECT_EQ(BalancePage::Fields(settings), (StringList{"account=alice", "password=p&w=1"}));
  EXPECT_EQ(PasswordPage::Fields(settings, "新"),
            (StringList{"account=alice", "password=p&w=1", "newpassword=新"}));
  EXPECT_EQ(InboxPage::Fields(settings, "2026-12-14 10:15:00"),
            (StringList{"account=alice", "Password=p&w=1", "initdate=2026-12-14 10:15:00"}));
}

TEST(ServicePages, BalanceAndPasswordRepliesAreReadByTheirErrorCode) {
  struct Case {
    const char* name;
    StringList reply;
    bool accepted;
    std::string balanceMessage;
  };
  const std::vector<Case> cases = {
      {"accepted", {"errcode=0", "balance=120", "mmsbalance=7"}, true, "当前短信余额为：120,彩信余额为:7"},
      {"accepted without figures", {"errcode=0"}, true, "当前短信余额为：,彩信余额为:"},
      {"refused", {"errcode=3", "codetext=密码错误", "balance=120"}, false, "错误代码：密码错误"},
      // The code must be exactly 0: a padded or signed one is a refusal.
      {"padded code", {"errcode=00", "codetext=x"}, false, "错误代码：x"},
      {"no code", {"codetext=网络错误"}, false, "错误代码：网络错误"},
      // A client failure (no connection) arrives in the same two fields.
      {"no connection",
       {"errcode=-1", "codetext=Couldn't connect to server"},
       false,
       "错误代码：Couldn't connect to server"},
      // The first line of a name wins, as for every reply.
      {"first code wins",
       {"errcode=0", "errcode=5", "balance=1", "mmsbalance=2"},
       true,
       "当前短信余额为：1,彩信余额为:2"},
  };
  for (const Case& c : cases) {
    const BalancePage::Answer answer = BalancePage::Read(c.reply);
    EXPECT_EQ(answer.accepted, c.accepted) << c.name;
    EXPECT_EQ(answer.message, c.balanceMessage) << c.name;
    EXPECT_EQ(PasswordPage::Changed(c.reply), c.accepted) << c.name;
  }
}

}  // namespace
}  // namespace velqa
