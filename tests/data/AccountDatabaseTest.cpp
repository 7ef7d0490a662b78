#include "data/AccountDatabase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/MyADO.h"
#include "platform/ScriptedPrompt.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

class AccountDatabaseUsable : public testing::Test {
 protected:
  void SetUp() override {
    setPromptService(prompt_);
    file_ = home_.newAccount("tester");
    TMyADO db(file_);
    TMyADO::Transaction tx(db);
    for (int i = 0; i < 500; ++i)
      ASSERT_TRUE(db.ExecSQL("insert into member(name, mobilephone) values(?, ?)",
                             {SqlValue(std::string(100, 'n')), SqlValue("13800138000")}));
    tx.Commit();
  }
  void TearDown() override { setPromptService(nullptr); }

  test::TempHome home_;
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
  std::string file_;
};

TEST_F(AccountDatabaseUsable, DamagePastTheFirstPageIsFoundBeforeAnyWrite) {
  ASSERT_EQ(AccountDatabase::CheckUsable(file_), "");
  const auto size = fs::file_size(file_);
  ASSERT_GT(size, 8 * 4096u);
  {
    std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(size - 2 * 4096));
    f << std::string(4096, '\xFF');
  }
  // The header and the table list still read: only a look at every page tells.
  EXPECT_EQ(AccountDatabase::Check(file_), "");
  EXPECT_NE(AccountDatabase::CheckUsable(file_).find("账户数据库文件已损坏"), std::string::npos)
      << AccountDatabase::CheckUsable(file_);
}

// Run in a child with a mount namespace of its own, so the read-only file
// system it makes is gone with it whatever happens.
TEST_F(AccountDatabaseUsable, ADatabaseOnAReadOnlyFileSystemIsRefused) {
  const std::string mountPoint = home_.path() + "ro";
  fs::create_directory(mountPoint);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    std::string result = "skip";
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=16m") == 0) {
      const std::string copy = mountPoint + "/tester.mdb";
      fs::copy_file(file_, copy);
      if (mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
        result = AccountDatabase::Check(copy) + "|" + AccountDatabase::CheckUsable(copy);
    }
    [[maybe_unused]] const auto written = write(out[1], result.data(), result.size());
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (result == "skip") GTEST_SKIP() << "no mount namespace here";
  const auto bar = result.find('|');
  ASSERT_NE(bar, std::string::npos) << result;
  // The account databases run in WAL mode, which cannot even be read where
  // its log cannot be made: both checks refuse, and both say why.
  EXPECT_EQ(result.find("账户数据库文件无法写入"), 0u) << result;
  EXPECT_NE(result.find("账户数据库文件无法写入", bar), std::string::npos) << result;
}

}  // namespace
}  // namespace velqa
