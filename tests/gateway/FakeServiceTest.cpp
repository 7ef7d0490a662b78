#include <gtest/gtest.h>

#include "fakes/FakeService.h"

namespace velqa::test {
namespace {

// The fake must read bodies exactly as the service does, or the exchange tests
// would prove nothing.
TEST(FakeServiceDecoding, UndoesBothEscapesAndCodePage936) {
  bool malformed = false;
  EXPECT_EQ(decodeFormBody("a=a+b%2A%2525&content=%25D6%25D0&empty=&Password=P%252B1", &malformed),
            (StringList{"a=a b*%", "content=中", "empty=", "Password=P+1"}));
  EXPECT_FALSE(malformed);
  EXPECT_TRUE(decodeFormBody("", &malformed).empty());

  EXPECT_EQ(decodeFormBody("x=%ZZ&y=%2", &malformed), (StringList{"x=%ZZ", "y=%2"}));
  EXPECT_TRUE(malformed);
}

TEST(FakeServiceReplies, PairsTravelInCodePage936Escaped) {
  EXPECT_EQ(FakeReply::pairs({"errcode=0", "codetext=发送成功", "Item1=a=b c"}).body,
            "errcode=0&codetext=%B7%A2%CB%CD%B3%C9%B9%A6&Item1=a%3Db%20c");
}

}  // namespace
}  // namespace velqa::test
