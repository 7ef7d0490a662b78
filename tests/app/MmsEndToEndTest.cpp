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
#include <csignal>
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
#include "sending/SendList.h"
#include "support/ChildProcess.h"
#include "support/SqliteShell.h"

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
  // Pastes the numbers first to first + count - 1.
  void fillNumbers(TMainFrom& window, int count, int first = 0) {
    std::string pasted;
    for (int i = first; i < first + count; ++i) pasted += number(i) + "\r\n";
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

  // The next call is answered (accepted) only on service_.release().
  void holdNextCall() {
    FakeReply held = soapResult("result=0");
    held.kind = FakeReply::Kind::Stall;
    service_.queue(kMmsPage, held);
  }

  // A title and a text, generated: the MMS that velqa_second_copy composes.
  void composeText(Tformmmssend& composer) {
    child<QLineEdit>(composer, "editsubject")->setText("周末特价");
    child<QPlainTextEdit>(composer, "mmsmemo")->setPlainText("欢迎光临");
    child<QPushButton>(composer, "createmmsbtn")->click();
    EXPECT_EQ(prompt_->lastMessage(), "生成成功!");
  }

  // How many calls carried each number of the send list (0 to count - 1).
  std::vector<int> callsPerNumber(int count) const {
    std::vector<int> calls(static_cast<std::size_t>(count), 0);
    for (const auto& call : mmsCalls(service_))
      for (int i = 0; i < count; ++i)
        if (("," + call.phone + ",").find("," + number(i) + ",") != std::string::npos) ++calls[i];
    return calls;
  }

  // velqa_second_copy with these arguments, on this test's program directory.
  static ChildProcess secondCopy(std::vector<std::string> args) {
    args.insert(args.begin(), VELQA_SECOND_COPY);
    return ChildProcess(std::move(args));
  }

  // Presses 发送, answers Yes, and waits until the send has ended.
  void send(Tformmmssend& composer) {
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(composer, "Button10")->click();
    ASSERT_TRUE(composer.sending()) << prompt_->lastMessage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, kWaitMs));
  }

  // velqa_second_copy sends the MMS to 120 numbers and is killed while its
  // second call is out; the service bills that call all the same, and
  // nobody hears of it.
  void killASendDuringCall2() {
    service_.queue(kMmsPage, soapResult("result=0"));
    holdNextCall();
    {
      ChildProcess copy = secondCopy({"mms", "alice", "120"});
      ASSERT_TRUE(service_.waitForRequests(kMmsPage, 2, std::chrono::milliseconds(kWaitMs)));
      copy.kill(SIGKILL);
      copy.wait();
    }
    service_.release();
  }

  // In a new composer: composes the MMS, presses 发送 with these answers
  // queued (the prompts shown before are forgotten) and waits for the end.
  void sendAnswering(TMainFrom& window, const std::vector<PromptService::Answer>& answers) {
    prompt_->clear();
    inComposer(window, [&](Tformmmssend& composer) {
      composeText(composer);
      for (const auto answer : answers) prompt_->nextAnswer(answer);
      child<QPushButton>(composer, "Button10")->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, kWaitMs));
    });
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
  // The point is from before this composer: the send asks before it skips.
  clock_->set(localTime(2026, 12, 14, 16, 0, 0));
  inComposer(*window, [&](Tformmmssend& composer) {
    child<QPushButton>(composer, "createmmsbtn")->click();
    EXPECT_EQ(CurrentMms().PackageFile, appPath() + "workmms/20261214160000.xml");
    prompt_->nextAnswer(PromptService::Answer::Yes);
    send(composer);
    EXPECT_THAT(
        prompt_->messages(),
        testing::Contains("该彩信上次发送到第 50 个号码时中断（共 120 个）。是否从第 51 个号码继续发送？"));
    EXPECT_EQ(prompt_->lastMessage(), "发送完成\n本次发送了第 51-120 个号码（共 70 个）。");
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

// A row the database refuses on the send thread (as a full disk does) shows
// nothing there: the composer tells it once, from the send's outcome, and
// the send stops before its next call; the point past the billed numbers is
// kept.
TEST_F(MmsEndToEndTest, RowsRefusedOnTheSendThreadStopTheSendAndAreToldOnceByTheComposer) {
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
    EXPECT_EQ(shown[before + 1], "以下彩信发送记录未能保存：\n第 1-50 个号码：refused");
    EXPECT_EQ(shown[before + 2],
              "彩信发送失败：发送记录无法保存，发送已停止（refused）\n已发送 50 个号码，共 60 个；"
              "再次点击“发送”将从第 51 个号码继续，已发送的号码不会重复发送。");
  });
  EXPECT_THAT(prompt_->messages(), testing::Not(testing::Contains("GetExecuteNoQuery method error")));
  EXPECT_EQ(mmsCalls(service_).size(), 1u);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(SqliteShell(databasePath("alice")).run("select count(*) from mmsnumbers where billed = 1;"),
            "50");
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

// A copy of the program killed while an MMS call is out: the next login
// tells which numbers of which MMS may have been billed, once, and keeps the
// mark for the composer to ask about when that MMS goes to them again. A
// login while the copy still waits for its call tells nothing.
TEST_F(MmsEndToEndTest, TheNextLoginAfterACrashDuringACallTellsItsNumbersOnceAndKeepsThem) {
  openAs("alice").reset();
  const auto told = [this] {
    std::vector<std::string> out;
    for (const std::string& m : prompt_->messages())
      if (m.find("意外中断") != std::string::npos) out.push_back(m);
    return out;
  };
  service_.queue(kMmsPage, soapResult("result=0"));
  holdNextCall();
  {
    ChildProcess copy = secondCopy({"mms", "alice", "120"});
    ASSERT_TRUE(service_.waitForRequests(kMmsPage, 2, std::chrono::milliseconds(kWaitMs)));
    prompt_->clear();
    openAs("alice").reset();
    EXPECT_TRUE(told().empty());
    copy.kill(SIGKILL);
    copy.wait();
  }
  service_.release();  // billed, and nobody hears of it

  prompt_->clear();
  openAs("alice").reset();
  const auto shown = told();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_THAT(shown[0], testing::StartsWith("上次发送彩信“周末特价”（"));
  EXPECT_THAT(shown[0],
              HasSubstr("）时程序意外中断：第 51-100 个号码（共 50 个）已发出，没有记录服务器的回复，"
                        "发件箱中没有它们的发送记录，这些号码可能已收到彩信：\n" +
                        numbers(50, 100)));
  prompt_->clear();
  openAs("alice").reset();
  EXPECT_TRUE(told().empty());  // told once
  EXPECT_EQ(SqliteShell(databasePath("alice")).run("select first || '-' || last from sendinflight;"),
            "50-100");
}

TEST_F(MmsEndToEndTest, ClosingDuringAHeldCallWaitsForItAndRecordsIt) {
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  holdNextCall();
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
      EXPECT_TRUE(QTest::qWaitFor([&] { return wait.Label1()->text().contains("号码"); }, kWaitMs));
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
    prompt_->nextAnswer(PromptService::Answer::Yes);  // go on from number 51
    send(composer);
    EXPECT_EQ(prompt_->lastMessage(), "发送完成\n本次发送了第 51-120 个号码（共 70 个）。");
  });
  const auto calls = mmsCalls(service_);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].phone, numbers(50, 100));
  EXPECT_EQ(calls[2].phone, numbers(100, 120));
}

// Closing asks whether to stop the send; when the send ends while the
// question is open, the question goes away, the end is told, and the window
// closes as the operator asked.
TEST_F(MmsEndToEndTest, TheStopQuestionGoesAwayWhenTheSendItAskedAboutEnds) {
  auto window = openAs("alice");
  fillNumbers(*window, 50);
  holdNextCall();
  bool settled = false;
  inComposer(*window, [&](Tformmmssend& composer) {
    composeText(composer);
    prompt_->clear();
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(composer, "Button10")->click();
    ASSERT_TRUE(service_.waitForRequests(kMmsPage, 1, std::chrono::milliseconds(kWaitMs)));
    // The operator leaves the question open; the reply comes meanwhile.
    prompt_->holdNext([&](const std::function<bool()>& ended) {
      service_.release();
      settled = QTest::qWaitFor(ended, kWaitMs);
      EXPECT_THAT(prompt_->messages(), testing::Not(testing::Contains("发送完成")));
    });
  });
  EXPECT_TRUE(settled);
  EXPECT_EQ(prompt_->messages(),
            (std::vector<std::string>{"确定要发送短信？", "正在发送彩信，关闭窗口将停止发送。是否停止发送？",
                                      "发送完成"}));
  EXPECT_EQ(rows().size(), 1u);
}

// A send that would go on from a point stored before this composer opened
// asks first, and the answer decides; within one composer the failure box
// has said where it goes on, and the send goes on without a question.
TEST_F(MmsEndToEndTest, AStoredPointIsAskedAboutBeforeTheSendSkipsAnyone) {
  struct Case {
    PromptService::Answer answer;
    std::vector<std::string> calls;  // of the send in the reopened composer
    const char* end;
  };
  const Case cases[] = {
      {PromptService::Answer::Yes,
       {numbers(50, 100), numbers(100, 120)},
       "发送完成\n本次发送了第 51-120 个号码（共 70 个）。"},
      {PromptService::Answer::No, {numbers(0, 50), numbers(50, 100), numbers(100, 120)}, "发送完成"},
  };
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  const std::string question =
      "该彩信上次发送到第 50 个号码时中断（共 120 个）。是否从第 51 个号码继续发送？";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    ASSERT_TRUE(GMyADO().ExecSQL("delete from mmsnumbers"));
    CurrentMms() = TMMs{};
    prompt_->clear();
    service_.clearRequests();
    service_.queue(kMmsPage, soapResult("result=0"));
    service_.queue(kMmsPage, soapFault("服务器忙"));
    service_.queue(kMmsPage, soapFault("服务器忙"));
    inComposer(*window, [&](Tformmmssend& composer) {
      composeText(composer);
      send(composer);
      send(composer);  // again in the same composer: no question
      EXPECT_THAT(prompt_->messages(), testing::Not(testing::Contains(question)));
      EXPECT_THAT(prompt_->lastMessage(), HasSubstr("第 51 个号码继续"));
    });
    EXPECT_EQ(mmsCalls(service_).size(), 3u);  // 1-50, 51-100 twice
    service_.clearRequests();
    inComposer(*window, [&](Tformmmssend& composer) {
      child<QPushButton>(composer, "createmmsbtn")->click();
      prompt_->clear();
      prompt_->nextAnswer(PromptService::Answer::Yes);
      prompt_->nextAnswer(c.answer);
      child<QPushButton>(composer, "Button10")->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, kWaitMs));
      EXPECT_EQ(prompt_->messages(), (std::vector<std::string>{"确定要发送短信？", question, c.end}));
      // 否 would send numbers 1-50 again: 是 is what Return answers.
      EXPECT_EQ(prompt_->shown()[1].defaultButton, PromptService::Answer::Yes);
    });
    std::vector<std::string> phones;
    for (const auto& call : mmsCalls(service_)) phones.push_back(call.phone);
    EXPECT_EQ(phones, c.calls);
    EXPECT_EQ(SqliteShell(databasePath("alice")).run("select count(*) from mmsnumbers;"), "0");
  }
}

// Another program holds the account database while the second call is out:
// its row and point wait until they land (closing the composer waits for
// them and says why), and a second copy of the program that sends the same
// MMS afterwards asks, goes on after them and bills every number once.
TEST_F(MmsEndToEndTest, ARecordHeldOffByALockLandsAndASecondCopyBillsEveryNumberOnce) {
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  service_.queue(kMmsPage, soapResult("result=0"));
  holdNextCall();
  SqliteShell other(databasePath("alice"));
  std::string shown;
  inComposer(*window, [&](Tformmmssend& composer) {
    composeText(composer);
    prompt_->nextAnswer(PromptService::Answer::Yes);
    child<QPushButton>(composer, "Button10")->click();
    ASSERT_TRUE(service_.waitForRequests(kMmsPage, 2, std::chrono::milliseconds(kWaitMs)));
    EXPECT_EQ(other.run("begin exclusive; insert into receive(phone) values('holder');"), "");
    service_.release();
    prompt_->nextAnswer(PromptService::Answer::Yes);  // stop the send and close
    onModal<TProgressForm>([&](TProgressForm& wait) {
      EXPECT_TRUE(
          QTest::qWaitFor([&] { return wait.Label1()->text().contains("正被其他程序占用"); }, kWaitMs));
      shown = wait.Label1()->text().toStdString();
      EXPECT_EQ(mmsCalls(service_).size(), 2u);  // nothing goes out before the record is in
      EXPECT_EQ(other.run("commit;"), "");
    });
  });
  EXPECT_THAT(shown, HasSubstr("正在保存第 51-100 个号码的发送记录：账户数据库正被其他程序占用"));
  EXPECT_THAT(prompt_->lastMessage(),
              HasSubstr("已发送 100 个号码，共 120 个；再次发送同一彩信将从第 101 个号码继续"));
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(other.run("select count(*) from mmsnumbers where billed = 1;"), "100");
  EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");

  ChildProcess copy = secondCopy({"mms", "alice", "120"});
  const std::string output = copy.readUntil("<<done>>");
  EXPECT_NE(output.find("该彩信上次发送到第 100 个号码时中断（共 120 个）。是否从第 101 个号码继续发送？"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("发送完成\n本次发送了第 101-120 个号码（共 20 个）。"), std::string::npos) << output;
  EXPECT_EQ(copy.wait(), 0);
  EXPECT_EQ(callsPerNumber(120), std::vector<int>(120, 1));
  EXPECT_EQ(rows().size(), 3u);
}

// A copy of the program killed while its second call is out leaves that
// call's outcome unknown: the same MMS sent after the restart, to the same
// list or to one around the same numbers (here one number fewer, so that
// every place moves), skips what that copy billed and asks before it sends
// the numbers of its call again, at their places in this list; the answer
// decides, and Return sends none of them again.
TEST_F(MmsEndToEndTest, AfterACrashDuringACallTheSendAsksBeforeSendingItsNumbersAgain) {
  const std::string sameList =
      "该彩信上次发送到第 50 个号码时中断（共 120 个）。第 51-100 个号码的发送结果未知"
      "（上次在等待服务器回复时中断）。是否重新发送这些号码？\n"
      "是：从第 51 个号码继续，重新发送这些号码\n否：从第 101 个号码继续，不再发送第 51-100 个号码\n"
      "取消：不发送";
  struct Case {
    std::optional<PromptService::Answer> answer;  // none: Return
    int first;                                    // the list holds the numbers first to 119
    std::string question;
    std::vector<int> calls;         // per number: 1-50, 51-100, 101-120
    std::vector<std::string> sent;  // by the send after the restart
    const char* end;
    std::string left;  // the numbers still known as billed afterwards
  };
  const Case cases[] = {
      {PromptService::Answer::No,
       0,
       sameList,
       {1, 1, 1},
       {numbers(100, 120)},
       "发送完成\n本次发送了第 101-120 个号码（共 20 个）。",
       ""},
      {PromptService::Answer::Yes,
       0,
       sameList,
       {1, 2, 1},
       {numbers(50, 100), numbers(100, 120)},
       "发送完成\n本次发送了第 51-120 个号码（共 70 个）。",
       ""},
      {std::nullopt,
       1,
       "该彩信上次发送到第 49 个号码时中断（共 119 个）。第 50-99 个号码的发送结果未知"
       "（上次在等待服务器回复时中断）。是否重新发送这些号码？\n"
       "是：从第 50 个号码继续，重新发送这些号码\n否：从第 100 个号码继续，不再发送第 50-99 个号码\n"
       "取消：不发送",
       {1, 1, 1},
       {numbers(100, 120)},
       "发送完成\n本次发送了第 100-119 个号码（共 20 个）。",
       number(0)},
  };
  auto window = openAs("alice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    window->sendList().clear();
    fillNumbers(*window, 120 - c.first, c.first);
    ASSERT_TRUE(GMyADO().ExecSQL("delete from mmsnumbers"));
    ASSERT_TRUE(GMyADO().ExecSQL("delete from mmssend"));
    service_.clearRequests();
    killASendDuringCall2();
    EXPECT_EQ(rows().size(), 1u);
    std::vector<PromptService::Answer> answers{PromptService::Answer::Yes};
    if (c.answer) answers.push_back(*c.answer);
    sendAnswering(*window, answers);
    const auto shown = prompt_->shown();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[2].text, c.question);
    EXPECT_EQ(shown[2].buttons, PromptService::Buttons::YesNoCancel);
    EXPECT_EQ(shown[2].defaultButton, PromptService::Answer::No);  // 是 bills them again
    EXPECT_EQ(shown.back().text, c.end);
    std::vector<std::string> sent;
    for (const auto& call : mmsCalls(service_)) sent.push_back(call.phone);
    sent.erase(sent.begin(), sent.begin() + 2);  // the killed copy's
    EXPECT_EQ(sent, c.sent);
    const auto calls = callsPerNumber(120);
    EXPECT_EQ((std::vector<int>{calls[0], calls[50], calls[100]}), c.calls);
    SqliteShell other(databasePath("alice"));
    EXPECT_EQ(other.run("select count(*) from sendinflight;"), "0");
    EXPECT_EQ(other.run("select phone from mmsnumbers;"), c.left);
  }
}

// Two live copies on one account, one MMS, the same numbers: while copy A
// waits for a call, copy B (another process) is refused with what is true,
// that A is sending them, never told that A's call was cut short; A goes on,
// and every number is billed once.
TEST_F(MmsEndToEndTest, ASecondLiveCopyDoesNotSendNumbersThatTheFirstIsSendingTheSameMms) {
  struct Case {
    const char* name;
    int answeredFirst;  // calls of A answered before the one it waits for
    const char* refusal;
  };
  const Case cases[] = {
      {"during call 1", 0,
       "本账户的另一个程序正在发送该彩信，本次发送列表中的第 1-120 个号码（共 120 个）也在它的发送列表中。"
       "为免重复计费，请等它发送结束后再发送。"},
      {"during call 2", 1,
       "本账户的另一个程序正在发送该彩信，本次发送列表中的第 51-120 个号码（共 70 个）也在它的发送列表中。"
       "为免重复计费，请等它发送结束后再发送。"},
  };
  auto window = openAs("alice");
  fillNumbers(*window, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clearRequests();
    for (int i = 0; i < c.answeredFirst; ++i) service_.queue(kMmsPage, soapResult("result=0"));
    holdNextCall();
    std::string output;
    inComposer(*window, [&](Tformmmssend& composer) {
      composeText(composer);
      prompt_->clear();
      prompt_->nextAnswer(PromptService::Answer::Yes);
      child<QPushButton>(composer, "Button10")->click();
      ASSERT_TRUE(service_.waitForRequests(kMmsPage, static_cast<std::size_t>(c.answeredFirst) + 1,
                                           std::chrono::milliseconds(kWaitMs)));
      ChildProcess copy = secondCopy({"mms", "alice", "120"});
      output = copy.readUntil("<<done>>");
      EXPECT_EQ(copy.wait(), 0);
      service_.release();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !composer.sending(); }, kWaitMs));
      EXPECT_EQ(prompt_->lastMessage(), "发送完成");
    });
    EXPECT_NE(output.find(c.refusal), std::string::npos) << output;
    EXPECT_EQ(output.find("中断"), std::string::npos) << output;
    EXPECT_EQ(callsPerNumber(120), std::vector<int>(120, 1));
    EXPECT_EQ(SqliteShell(databasePath("alice")).run("select count(*) from mmsnumbers;"), "0");
  }
}

// The service answered, and not even the billing could be written (a full
// disk): the composer says that the numbers went out, and a later composer
// of this process counts them as sent, never as of unknown outcome; its
// question's default goes on without sending them again.
TEST_F(MmsEndToEndTest, AnAnswerThatCouldNotBeSavedIsNeverCalledUnknown) {
  auto window = openAs("alice");
  fillNumbers(*window, 60);
  for (const char* refuse :
       {"create trigger refuserow before insert on mmssend begin select raise(abort, 'disk is full'); end",
        "create trigger refusebilled before update on mmsnumbers "
        "begin select raise(abort, 'disk is full'); end"})
    ASSERT_TRUE(GMyADO().ExecSQL(refuse));
  inComposer(*window, [&](Tformmmssend& composer) {
    composeText(composer);
    send(composer);
    EXPECT_THAT(
        prompt_->messages(),
        testing::Contains("第 1-50 个号码已发出，服务器已回复，但它们的发送进度也未能保存。本程序运行期间再次"
                          "发送该彩信不会重复发送这些号码；若程序在保存成功之前退出，下次发送该彩信时会问及"
                          "这些号码，它们已经发送，请回答“否”。"));
  });
  ASSERT_TRUE(GMyADO().ExecSQL("drop trigger refuserow"));
  ASSERT_TRUE(GMyADO().ExecSQL("drop trigger refusebilled"));
  service_.clearRequests();
  inComposer(*window, [&](Tformmmssend& composer) {
    child<QPushButton>(composer, "createmmsbtn")->click();
    prompt_->clear();
    prompt_->nextAnswer(PromptService::Answer::Yes);
    prompt_->nextAnswer(PromptService::Answer::Yes);  // what Return answers, as checked below
    send(composer);
    const auto shown = prompt_->shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "该彩信上次发送到第 50 个号码时中断（共 60 个）。是否从第 51 个号码继续发送？");
    EXPECT_EQ(shown[1].defaultButton, PromptService::Answer::Yes);
    EXPECT_EQ(shown[2].text, "发送完成\n本次发送了第 51-60 个号码（共 10 个）。");
  });
  std::vector<std::string> phones;
  for (const auto& call : mmsCalls(service_)) phones.push_back(call.phone);
  EXPECT_EQ(phones, (std::vector<std::string>{numbers(50, 60)}));
}

}  // namespace
}  // namespace velqa::test
