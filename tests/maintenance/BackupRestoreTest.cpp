#include "maintenance/BackupRestore.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "data/MyADO.h"
#include "fakes/FakeService.h"
#include "gateway/HttpClient.h"
#include "maintenance/CompressUnit.h"
#include "maintenance/DatabaseRepair.h"
#include "platform/ScriptedPrompt.h"
#include "support/DatabaseDamage.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

// What the file host keeps: the bytes as a zlib stream at level 9, masked.
std::string hostForm(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), 9);
  out.resize(size);
  ScrambleBytes(reinterpret_cast<unsigned char*>(out.data()), out.size(), 0, ScrambleKey);
  return out;
}

class BackupRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prompt = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt);
    HttpClient::setTimeouts({});
    svc.start();
    svc.fileHostAccount("alice", "pw");
    context.appPath = home.path();
    context.databasePath = account("alice", 20, "mine");
    context.account = "alice";
    context.password = "pw";
    context.fileHost = svc.baseAddress();
    live = std::make_unique<TMyADO>(context.databasePath);
  }
  void TearDown() override {
    live.reset();
    svc.stop();
    setPromptService(nullptr);
  }

  std::string account(const std::string& name, int rows, const std::string& text) {
    const std::string path = home.newAccount(name);
    TMyADO db(path);
    for (int i = 0; i < rows; ++i)
      EXPECT_TRUE(db.ExecSQL("insert into member(name,mobilephone) values(?,?)",
                             {text, std::to_string(13900000000LL + i)}));
    return path;
  }
  // The open database as the operator sees it.
  std::string contents() {
    return live->QueryValue("select count(*) || ':' || ifnull(max(name),'') from member").value_or("");
  }

  test::TempHome home;
  test::FakeService svc;
  std::shared_ptr<ScriptedPrompt> prompt;
  MaintenanceContext context;
  std::unique_ptr<TMyADO> live;
};

TEST_F(BackupRestoreTest, SuggestedNameIsTheTimeYearFirst) {
  EXPECT_EQ(BackupRestore::SuggestedBackupName(localTime(2010, 7, 1, 8, 5, 9)), "20100701080509.dbk");
}

TEST_F(BackupRestoreTest, LocalBackupIsASnapshotThatNeverReplacesAFile) {
  const std::string target = home.path() + "20100701080509.dbk";
  const CommandResult made = BackupRestore::LocalBackup(context, target);
  EXPECT_TRUE(made.ok);
  EXPECT_EQ(made.message, "备份成功");
  EXPECT_EQ(TMyADO(target).QueryValue("select count(*) from member").value_or(""), "20");

  const std::string earlier = home.writeFile("old.dbk", "earlier");
  const CommandResult refused = BackupRestore::LocalBackup(context, earlier);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "备份失败：文件已存在：" + earlier);
  EXPECT_EQ(test::readFile(earlier), "earlier");
}

// Up and back: the host keeps the account's masked stream; a restore brings
// the data back into the open database and keeps what it replaced in
// DataBase/tempdata.
TEST_F(BackupRestoreTest, OnlineRoundTrip) {
  const CommandResult up = BackupRestore::OnlineBackup(context, TaskProgress::none());
  ASSERT_TRUE(up.ok) << up.message;
  EXPECT_EQ(up.message, "上传完成");
  EXPECT_FALSE(HttpClient::exists());
  const auto kept = svc.hostedFile("UserFile/alicedata.txt");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, test::readFile(BackupRestore::ScrambledFile(context)));
  EXPECT_FALSE(fs::exists(BackupRestore::WorkingDatabase(context)));

  const auto upload = svc.requests("upfile.asp").at(0);
  std::vector<std::string> names;
  for (const auto& part : upload.parts) names.push_back(part.name + (part.fileName.empty() ? "" : "(file)"));
  EXPECT_EQ(names, (std::vector<std::string>{"act", "enctype", "upcount", "filepath", "file1", "Submit",
                                             "account", "password", "file1(file)"}));
  EXPECT_EQ(upload.parts[4].content, "filename=\"" + BackupRestore::ScrambledFile(context) + "\"");
  EXPECT_EQ(upload.parts[8].fileName, "alicedata.txt");

  ASSERT_TRUE(live->ExecSQL("delete from member where id > 5"));
  ASSERT_TRUE(live->ExecSQL("update member set name='changed'"));
  const CommandResult back = BackupRestore::OnlineRestore(context, TaskProgress::none());
  ASSERT_TRUE(back.ok) << back.message;
  EXPECT_EQ(back.message, "下载完成!");
  EXPECT_EQ(contents(), "20:mine");
  EXPECT_EQ(TMyADO(BackupRestore::SafetyCopy(context)).QueryValue("select count(*) || max(name) from member"),
            "5changed");
  EXPECT_EQ(BackupRestore::SafetyCopy(context), home.path() + "DataBase/tempdata/alice.mdb");
}

TEST_F(BackupRestoreTest, TheHostRefusingTheUploadIsAFailure) {
  context.password = "wrong";
  CommandResult up = BackupRestore::OnlineBackup(context, TaskProgress::none());
  EXPECT_FALSE(up.ok);
  EXPECT_EQ(up.message, "上传失败!");
  EXPECT_FALSE(svc.hostedFile("UserFile/alicedata.txt"));

  context.fileHost = test::FakeService::refusedAddress();
  up = BackupRestore::OnlineBackup(context, TaskProgress::none());
  EXPECT_EQ(up.message.rfind("上传失败!\n", 0), 0u) << up.message;
}

// Nothing is uploaded from the files an earlier run left when this run's
// snapshot fails.
TEST_F(BackupRestoreTest, AFailedSnapshotUploadsNothing) {
  const std::string earlier = hostForm(test::readFile(context.databasePath));
  home.writeFile("alicedata.txt", earlier);
  home.writeFile("alice.txt", "old stream");
  context.databasePath = home.path() + "DataBase/gone.mdb";
  const CommandResult up = BackupRestore::OnlineBackup(context, TaskProgress::none());
  EXPECT_FALSE(up.ok);
  EXPECT_EQ(up.message.rfind("备份失败：", 0), 0u) << up.message;
  EXPECT_EQ(svc.requestCount("upfile.asp"), 0u);
  EXPECT_FALSE(fs::exists(home.path() + "alicedata.txt"));
}

// Every restore that fails leaves the open database as it was and says why.
TEST_F(BackupRestoreTest, FailingRestoresChangeNothing) {
  const std::string sound = test::readFile(account("other", 3, "theirs"));
  const std::string damaged = [&] {
    const std::string path = account("damaged", 3000, std::string(100, 'd'));
    const unsigned root = static_cast<unsigned>(
        std::stoul(*TMyADO(path).QueryValue("select rootpage from sqlite_schema where name='member'")));
    test::damagePage(path, root);
    return test::readFile(path);
  }();
  const std::string noMember = [&] {
    const std::string path = account("partial", 1, "x");
    EXPECT_TRUE(TMyADO(path).ExecSQL("drop table member"));
    return test::readFile(path);
  }();
  const std::string zlibStream = hostForm(sound);
  struct Case {
    const char* name;
    std::optional<std::string> hosted;  // the file the host keeps for alice
    const char* password;
    const char* reason;
  };
  const Case cases[] = {
      {"404", std::nullopt, "pw", "文件不存在!"},
      {"wrong password", zlibStream, "bad", "下载失败（HTTP 401）"},
      {"not zlib",
       [] {
         std::string b = "plain bytes, never compressed";
         ScrambleBytes(reinterpret_cast<unsigned char*>(b.data()), b.size(), 0, ScrambleKey);
         return b;
       }(),
       "pw", "解压文件时出现内部错误:\nincorrect header check"},
      {"truncated", zlibStream.substr(0, zlibStream.size() / 2), "pw", "解压文件时出现内部错误:\n"},
      {"not a database", hostForm("just some text\n"), "pw", "文件不是本程序的账户数据库"},
      {"Jet", hostForm(std::string("\0\1\0\0Standard Jet DB\0", 20) + std::string(2000, '\0')), "pw", "Jet"},
      {"missing tables", hostForm(noMember), "pw", "缺少表 member"},
      {"damaged page", hostForm(damaged), "pw", "数据库文件已损坏"},
  };
  // bob has logged in to the host but never uploaded.
  svc.fileHostAccount("bob", "pw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceContext attempt = context;
    attempt.password = c.password;
    if (c.hosted)
      svc.hostFile("UserFile/alicedata.txt", *c.hosted);
    else
      attempt.account = "bob";
    // An earlier download and working copy on disk are never used.
    home.writeFile(attempt.account + "data.txt", zlibStream);
    home.writeFile(attempt.account + ".mdb", sound);
    const CommandResult result = BackupRestore::OnlineRestore(attempt, TaskProgress::none());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind("还原失败，现有资料没有改变：", 0), 0u) << result.message;
    EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    EXPECT_EQ(contents(), "20:mine");
  }
}

TEST_F(BackupRestoreTest, LocalRestoreChecksTheFileAndNeverChangesIt) {
  const std::string chosen = account("older", 7, "older");
  const std::string before = test::readFile(chosen);
  const CommandResult result = BackupRestore::LocalRestore(context, chosen, TaskProgress::none());
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "还原成功!");
  EXPECT_EQ(contents(), "7:older");
  EXPECT_EQ(test::readFile(chosen), before);
  EXPECT_EQ(TMyADO(BackupRestore::SafetyCopy(context)).QueryValue("select count(*) from member"), "20");

  const std::string jet = home.writeFile("jet.dbk", std::string("\0\1\0\0Standard Jet DB\0", 20));
  EXPECT_NE(BackupRestore::LocalRestore(context, jet, TaskProgress::none()).message.find("Jet"),
            std::string::npos);
  const CommandResult self = BackupRestore::LocalRestore(context, context.databasePath, TaskProgress::none());
  EXPECT_FALSE(self.ok);
  EXPECT_EQ(contents(), "7:older");
}

TEST_F(BackupRestoreTest, RepairPutsTheCompactedCopyInPlace) {
  home.writeFile("data2010.mdb", "an earlier compaction");
  ASSERT_TRUE(live->ExecSQL("delete from member where id > 10"));
  const CommandResult repaired = DatabaseRepair::Run(context, TaskProgress::none());
  ASSERT_TRUE(repaired.ok) << repaired.message;
  EXPECT_EQ(repaired.message, "修复完成!");
  EXPECT_EQ(contents(), "10:mine");
  EXPECT_EQ(TMyADO(home.path() + "data2010.mdb").QueryValue("select count(*) from member"), "10");

  // A target that cannot be removed: nothing changes.
  fs::remove(home.path() + "data2010.mdb");
  fs::create_directories(home.path() + "data2010.mdb/inside");
  const CommandResult failed = DatabaseRepair::Run(context, TaskProgress::none());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.message.rfind("修复失败，现有资料没有改变：", 0), 0u) << failed.message;
  EXPECT_EQ(contents(), "10:mine");
}

}  // namespace
}  // namespace velqa
