// MMS through the real main window: "发送彩信" opens the composer on the send
// list; an MMS composed there is generated, sent to the fake MMS service in
// calls of fifty numbers, and recorded; a failed call is taken up again where
// it stopped.
#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <functional>

#include "MainWindowFixture.h"
#include "data/MyADO.h"
#include "desktop/TProgressForm.h"
#include "fakes/FakeMms.h"
#include "gateway/mmsserves.h"
#include "messages/MmsPackage.h"
#include "messages/Mmssend.h"
#include "messages/Tfrmmmstemp.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;

constexpr int kWaitMs = 20000;

class MmsEndToEndTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    clock_ = std::make_shared<FixedClock>(localTime(2026, 12, 14, 15, 0, 0));
    setClock(clock_);
    setenv(mmsserves::EndpointVariable, service_.url(kMmsPage).c_str(), 1);
    serveMms(service_);
    CurrentMms() = TMMs{};
  }
  void TearDown() override {
    CurrentMms() = TMMs{};
    unsetenv(mmsserves::EndpointVariable);
    setClock(std::make_shared<SystemClock>());
    MainWindowFixture::TearDown();
  }

  static std::string number(int i) { return std::to_string(13900000000LL + i); }
  static std::string numbers(int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += (i > from ? "," : "") + number(i);
    return out;
  }
  void fillNumbers(TMainFrom& window, int count) {
    std::string pasted;
    for (int i = 0; i < count; ++i) pasted += number(i) + "\r\n";
    clipboard_->setText(pasted);
    trigger(window, "N26");
  }

  // Opens the composer from the navigation item and runs `step` in it; the
  // composer is closed afterwards.
  void inComposer(TMainFrom& window, std::function<void(Tformmmssend&)> step) {
    bool ran = false;
    onModal<Tformmmssend>([&](Tformmmssend& composer) {
      step(composer);
      ran = true;
      child<QPushButton>(composer, "closebtn")->click();
    });
    child<QToolButton>(window, "RzGroup3Items3")->click();
    EXPECT_TRUE(ran);
  }

  // A title, a text and a picture, generated.
  std::string compose(Tformmmssend& composer) {
    child<QLineEdit>(composer, "editsubject")->setText("周末特价");
    child<QPlainTextEdit>(composer, "mmsmemo")->setPlainText("欢迎光临");
    picture_ = appPath() + "photo.jpg";
    std::string bytes(2000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    writeFileAtomically(picture_, bytes);
    prompt_->nextFile(picture_);
    child<QPushButton>(composer, "Button4")->click();
    child<QPushButton>(composer, "createmmsbtn")->click();
    EXPECT_EQ(prompt_->lastMessage(), "生成成功!");
    return CurrentMms().PackageFile;
  }

  // Presses 发送, answers Yes, and waits until the send has ended.
  void send(Tformmmssend& composer) {
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(composer, "Button10")->click();
    ASSERT_TRUE(composer.sending()) << prompt_->lastMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, kWaitMs));
  }

  // phonenum|sendtime|mmstitle|mmsfilename|mmssize|sendresult per row.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    TMyADO(databasePath("alice"))
        .ForEachRecord(
            "select phonenum, sendtime, mmstitle, mmsfilename, mmssize, sendresult from mmssend order by id",
            [&](const auto&, const auto& v) {
              out.push_back(*v[0] + "|" + *v[1] + "|" + *v[2] + "|" + *v[3] + "|" + *v[4] + "|" + *v[5]);
              return false;
            });
    return out;
  }

  std::shared_ptr<FixedClock> clock_;
  std::string picture_;
};

TEST_F(MmsEndToEndTest, AnMmsComposedFromTheNavigationReachesTheServiceInCallsOfFifty) {
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  std::string package;
  inComposer(*window, [&](Tformmmssend& composer) {
    EXPECT_EQ(composer.MmsPhoneList, &window->sendList());
    package = compose(composer);
    send(composer);
    EXPECT_EQ(child<QProgressBar>(composer, "ProgressBar1")->maximum(), 120);
    EXPECT_EQ(child<QProgressBar>(composer, "ProgressBar1")->value(), 120);
    EXPECT_EQ(prompt_->lastMessage(), "发送完成");
    EXPECT_EQ(CurrentMms().PackageFile, "");
  });

  const auto calls = mmsCalls(service_);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].phone, numbers(0, 50));
  EXPECT_EQ(calls[1].phone, numbers(50, 100));
  EXPECT_EQ(calls[2].phone, numbers(100, 120));
  for (const auto& call : calls) {
    EXPECT_EQ(call.account, "alice");
    EXPECT_EQ(call.password, "pw");
    EXPECT_EQ(call.mmssubject, MmsPackage::StrtoBase64("周末特价"));
    EXPECT_EQ(call.sendtime, "");
  }
  // name, 0x00, size, package; the package's parts are the chosen files.
  const std::string packageBytes = readFileBytes(package, 1 << 20);
  const std::string& buffer = calls[0].TmsBuffer;
  ASSERT_EQ(buffer.size(), 18 + 1 + 4 + packageBytes.size());
  EXPECT_EQ(buffer.substr(0, 19), std::string("20261214150000.xml\0", 19));
  const auto size = static_cast<std::uint32_t>(packageBytes.size());
  EXPECT_EQ(buffer.substr(19, 4),
            std::string({static_cast<char>(size & 0xFF), static_cast<char>(size >> 8 & 0xFF),
                         static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 24)}));
  const MmsPackage sent = MmsPackage::Parse(buffer.substr(23));
  EXPECT_EQ(sent.Title, "周末特价");
  ASSERT_EQ(sent.Frames.size(), 1u);
  ASSERT_EQ(sent.Frames[0].parts.size(), 2u);
  EXPECT_EQ(sent.Frames[0].parts[0].bytes, cp936::fromUtf8("欢迎光临"));
  EXPECT_EQ(sent.Frames[0].parts[1].bytes, readFileBytes(picture_, 1 << 20));

  const std::string row = "|2026-12-14 15:00:00|周末特价|20261214150000.xml|1.9609|发送成功";
  EXPECT_EQ(rows(), (std::vector<std::string>{"50" + row, "50" + row, "20" + row}));
}

TEST_F(MmsEndToEndTest, AReplyWithoutResult0IsStoredAndTheSendGoesOn) {
  auto window = openAs("alice");
  fillNumbers(*window, 60);
  service_.queue(kMmsPage, soapResult("result=5&reason=号码受限"));
  inComposer(*window, [&](Tformmmssend& composer) {
    compose(composer);
    send(composer);
    EXPECT_EQ(prompt_->lastMessage(), "发送完成");
  });
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_THAT(r[0], testing::EndsWith("|result=5&reason=号码受限"));
  EXPECT_THAT(r[1], testing::EndsWith("|发送成功"));
}

TEST_F(MmsEndToEndTest, AFailedSendGoesOnInAReopenedComposerWithoutSendingANumberTwice) {
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  service_.queue(kMmsPage, soapResult("result=0"));
  service_.queue(kMmsPage, soapFault("服务器忙"));
  inComposer(*window, [&](Tformmmssend& composer) {
    const std::string package = compose(composer);
    send(composer);
    const auto shown = prompt_->messages();
    EXPECT_THAT(shown, testing::Not(testing::Contains("发送完成")));
    EXPECT_THAT(prompt_->lastMessage(), HasSubstr("服务器忙"));
    EXPECT_THAT(prompt_->lastMessage(), HasSubstr("第 51 个号码继续"));
    EXPECT_EQ(CurrentMms().PackageFile, package);
    EXPECT_EQ(child<QProgressBar>(composer, "ProgressBar1")->value(), 50);
    EXPECT_EQ(rows().size(), 1u);
  });
  // Closed and opened again, the MMS must be generated again: a new file.
  clock_->set(localTime(2026, 12, 14, 16, 0, 0));
  inComposer(*window, [&](Tformmmssend& composer) {
    child<QPushButton>(composer, "createmmsbtn")->click();
    EXPECT_EQ(CurrentMms().PackageFile, appPath() + "workmms/20261214160000.xml");
    send(composer);
    EXPECT_EQ(prompt_->lastMessage(), "发送完成");
    EXPECT_EQ(child<QProgressBar>(composer, "ProgressBar1")->value(), 120);
  });
  const auto calls = mmsCalls(service_);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].phone, numbers(0, 50));
  EXPECT_EQ(calls[1].phone, numbers(50, 100));  // the call that failed
  EXPECT_EQ(calls[2].phone, numbers(50, 100));
  EXPECT_EQ(calls[3].phone, numbers(100, 120));
  EXPECT_EQ(rows().size(), 3u);
}

// A row the database refuses on the send thread shows nothing there: the
// composer tells it once, from the send's outcome, and the send goes on.
TEST_F(MmsEndToEndTest, RowsRefusedOnTheSendThreadAreToldOnceByTheComposer) {
  auto window = openAs("alice");
  fillNumbers(*window, 60);
  ASSERT_TRUE(GMyADO().ExecSQL(
      "create trigger refuse before insert on mmssend begin select raise(abort, 'refused'); end"));
  inComposer(*window, [&](Tformmmssend& composer) {
    compose(composer);
    const std::size_t before = prompt_->messages().size();
    send(composer);
    const auto shown = prompt_->messages();
    ASSERT_EQ(shown.size(), before + 3) << prompt_->lastMessage();  // the question, the rows, the end
    EXPECT_EQ(shown[before], "确定要发送短信？");
    EXPECT_EQ(shown[before + 1],
              "以下彩信发送记录未能保存：\n第 1-50 个号码：refused\n第 51-60 个号码：refused");
    EXPECT_EQ(shown[before + 2], "发送完成");
  });
  EXPECT_THAT(prompt_->messages(), testing::Not(testing::Contains("GetExecuteNoQuery method error")));
  EXPECT_EQ(mmsCalls(service_).size(), 2u);
  EXPECT_TRUE(rows().empty());
}

TEST_F(MmsEndToEndTest, APackageOf1000BytesTravelsInABufferOf1023) {
  auto window = openAs("alice");
  fillNumbers(*window, 1);
  inComposer(*window, [&](Tformmmssend& composer) {
    writeFileAtomically(compose(composer), std::string(1000, 'x'));
    send(composer);
  });
  const auto calls = mmsCalls(service_);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].TmsBuffer.size(), 1023u);
  EXPECT_EQ(calls[0].TmsBuffer.substr(18, 5), std::string("\0\xE8\x03\0\0", 5));
  EXPECT_EQ(calls[0].phone, number(0));
}

TEST_F(MmsEndToEndTest, ASavedDraftPickedFromTheDraftsListOpensAtFrame1) {
  auto window = openAs("alice");
  inComposer(*window, [&](Tformmmssend& composer) {
    compose(composer);
    child<QPushButton>(composer, "newitembtn")->click();
    child<QPlainTextEdit>(composer, "mmsmemo")->setPlainText("第二帧");
    child<QPushButton>(composer, "createmmsbtn")->click();
    child<QPushButton>(composer, "Button3")->click();
    EXPECT_EQ(prompt_->lastMessage(), "保存成功!");
  });
  inComposer(*window, [&](Tformmmssend& composer) {
    // The kept composition shows its last frame; the draft opens at its first.
    EXPECT_EQ(child<QLabel>(composer, "labcurrent")->text(), "2");
    onModal<Tfrmmmstemp>([](Tfrmmmstemp& drafts) {
      drafts.list()->setCurrentIndex(drafts.rows().index(0, 0));
      drafts.Button2()->click();
    });
    child<QPushButton>(composer, "Button2")->click();
    EXPECT_EQ(child<QLabel>(composer, "labcurrent")->text(), "1");
    EXPECT_EQ(child<QLabel>(composer, "labsumcount")->text(), "2");
    EXPECT_EQ(child<QPlainTextEdit>(composer, "mmsmemo")->toPlainText(), "欢迎光临");
    EXPECT_EQ(child<QLineEdit>(composer, "editsubject")->text(), "周末特价");
    EXPECT_EQ(CurrentMms().Current().ImageFile, appPath() + "tempmms/202612141500000.jpg");
  });
}

TEST_F(MmsEndToEndTest, ClosingDuringAHeldCallWaitsForItAndRecordsIt) {
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  FakeReply held = soapResult("result=0");
  held.kind = FakeReply::Kind::Stall;
  service_.queue(kMmsPage, held);
  std::string awaited;
  inComposer(*window, [&](Tformmmssend& composer) {
    compose(composer);
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(composer, "Button10")->click();
    ASSERT_TRUE(service_.waitForRequests(kMmsPage, 1, std::chrono::milliseconds(kWaitMs)));
    // The window still handles the operator's input.
    auto* title = child<QLineEdit>(composer, "editsubject");
    EXPECT_FALSE(title->isEnabled());
    child<QPushButton>(composer, "Button13")->click();
    EXPECT_TRUE(composer.sending());
    EXPECT_FALSE(child<QPushButton>(composer, "Button10")->isEnabled());
    prompt_->nextAnswer(PromptService::Answer::Yes);  // stop the send and close
    // The service answers only while closing waits for it.
    onModal<TProgressForm>([&](TProgressForm& wait) {
      QTest::qWaitFor([&] { return wait.Label1()->text().contains("号码"); }, kWaitMs);
      awaited = wait.Label1()->text().toStdString();
      service_.release();
    });
  });
  EXPECT_THAT(prompt_->messages(), testing::Contains(HasSubstr("是否停止发送")));
  EXPECT_THAT(awaited, HasSubstr("第 1-50 个号码"));
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"50|2026-12-14 15:00:00|周末特价|20261214150000.xml|1.9609|发送成功"}));
  EXPECT_THAT(prompt_->lastMessage(), HasSubstr("彩信发送已停止：已发送 50 个号码，共 120 个"));
  EXPECT_EQ(mmsCalls(service_).size(), 1u);
  EXPECT_EQ(CurrentMms().PackageFile, "");

  clock_->set(localTime(2026, 12, 14, 16, 0, 0));
  inComposer(*window, [&](Tformmmssend& composer) {
    child<QPushButton>(composer, "createmmsbtn")->click();
    send(composer);
    EXPECT_EQ(prompt_->lastMessage(), "发送完成");
  });
  const auto calls = mmsCalls(service_);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].phone, numbers(50, 100));
  EXPECT_EQ(calls[2].phone, numbers(100, 120));
}

}  // namespace
}  // namespace velqa::test
