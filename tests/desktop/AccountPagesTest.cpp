// The account pages asked off the window thread, and the notice popup.
#include "desktop/AccountPages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <future>
#include <memory>
#include <optional>

#include "data/PublicOperate.h"
#include "desktop/NoticePopup.h"
#include "fakes/FakeService.h"

namespace velqa {
namespace {

using test::FakeReply;
using test::FakeService;

// Each test starts from reset shared state, with the service address pointing at a local fake
// service and a login name and password set.
class AccountPagesTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    service_.start();
    SetGServiceAddress(service_.baseAddress());
    SetGSetting("LoginName", "alice");
    SetGSetting("LoginPass", "pw");
  }
  void TearDown() override {
    service_.stop();
    ResetSharedState();
  }
  FakeService service_;
};

TEST_F(AccountPagesTest, OneRequestAtATimeAndItsReplyComesBackOnThisThread) {
  // The service answers once the test lets it.
  std::promise<void> answer;
  // The handler blocks on the shared future until answer.set_value, which keeps the request in
  // flight so the busy state can be observed.
  service_.handle("balance.aspx", [held = answer.get_future().share()](const test::RecordedRequest&) {
    held.wait();
    return FakeReply::pairs({"errcode=0", "balance=7"});
  });
  AccountPages pages;
  std::optional<StringList> reply;
  Qt::HANDLE thread = nullptr;
  // QueryBalance returns true when it starts a request; the callback records the reply and the
  // thread it ran on.
  ASSERT_TRUE(pages.QueryBalance([&](const StringList& r) {
    reply = r;
    thread = QThread::currentThreadId();
  }));
  ASSERT_TRUE(service_.waitForRequests("balance.aspx", 1, std::chrono::seconds(10)));
  EXPECT_TRUE(pages.busy());
  // While one request is in flight, the others return false and their callbacks must never run.
  // The count check below confirms that neither one reached the service.
  EXPECT_FALSE(pages.ChangePassword("x", [](const StringList&) { ADD_FAILURE() << "a second request ran"; }));
  EXPECT_FALSE(
      pages.ReceiveSms("2000-01-01", [](const StringList&) { ADD_FAILURE() << "a second request ran"; }));
  answer.set_value();
  // qWaitFor processes events, which lets the reply posted to this thread be delivered; it gives
  // up after 20 s.
  ASSERT_TRUE(QTest::qWaitFor([&reply] { return reply.has_value(); }, 20000));
  EXPECT_EQ(reply->value("balance"), "7");
  EXPECT_EQ(thread, QThread::currentThreadId());
  EXPECT_FALSE(pages.busy());
  EXPECT_EQ(service_.requestCount("chgpwd.aspx") + service_.requestCount("smsreceive.aspx"), 0u);

  // A service that cannot be reached: the client's own failure comes back.
  SetGServiceAddress(FakeService::refusedAddress());
  reply.reset();
  // This is accepted because the first request has finished and busy is clear again.
  ASSERT_TRUE(pages.ReceiveSms("2000-01-01", [&](const StringList& r) { reply = r; }));
  ASSERT_TRUE(QTest::qWaitFor([&reply] { return reply.has_value(); }, 20000));
  EXPECT_EQ(reply->value("errcode"), "-2");
}

TEST_F(AccountPagesTest, GoingAwayEndsTheRequestAndDropsItsReply) {
  // stall holds the reply, so the request is still outstanding when pages is destroyed.
  service_.stall("smsreceive.aspx");
  bool delivered = false;
  {
    AccountPages pages;
    ASSERT_TRUE(pages.ReceiveSms("2000-01-01", [&delivered](const StringList&) { delivered = true; }));
    ASSERT_TRUE(service_.waitForRequests("smsreceive.aspx", 1, std::chrono::seconds(10)));
  }                                      // returns while the service still holds the reply
  // Any delivery queued before destruction would run here, so delivered staying false shows that
  // the reply was dropped.
  QCoreApplication::sendPostedEvents();  // what its thread posted before it ended
  EXPECT_FALSE(delivered);
}

TEST(NoticePopup, ShowsPlainTextOverThePictureWhenThereIsOne) {
  QTemporaryDir dir;
  const QString picture = dir.filePath("pop.bmp");
  // Only this 20×10 image is a valid picture. The other file has a "BM" start but no valid image
  // data, and the third path does not exist.
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::blue);
  ASSERT_TRUE(image.save(picture, "BMP"));
  const QString notPicture = dir.filePath("bad.bmp");
  {
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BM not really");
  }

  QWidget owner;
  NoticePopup popup(&owner);
  const struct {
    QString path;
    bool picture;
  } cases[] = {{picture, true}, {dir.filePath("missing.bmp"), false}, {notPicture, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // One popup is reused across all cases, so each showNotice must set the picture state afresh.
    popup.showNotice("<b>标题</b>", "<i>内容</i>", c.path);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.hasPicture(), c.picture);
    // Markup is shown as plain text, and the title comes back verbatim with its tags.
    EXPECT_EQ(popup.findChild<QLabel*>("PopUpTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(popup.findChild<QLabel*>("PopUpText")->textFormat(), Qt::PlainText);
    EXPECT_EQ(popup.title(), "<b>标题</b>");
    EXPECT_EQ(popup.grab().isNull(), false);
  }
  // A left click on the popup hides it.
  QTest::mouseClick(&popup, Qt::LeftButton);
  EXPECT_FALSE(popup.isVisible());
}

}  // namespace
}  // namespace velqa
