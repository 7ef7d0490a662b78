#include "maintenance/BackupRestore.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "data/MyADO.h"
#include "fakes/FakeService.h"
#include "gateway/HttpClient.h"
#include "maintenance/CompressUnit.h"
#include "maintenance/DatabaseRepair.h"
#include "maintenance/InflateStream.h"
#include "maintenance/RestoreGuard.h"
#include "platform/ScriptedPrompt.h"
#include "support/DatabaseDamage.h"
#include "support/DatabasePeer.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;
using test::FakeReply;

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

// The same for a stream of `first` followed by zeros up to `total` bytes,
// deflated a piece at a time (a bomb: a few KB per MB).
std::string hostForm(const std::string& first, std::uint64_t total) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string out;
  std::vector<unsigned char> buffer(1 << 20);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  const auto pump = [&](const void* bytes, std::size_t size, int flush) {
    z.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  pump(first.data(), first.size(), Z_NO_FLUSH);
  for (std::uint64_t at = first.size(); at < total; at += zeros.size())
    pump(zeros.data(), static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), total - at)),
         Z_NO_FLUSH);
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  ScrambleBytes(reinterpret_cast<unsigned char*>(out.data()), out.size(), 0, ScrambleKey);
  return out;
}

// The first page of a database file, its header declaring `pages` pages
// (and that figure valid unless told otherwise).
std::string firstPage(const std::string& database, std::uint32_t pages, bool valid = true) {
  std::string page = test::readFile(database).substr(0, 4096);
  for (int i = 0; i < 4; ++i) page[28 + i] = static_cast<char>(pages >> (24 - 8 * i));
  if (!valid) page[95] = static_cast<char>(page[27] + 1);
  return page;
}

// The regular files directly in a folder.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

// Cancelled once `cancel` is set.
class CancelOnFlag final : public TaskProgress {
 public:
  explicit CancelOnFlag(const std::atomic<bool>& flag) : flag_(flag) {}
  void stage(const std::string&) override {}
  void percent(int) override {}
  bool cancelled() const override { return flag_; }

 private:
  const std::atomic<bool>& flag_;
};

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
  // A restore as the command runs it: with the program's own connection
  // closed, which would otherwise count as another user of the file.
  CommandResult localRestore(const MaintenanceContext& c, const std::string& chosen,
                             TaskProgress& progress = TaskProgress::none()) {
    TMyADO::Closed closed(*live);
    return BackupRestore::LocalRestore(c, chosen, progress);
  }
  CommandResult onlineRestore(const MaintenanceContext& c, TaskProgress& progress = TaskProgress::none()) {
    TMyADO::Closed closed(*live);
    return BackupRestore::OnlineRestore(c, progress);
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
  // The working files held the account's data: none stays behind.
  for (const std::string& working :
       {BackupRestore::ScrambledFile(context), BackupRestore::StreamFile(context),
        BackupRestore::WorkingDatabase(context)})
    EXPECT_FALSE(fs::exists(working)) << working;

  const auto upload = svc.requests("upfile.asp").at(0);
  std::vector<std::string> names;
  for (const auto& part : upload.parts) names.push_back(part.name + (part.fileName.empty() ? "" : "(file)"));
  EXPECT_EQ(names, (std::vector<std::string>{"act", "enctype", "upcount", "filepath", "file1", "Submit",
                                             "account", "password", "file1(file)"}));
  EXPECT_EQ(upload.parts[4].content, "filename=\"" + BackupRestore::ScrambledFile(context) + "\"");
  EXPECT_EQ(upload.parts[8].fileName, "alicedata.txt");

  ASSERT_TRUE(live->ExecSQL("delete from member where id > 5"));
  ASSERT_TRUE(live->ExecSQL("update member set name='changed'"));
  const CommandResult back = onlineRestore(context, TaskProgress::none());
  ASSERT_TRUE(back.ok) << back.message;
  EXPECT_EQ(back.message, "下载完成!");
  EXPECT_EQ(contents(), "20:mine");
  EXPECT_EQ(TMyADO(BackupRestore::SafetyCopy(context)).QueryValue("select count(*) || max(name) from member"),
            "5changed");
  EXPECT_EQ(BackupRestore::SafetyCopy(context), home.path() + "DataBase/tempdata/alice.mdb");
}

// Another copy of the program on the same account (here the program's road
// to the file in a process of its own) writes its send records through the
// connection it keeps open. A restore or a repair in this copy would write
// the whole file back under it and lose those rows: each is refused, says
// why, and changes nothing; every row of the other copy stays.
TEST_F(BackupRestoreTest, ARestoreOrRepairIsRefusedWhileAnotherCopyHasTheAccountOpen) {
  const std::string chosen = home.path() + "before.dbk";
  ASSERT_TRUE(BackupRestore::LocalBackup(context, chosen).ok);
  ASSERT_TRUE(BackupRestore::OnlineBackup(context, TaskProgress::none()).ok);
  const std::string inUse =
      "还原失败，现有资料没有改变：账户数据库正被另一个程序或窗口使用。请关闭其他正在使用此账户的程序后再还原"
      "数据。";
  struct Case {
    const char* name;
    std::function<CommandResult()> run;
    std::string refused;
  };
  const Case cases[] = {
      {"local restore", [&] { return localRestore(context, chosen); }, inUse},
      {"online restore", [&] { return onlineRestore(context); }, inUse},
      {"repair",
       [&] {
         TMyADO::Closed closed(*live);
         return DatabaseRepair::Run(context, TaskProgress::none());
       },
       std::string(DatabaseRepair::RepairFailed) + DatabaseRepair::RepairInUse},
  };
  test::DatabasePeer other;
  ASSERT_EQ(other.ask("open " + context.databasePath), "ok");
  int sent = 0;
  const auto send = [&](int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(other.ask("exec insert into send(sendphone,sendresult) values('" +
                          std::to_string(13700000000LL + sent++) + "','成功')"),
                "ok");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send(100);
    const CommandResult result = c.run();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.refused);
    send(100);
    EXPECT_EQ(other.ask("value select count(*) from send"), std::to_string(sent));
    EXPECT_EQ(contents(), "20:mine");
  }
  other.crash();
  EXPECT_EQ(live->QueryValue("select count(distinct sendphone) from send"), std::to_string(sent));
  EXPECT_FALSE(fs::exists(BackupRestore::WorkingDatabase(context)));

  // Once the other copy has gone, the same restore goes through.
  ASSERT_TRUE(live->ExecSQL("delete from member where id > 4"));
  const CommandResult restored = localRestore(context, chosen);
  EXPECT_TRUE(restored.ok) << restored.message;
  EXPECT_EQ(contents(), "20:mine");
}

// Work of this same program that still has the file open (a worker's
// connection) is no other program: a connection that is ending is waited
// for and the restore goes through; one that stays is named as the
// program's own, not as another program the operator should look for.
TEST_F(BackupRestoreTest, ARestoreWaitsForTheProgramsOwnWorkAndNamesItWhenItStays) {
  const std::string chosen = home.path() + "before.dbk";
  ASSERT_TRUE(BackupRestore::LocalBackup(context, chosen).ok);
  ASSERT_TRUE(live->ExecSQL("delete from member where id > 3"));
  {
    TMyADO worker(context.databasePath);
    const CommandResult refused = localRestore(context, chosen);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, std::string(BackupRestore::RestoreFailed) + BackupRestore::RestoreInUseHere);
    EXPECT_EQ(contents(), "3:mine");
  }
  // A worker whose connection closes while the restore waits for it.
  std::atomic<bool> opened{false};
  std::thread worker([&] {
    TMyADO db(context.databasePath);
    opened = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  while (!opened) std::this_thread::yield();
  const CommandResult restored = localRestore(context, chosen);
  worker.join();
  EXPECT_TRUE(restored.ok) << restored.message;
  EXPECT_EQ(contents(), "20:mine");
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceContext attempt = context;
    attempt.password = c.password;
    svc.hostFile("UserFile/alicedata.txt", *c.hosted);
    // An earlier download and working copy on disk are never used.
    home.writeFile("alicedata.txt", zlibStream);
    home.writeFile("alice.mdb", sound);
    const CommandResult result = onlineRestore(attempt, TaskProgress::none());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.rfind("还原失败，现有资料没有改变：", 0), 0u) << result.message;
    EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    EXPECT_EQ(result.message.find(BackupRestore::WorkingDatabase(context)), std::string::npos)
        << result.message;
    EXPECT_EQ(contents(), "20:mine");
    // No working copy is left, nor a piece of one.
    EXPECT_FALSE(fs::exists(BackupRestore::WorkingDatabase(context)));
    for (const std::string& name : filesIn(home.path())) EXPECT_EQ(name.find("alice.mdb"), std::string::npos);
  }
}

// An account that never uploaded: the host's "not found" is all there is to
// say. A refused restore names the backup the operator chose (the file, or
// the backup's address on the host), never the program's working copy.
TEST_F(BackupRestoreTest, TheRestoreTexts) {
  svc.fileHostAccount("bob", "pw");
  MaintenanceContext bob = context;
  bob.account = "bob";
  EXPECT_EQ(onlineRestore(bob, TaskProgress::none()).message, "文件不存在!");

  const std::string chosen = home.writeFile("notes.dbk", "some notes, not a database");
  EXPECT_EQ(localRestore(context, chosen, TaskProgress::none()).message,
            "还原失败，现有资料没有改变：文件不是本程序的账户数据库：" + chosen);
  svc.hostFile("UserFile/alicedata.txt", hostForm(std::string(200, 'x')));
  EXPECT_EQ(onlineRestore(context, TaskProgress::none()).message,
            "还原失败，现有资料没有改变：文件不是本程序的账户数据库：" + svc.baseAddress() +
                "UserFile/alicedata.txt");
}

// Backups whose database would go on acting once restored: each is refused,
// by a local restore and through the file host, naming what it holds; what
// the program itself makes of a database (columns of the operator's own, an
// older template's missing tables) is restored.
TEST_F(BackupRestoreTest, ABackupHoldingMoreThanTheProgramsSchemaIsRefused) {
  struct Case {
    const char* name;
    std::vector<const char*> statements;
    const char* reason;  // empty: restored
  };
  const Case cases[] = {
      {"trigger",
       {"create trigger wipe after insert on send begin delete from member; end"},
       "有本程序的数据库没有的触发器“wipe”"},
      {"view", {"create view everyone as select * from member"}, "有本程序的数据库没有的视图“everyone”"},
      {"virtual table",
       {"create virtual table notes using fts5(body)"},
       "有本程序的数据库没有的虚拟表“notes”"},
      {"another table", {"create table extra(x)"}, "有本程序的数据库没有的表“extra”"},
      {"another index",
       {"create index member_name on member(name)"},
       "有本程序的数据库没有的索引“member_name”"},
      {"a column with a default",
       {"alter table member add column bonus TEXT DEFAULT 'x'"},
       "表“member”有本程序没有定义的内容“bonus TEXT DEFAULT 'x'”"},
      {"a table defined otherwise",
       {"drop table receive",
        "create table receive (id INTEGER PRIMARY KEY AUTOINCREMENT, phone TEXT UNIQUE ON CONFLICT REPLACE, "
        "messagecontent TEXT, receivetime TEXT)"},
       "表“receive”有本程序没有定义的内容“phone TEXT UNIQUE ON CONFLICT REPLACE”"},
      {"columns of the operator's own",
       {"alter table member add column \"会员等级\" TEXT", "alter table member add column \"x y\" TEXT",
        "alter table member rename column \"会员等级\" to \"等级\"",
        "alter table member drop column \"x y\""},
       ""},
      {"an older template",
       {"drop table mmssend", "drop table mmstemp", "alter table member drop column email"},
       ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = account("backup" + std::to_string(++n), 3, c.name);
    {
      TMyADO db(file);
      for (const char* statement : c.statements) ASSERT_TRUE(db.ExecSQL(statement)) << statement;
    }
    const std::string chosen = home.path() + "backup" + std::to_string(n) + ".dbk";
    fs::copy_file(file, chosen);
    svc.hostFile("UserFile/alicedata.txt", hostForm(test::readFile(file)));
    for (const bool local : {true, false}) {
      const CommandResult result = local ? localRestore(context, chosen, TaskProgress::none())
                                         : onlineRestore(context, TaskProgress::none());
      if (*c.reason == '\0') {
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(contents(), "3:" + std::string(c.name));
        continue;
      }
      EXPECT_EQ(result.message, "还原失败，现有资料没有改变：文件中" + std::string(c.reason) + "：" +
                                    (local ? chosen : BackupRestore::BackupAddress(context)));
      EXPECT_FALSE(fs::exists(BackupRestore::WorkingDatabase(context)));
      // Nothing came along: a send leaves the contact book as it is.
      ASSERT_TRUE(live->ExecSQL("insert into send(sendphone) values('13900000000')"));
      EXPECT_EQ(contents(), "20:mine");
    }
  }
}

constexpr std::uint64_t MiB = 1 << 20;

// What the restore makes of a stream: raised by the inflater, the guard, or
// nothing; `writes` counts the guard's looks at the free space (one for the
// download's length, one for the size a header declares, one per piece).
std::string inflateGuarded(const std::string& stream, const std::string& dest, RestoreLimits limits,
                           std::atomic<int>& writes, TaskProgress& progress = TaskProgress::none()) {
  const auto free = limits.freeSpace;
  limits.freeSpace = [&writes, free](const std::string& folder) {
    ++writes;
    return free(folder);
  };
  try {
    RestoreGuard guard(fs::path(dest).parent_path(), "backup", limits, progress);
    InflateStream out(
        dest, limits.maxDatabaseBytes, ScrambleKey,
        [&guard](const unsigned char* bytes, std::size_t size) { guard.beforeDatabaseWrite(bytes, size); });
    guard.downloadLength(stream.size());
    out.feed(stream.data(), stream.size());
    out.finish();
    guard.finish();
  } catch (const RestoreRefused& e) {
    return e.what();
  } catch (const RestoreCancelled&) {
    return "cancelled";
  } catch (const InflateError& e) {
    return e.what();
  }
  return {};
}

// Backups that would inflate to far more than they are: each is refused
// before it writes more than its first piece, leaves nothing behind and
// changes nothing, whether it is handed over in one piece or downloaded.
// The limits are lowered where the real ones would take gigabytes.
TEST_F(BackupRestoreTest, ABombIsRefusedBeforeItFillsTheDisk) {
  const std::string sound = account("sound", 3, "theirs");
  const auto pages = static_cast<std::uint32_t>(fs::file_size(sound) / 4096);
  std::string noise(8192, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* name;
    std::string stream;
    std::uint64_t maxDatabase;
    std::uint64_t free;
    const char* reason;
  };
  const std::uint64_t plenty = 1ull << 40;
  const Case cases[] = {
      {"zeros", hostForm("", 64 * MiB), kMaxInflatedBytes, plenty, "文件不是本程序的账户数据库"},
      {"longer than its header", hostForm(firstPage(sound, pages), 64 * MiB), kMaxInflatedBytes, plenty,
       "更长"},
      {"more than the download can hold", hostForm(firstPage(sound, 1u << 18)), kMaxInflatedBytes, plenty,
       "不可能由"},
      {"more than allowed", hostForm(firstPage(sound, 64 * MiB / 4096), 64 * MiB), MiB, plenty,
       "超过了允许的 1 MB"},
      {"no room on the disk", hostForm(firstPage(sound, 48 * MiB / 4096), 64 * MiB), kMaxInflatedBytes,
       100 * MiB, "磁盘空间不足"},
      {"no size in its header", hostForm(firstPage(sound, pages, false), 64 * MiB), kMaxInflatedBytes, plenty,
       "没有记下数据库的大小"},
      {"shorter than its header", hostForm(firstPage(sound, 100) + noise), kMaxInflatedBytes, plenty,
       "不完整"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RestoreLimits limits{c.maxDatabase, 64 * MiB, [&c](const std::string&) { return c.free; }};
    std::atomic<int> writes = 0;
    const std::string piece = inflateGuarded(c.stream, home.path() + "piece.mdb", limits, writes);
    EXPECT_NE(piece.find(c.reason), std::string::npos) << piece;
    EXPECT_LE(writes, 3);

    context.restoreLimits = limits;
    svc.hostFile("UserFile/alicedata.txt", c.stream);
    const std::set<std::string> before = filesIn(home.path());
    const CommandResult result = onlineRestore(context, TaskProgress::none());
    EXPECT_EQ(result.message.rfind("还原失败，现有资料没有改变：", 0), 0u) << result.message;
    EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    EXPECT_EQ(filesIn(home.path()), before);
    EXPECT_EQ(contents(), "20:mine");
  }
}

// 取消 while a piece inflates: the next piece is not written.
TEST_F(BackupRestoreTest, CancellingStopsTheInflating) {
  const std::string sound = account("sound", 3, "theirs");
  const std::string bomb = hostForm(firstPage(sound, 48 * MiB / 4096), 48 * MiB);
  std::atomic<bool> cancel = false;
  CancelOnFlag progress(cancel);
  std::atomic<int> writes = 0;
  RestoreLimits limits;
  limits.freeSpace = [&](const std::string&) {
    if (writes >= 4) cancel = true;
    return 1ull << 40;
  };
  EXPECT_EQ(inflateGuarded(bomb, home.path() + "piece.mdb", limits, writes, progress), "cancelled");
  EXPECT_EQ(writes, 4);  // the length, the header and two pieces: not the third

  // Downloaded, the cancel comes while the stream arrives or inflates.
  cancel = false;
  std::atomic<int> calls = 0;
  context.restoreLimits.freeSpace = [&](const std::string&) {
    if (++calls >= 4) cancel = true;
    return 1ull << 40;
  };
  svc.hostFile("UserFile/alicedata.txt", bomb);
  const std::set<std::string> before = filesIn(home.path());
  EXPECT_EQ(onlineRestore(context, progress).message, "还原失败，现有资料没有改变：操作已取消");
  EXPECT_EQ(filesIn(home.path()), before);
  EXPECT_EQ(contents(), "20:mine");
}

// A download that declares more than the cap, or more than the disk has
// room for, is refused as soon as its headers are in: the host holds the
// body back, so waiting for it would not end.
TEST_F(BackupRestoreTest, ADownloadTooLargeIsRefusedAtItsHeaders) {
  FakeReply huge = FakeReply::raw(std::string(1000, 'h'));
  huge.kind = FakeReply::Kind::Hold;
  huge.announced = BackupRestore::MaxDownloadBytes + 1;
  svc.reply("alicedata.txt", huge);
  CommandResult result = onlineRestore(context, TaskProgress::none());
  EXPECT_EQ(result.message, "还原失败，现有资料没有改变：下载失败（回复超过了允许的大小（" +
                                std::to_string(BackupRestore::MaxDownloadBytes) + " 字节））");

  huge.announced = 1ull << 30;
  svc.reply("alicedata.txt", huge);
  context.restoreLimits.freeSpace = [](const std::string&) { return 512 * MiB; };
  result = onlineRestore(context, TaskProgress::none());
  EXPECT_EQ(
      result.message,
      "还原失败，现有资料没有改变：磁盘空间不足：还原还要写入 1024 MB，磁盘只有 512 MB可用，且须留出 256 MB");
  EXPECT_EQ(contents(), "20:mine");
}

TEST_F(BackupRestoreTest, LocalRestoreChecksTheFileAndNeverChangesIt) {
  const std::string chosen = account("older", 7, "older");
  const std::string before = test::readFile(chosen);
  const CommandResult result = localRestore(context, chosen, TaskProgress::none());
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "还原成功!");
  EXPECT_EQ(contents(), "7:older");
  EXPECT_EQ(test::readFile(chosen), before);
  EXPECT_EQ(TMyADO(BackupRestore::SafetyCopy(context)).QueryValue("select count(*) from member"), "20");

  const std::string jet = home.writeFile("jet.dbk", std::string("\0\1\0\0Standard Jet DB\0", 20));
  EXPECT_NE(localRestore(context, jet, TaskProgress::none()).message.find("Jet"), std::string::npos);
  const CommandResult self = localRestore(context, context.databasePath, TaskProgress::none());
  EXPECT_FALSE(self.ok);
  EXPECT_EQ(contents(), "7:older");
}

}  // namespace
}  // namespace velqa
