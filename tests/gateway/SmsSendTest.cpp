/*
 * Checks the sending client's named lists, its number de-duplication, and how each service page
 * method posts the caller's fields and returns the page's reply. Lists are looked up by name
 * ignoring case, and setting a name again keeps one entry, so the count grows only for a new name.
 * The page tests run against the fixture's fake service, which records each request by page.
 */
#include <gmock/gmock.h>

#include "gateway/GatewayFixture.h"

namespace velqa::test {
namespace {

TEST(SmsSendLists, SixListsRegisteredInOrderAndFoundIgnoringCase) {
  TSmsSend client;
  EXPECT_EQ(client.ListNames(), (std::vector<std::string>{"发送号码", "内容列表", "内容设置", "提交参数",
                                                          "处理结果", "处理状态"}));
  EXPECT_EQ(client.GetList("nothing"), nullptr);
  EXPECT_TRUE(client.SendMode.empty());

  auto extra = std::make_unique<StringList>(StringList{"a=1"});
  StringList* held = extra.get();
  client.SetList("Extra", std::move(extra));
  EXPECT_EQ(client.GetList("EXTRA"), held);
  // Handing back the pointer already held must leave that list alive and in place; it is read from
  // just below.
  client.SetList("extra", std::unique_ptr<StringList>(held));  // the same list again
  EXPECT_EQ(client.GetList("Extra"), held);
  EXPECT_EQ(held->value("a"), "1");
  client.SetList("extra", std::make_unique<StringList>());
  EXPECT_NE(client.GetList("Extra"), held);
  // Six registered lists plus "Extra", counted once though it was set under three spellings.
  EXPECT_EQ(client.ListNames().size(), 7u);
}

TEST(SmsSendLists, AddNumberAppendsOnceAndKeepsOrder) {
  TSmsSend client;
  StringList& numbers = *client.GetList("发送号码");
  numbers = {"13900000002", "13900000001"};  // as a sort left them
  // A new number returns its index: after two entries it lands at 2.
  EXPECT_EQ(client.AddNumber("13800000000"), 2);
  EXPECT_EQ(client.AddNumber("13800000000"), -1);
  EXPECT_EQ(client.AddNumber("pHs1"), 3);
  // Duplicates match ignoring case, so this returns -1 and adds nothing.
  EXPECT_EQ(client.AddNumber("PHS1"), -1);
  EXPECT_EQ(numbers, (StringList{"13900000002", "13900000001", "13800000000", "pHs1"}));
}

class PageMethods : public GatewayTest {};

TEST_F(PageMethods, EachPostsItsFieldsToItsPage) {
  settings = {"LoginName=u"};
  TSmsSend client(svc.baseAddress(), [this] { return settings; });
  using Method = void (TSmsSend::*)(const StringList&, StringList&) const;
  const std::vector<std::pair<Method, std::string>> pages = {{&TSmsSend::Login, "default.aspx"},
                                                             {&TSmsSend::QueryBalance, "balance.aspx"},
                                                             {&TSmsSend::ChangePassword, "chgpwd.aspx"},
                                                             {&TSmsSend::ReceiveSms, "smsreceive.aspx"},
                                                             {&TSmsSend::OrderWeather, "orderweather.aspx"}};
  for (const auto& [method, page] : pages) {
    svc.reply(page, StringList{"errcode=0", "codetext=" + page});
    const StringList params{"account=u", "Password=密码 1", "showstyle=头部"};
    StringList reply;
    (client.*method)(params, reply);
    EXPECT_EQ(reply, (StringList{"errcode=0", "codetext=" + page}));
    const auto seen = svc.requests(page);
    ASSERT_EQ(seen.size(), 1u) << page;
    // The fields go out unchanged and in their given order, spaces and Chinese text included.
    EXPECT_EQ(seen[0].fields, params);
  }
  // The reply goes only to the caller's list; none of these client lists is filled.
  for (const char* list : {"发送号码", "提交参数", "处理结果", "处理状态"})
    EXPECT_TRUE(client.GetList(list)->empty());
}

TEST_F(PageMethods, LoginItemsKeepTheirInnerPairs) {
  TSmsSend client(svc.baseAddress());
  svc.reply("default.aspx",
            StringList{"errcode=0", "count=2", "Item1=主叫号码=1065", "Item2=最大短信长度=67"});
  StringList reply;
  client.Login({"account=u", "password=p"}, reply);
  StringList item;
  // The value is everything after the first '=', so Item2 yields the inner pair 最大短信长度=67 whole.
  item.add(reply.value("Item2"));
  EXPECT_EQ(item.value("最大短信长度"), "67");
}

}  // namespace
}  // namespace velqa::test
