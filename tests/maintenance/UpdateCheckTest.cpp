/*
 * Tests version comparison, the update question and download page, and a full check run against a
 * fake update server serving INI-style descriptions. Each Run fetches /update/update.txt from the
 * given base address and classifies the reply as a new version, up to date, or a failed fetch.
 */
#include "maintenance/UpdateCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/FakeService.h"
#include "gateway/HttpClient.h"
#include "platform/Cp936.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

using Outcome = UpdateCheck::Result::Outcome;
using test::FakeReply;

// Versions compare part by part as whole numbers: 1.10 beats 1.9, missing parts count as zero so 2
// equals 2.0, and a 21-digit part still wins. Empty parts, letters, signs and spaces give no
// order, and IsNewer is then false.
TEST(UpdateCheck, VersionsCompareAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
  const Case cases[] = {
      {"10", "9", 1},
      {"9", "10", -1},
      {"2", "1", 1},
      {"1", "1", 0},
      {"01", "1", 0},
      {"1.10", "1.9", 1},
      {"2", "2.0", 0},
      {"2.0.1", "2", 1},
      {"123456789012345678901", "99", 1},
      {"0", "1", -1},
      {"", "1", std::nullopt},
      {"1.", "1", std::nullopt},
      {"v2", "1", std::nullopt},
      {"-2", "1", std::nullopt},
      {"1 ", "1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(UpdateCheck::CompareVersions(c.a, c.b), c.order);
    EXPECT_EQ(UpdateCheck::IsNewer(c.a, c.b), c.order.value_or(0) > 0);
  }
}

TEST(UpdateCheck, QuestionNamesThePublicationDate) {
  EXPECT_EQ(UpdateCheck::Question("2011-01-02"),
            "发现新版本软件，发布日期2011-01-02,更新软件将会先关掉本软件是否继续?");
  EXPECT_EQ(UpdateCheck::DownloadPage("http://h/"), "http://h/update/download.aspx");
}

// The description as the update server serves it, against this program's
// version 1.
TEST(UpdateCheck, RunOverDescriptions) {
  test::FakeService server;
  server.start();
  test::ScratchDir dir;
  const std::string appPath = dir.path() + "/";
  struct Case {
    const char* name;
    std::optional<FakeReply> reply;
    Outcome outcome;
    const char* publicdate;
  };
  // A reply that is empty, lacks a number or is not newer than 1 reads as up to date; a 404 or a
  // body one byte over the limit is a failed fetch; a newer one with no date still reports a date.
  const Case cases[] = {
      {"newer",
       FakeReply::raw("[update]\r\nsoftversion=10\r\nupdatesoftversion=3\r\npublicdate=2011-05-06\r\n"),
       Outcome::NewVersion, "2011-05-06"},
      {"newer without a date", FakeReply::raw("[update]\r\nsoftversion=2\r\n"), Outcome::NewVersion,
       "2010-07-01"},
      {"same", FakeReply::raw("[update]\r\nsoftversion=1\r\n"), Outcome::UpToDate, ""},
      {"empty", FakeReply::raw(""), Outcome::UpToDate, ""},
      {"not a version", FakeReply::raw("[update]\r\nsoftversion=新版\r\n"), Outcome::UpToDate, ""},
      {"missing", FakeReply::withStatus(404), Outcome::FetchFailed, ""},
      {"too large", FakeReply::raw(std::string(UpdateCheck::MaxDescriptionBytes + 1, ';')),
       Outcome::FetchFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply("update.txt", *c.reply);
    const auto result = UpdateCheck::Run(server.baseAddress(), appPath, TaskProgress::none());
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == Outcome::NewVersion) {
      EXPECT_EQ(result.description.publicdate, c.publicdate);
    }
    EXPECT_EQ(server.requests("update.txt").back().target, "/update/update.txt");
  }
  // The check leaves update.ini in the application path.
  EXPECT_TRUE(std::filesystem::exists(appPath + "update.ini"));
  // An address that refuses connections is a failed fetch, not up to date.
  const auto none = UpdateCheck::Run(test::FakeService::refusedAddress(), appPath, TaskProgress::none());
  EXPECT_EQ(none.outcome, Outcome::FetchFailed);
}

}  // namespace
}  // namespace velqa
