#include "platform/IniFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "platform/Cp936.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace velqa {
namespace {

class IniFileTest : public testing::Test {
 protected:
  void writeBytes(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Code page 936 bytes of UTF-8 text, as the file holds them.
  static std::string gbk(const std::string& utf8) { return cp936::fromUtf8(utf8); }

  test::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  std::string path_ = scratch_.file("login.ini");
};

// A file as an older program left it: comments, blank lines, a key before any
// section, mixed line ends, odd spacing, Chinese names in code page 936.
std::string fixture() {
  return cp936::fromUtf8(
      "; 设置\r\n"
      "orphan=1\r\n"
      "[账号列表]\r\n"
      "users=张三,\"li si\"\r\n"
      "\r\n"
      "[Proxy]\n"
      "  IsProxy = 是  \r\n"
      "ProxyAddress=proxy.example\r\n"
      "; 注释\r\n"
      "\r\n"
      "[张三]\r\n"
      "显示属性=手机号码,姓名");
}

TEST_F(IniFileTest, ReadsCodePage936IgnoringCaseOfSectionsAndKeys) {
  writeBytes(fixture());
  IniFile ini(path_);
  EXPECT_EQ(ini.readString("账号列表", "USERS"), "张三,\"li si\"");
  EXPECT_EQ(ini.readString("proxy", "isproxy"), "是");  // blanks around key and value dropped
  EXPECT_EQ(ini.readString("张三", "显示属性"), "手机号码,姓名");
  EXPECT_EQ(ini.readString("Proxy", "ProxyPort", "8080"), "8080");
  EXPECT_EQ(ini.readString("Nowhere", "orphan", "d"), "d");  // a key outside any section belongs to none
  EXPECT_EQ(ini.sections(), (std::vector<std::string>{"账号列表", "Proxy", "张三"}));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnLines) {
  writeBytes(fixture());
  IniFile ini(path_);
  ini.writeString("PROXY", "isPROXY", "否");             // in place, other spelling
  ini.writeString("proxy", "ProxyPort", "3128");         // new key: after the section's last line
  ini.writeString("张三", "IsAutoLogin", "是");          // last line had no line end
  ini.writeString("Receive", "InitDate", "2024-01-02");  // new section at the end
  ini.deleteKey("账号列表", "Users");
  EXPECT_EQ(bytes(), gbk("; 设置\r\n"
                         "orphan=1\r\n"
                         "[账号列表]\r\n"
                         "\r\n"
                         "[Proxy]\n"
                         "isPROXY=否\r\n"
                         "ProxyAddress=proxy.example\r\n"
                         "; 注释\r\n"
                         "ProxyPort=3128\r\n"
                         "\r\n"
                         "[张三]\r\n"
                         "显示属性=手机号码,姓名\r\n"
                         "IsAutoLogin=是\r\n"
                         "[Receive]\r\n"
                         "InitDate=2024-01-02\r\n"));
  EXPECT_EQ(ini.readString("账号列表", "users", "gone"), "gone");
}

TEST_F(IniFileTest, DoubleByteCharactersAreNotFoldedOrSplitByteWise) {
  // 癆 and 癮 differ only in a trail byte that looks like "A" and "a"; 癩's
  // trail byte looks like "]".
  IniFile ini(path_);
  ini.writeString("癆", "k", "1");
  ini.writeString("癮", "k", "2");
  ini.writeString("癩x", "癩", "3");
  EXPECT_EQ(ini.readString("癆", "k"), "1");
  EXPECT_EQ(ini.readString("癮", "k"), "2");
  EXPECT_EQ(ini.readString("癩x", "癩"), "3");
}

TEST_F(IniFileTest, NamesAndValuesReadAsTheirTextNotTheirBytes) {
  // Keys whose trail bytes look like "A" and "a", and a byte that begins no
  // character before "=" and at the end of a value.
  writeBytes(gbk("[s]\r\n癆 = 1\r\n癮=2\r\n") + "\x81=3\r\nk=ab\x81\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.readString("s", "癆"), "1");
  EXPECT_EQ(ini.readString("s", "癮"), "2");
  EXPECT_EQ(ini.readString("s", "\xEF\xBF\xBD"), "3");  // U+FFFD stands for the lone byte
  EXPECT_EQ(ini.readString("s", "k"), "ab\xEF\xBF\xBD");
  ini.writeString("s", "癮", "5");
  EXPECT_EQ(ini.readString("s", "癆"), "1");
  EXPECT_EQ(ini.readString("s", "癮"), "5");
}

TEST_F(IniFileTest, ASnapshotReadsTheFileAsItStoodAndFindsEachSectionHoldingAKey) {
  writeBytes(
      gbk("Password=outside\r\n[a]\r\nPassword=1\r\n[b]\r\nx=2\r\n[A]\r\nPassword=3\r\n"
          "[张三]\r\n password = 秘密 \r\n"));
  IniFile ini(path_);
  const IniFile::Snapshot before = ini.snapshot();
  // The first section of a name holds the key as reads see it; a key before
  // any section belongs to none.
  EXPECT_EQ(before.sectionsWith("PASSWORD"),
            (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"张三", "秘密"}}));
  // Replaced by another program: the snapshot still reads what it saw.
  writeBytes("[a]\r\nx=9\r\n");
  fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(1));
  EXPECT_EQ(before.readString("a", "Password"), "1");
  EXPECT_EQ(before.sections(), (std::vector<std::string>{"a", "b", "A", "张三"}));
  EXPECT_EQ(ini.snapshot().readString("a", "Password", "gone"), "gone");
  EXPECT_TRUE(ini.snapshot().sectionsWith("password").empty());
  EXPECT_TRUE(IniFile(scratch_.file("missing.ini")).snapshot().sectionsWith("password").empty());

  // Only a later section of a name holds the key: reads see none, yet the
  // name is listed, with the empty value reads see.
  writeBytes("[a]\r\nx=1\r\n[b]\r\n[A]\r\nPassword=late\r\n");
  const IniFile::Snapshot later = IniFile(path_).snapshot();
  EXPECT_EQ(later.sectionsWith("password"), (std::vector<std::pair<std::string, std::string>>{{"a", ""}}));
  EXPECT_TRUE(later.holds("a", "PASSWORD"));
  EXPECT_FALSE(later.holds("b", "password"));
  EXPECT_EQ(later.readString("a", "password", "none"), "none");
}

// A folder, a pipe, a device or a socket where the file belongs: reads give
// their defaults at once (a pipe never holds the reader in open()), the kind
// is told, and no write puts a file in its place.
TEST_F(IniFileTest, WhatIsNoRegularFileReadsAsDefaultsAndIsLeftAsItIs) {
  const auto makeSocket = [](const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    IniFile::Found found;
    fs::file_type type;  // of the path itself, not followed
  } const cases[] = {
      {"folder", [](const std::string& p) { fs::create_directory(p); }, IniFile::Found::Directory,
       fs::file_type::directory},
      {"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, IniFile::Found::Pipe,
       fs::file_type::fifo},
      {"device by a link", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       IniFile::Found::Device, fs::file_type::symlink},
      {"socket", [&](const std::string& p) { ::close(makeSocket(p)); }, IniFile::Found::Socket,
       fs::file_type::socket},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = scratch_.file(std::string(c.what) + ".ini");
    c.make(path);
    IniFile ini(path);
    auto read = std::async(std::launch::async, [&ini] {
      return std::make_pair(ini.snapshot().found(), ini.readString("Proxy", "IsProxy", "否"));
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits in open()";
      // A writer lets the waiting open() go.
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(read.get(), std::make_pair(c.found, std::string("否")));
    EXPECT_THROW(ini.writeString("Proxy", "IsProxy", "是"), IniWriteError);
    EXPECT_THROW(ini.deleteKey("Proxy", "ProxyPass"), IniWriteError);
    EXPECT_EQ(fs::symlink_status(path).type(), c.type);
  }
  EXPECT_TRUE(fs::is_empty(scratch_.file("folder.ini")));
  EXPECT_EQ(IniFile(path_).snapshot().found(), IniFile::Found::Missing);
  writeBytes("[a]\r\n");
  EXPECT_EQ(IniFile(path_).snapshot().found(), IniFile::Found::File);
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndFirstWriteMakesIt) {
  IniFile ini(path_);
  EXPECT_EQ(ini.readString("账号列表", "users", "默认"), "默认");
  EXPECT_TRUE(ini.sections().empty());
  ini.deleteKey("账号列表", "users");
  EXPECT_FALSE(fs::exists(path_));

  ini.writeString("账号列表", "users", "a");
  EXPECT_EQ(bytes(), gbk("[账号列表]\r\nusers=a\r\n"));
}

TEST_F(IniFileTest, FileIsWrittenWithMode0600AndNoTemporaryFileStays) {
  writeBytes("[a]\r\nk=1\r\n");
  fs::permissions(path_, fs::perms(0644));
  IniFile ini(path_);
  ini.writeString("a", "k", "2");
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, FailedWriteRaisesUnableToWriteWithTheFileName) {
  const std::string missingFolder = (dir_ / "nowhere" / "login.ini").string();
  fs::create_directory(path_);  // the file's name is taken by a folder
  for (const auto& target : {missingFolder, path_}) {
    SCOPED_TRACE(target);
    IniFile ini(target);
    try {
      ini.writeString("Proxy", "IsProxy", "是");
      FAIL() << "no exception";
    } catch (const IniWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + target);
    }
    EXPECT_EQ(ini.readString("Proxy", "IsProxy", "否"), "否");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, RefusesTextThatWouldNotReadBackTheSame) {
  writeBytes("[a]\r\nk=1\r\n");
  IniFile ini(path_);
  EXPECT_THROW(ini.writeString("a", "k", "emoji 😀"), cp936::Unrepresentable);
  EXPECT_THROW(ini.writeString("a", "k", "1\r\n[b]"), std::invalid_argument);
  EXPECT_THROW(ini.writeString("a]b", "k", "1"), std::invalid_argument);
  EXPECT_THROW(ini.writeString("a", "k=x", "1"), std::invalid_argument);
  EXPECT_EQ(bytes(), "[a]\r\nk=1\r\n");
}

TEST_F(IniFileTest, LongValuesReadWhole) {
  IniFile ini(path_);
  const std::string names = std::string(2046, 'a') + "中文," + std::string(100000, 'b');
  ini.writeString("s", "users", names);
  EXPECT_EQ(ini.readString("s", "users"), names);
}

TEST_F(IniFileTest, ReadsFollowAChangeMadeBehindTheirBack) {
  writeBytes("[a]\r\nk=1\r\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.readString("a", "k"), "1");
  // The same size, written in place by another program.
  writeBytes("[a]\r\nk=2\r\n");
  fs::last_write_time(path_, fs::last_write_time(path_) + std::chrono::seconds(1));
  EXPECT_EQ(ini.readString("a", "k"), "2");
  ini.writeString("A", "K", "3");
  EXPECT_EQ(IniFile(path_).readString("a", "k"), "3");
}

TEST_F(IniFileTest, DeleteKeyRemovesEveryCopyInEverySectionOfTheNameOnly) {
  writeBytes(
      "[a]\r\nPassword=1\r\nx=2\r\npassword=3\r\n[b]\r\nPassword=4\r\n[A]\r\nPassword=5\r\ny=6\r\n"
      "[ a ]\r\nPASSWORD=7\r\n");
  IniFile ini(path_);
  ini.deleteKey("A", "PASSWORD");
  EXPECT_EQ(bytes(), "[a]\r\nx=2\r\n[b]\r\nPassword=4\r\n[A]\r\ny=6\r\n[ a ]\r\n");
  // Nothing to delete: the file is not replaced (a replacement gets a new inode).
  const auto inode = [this] {
    struct stat st {};
    ::stat(path_.c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  ini.deleteKey("a", "absent");
  ini.deleteKey("absent", "x");
  EXPECT_EQ(inode(), before);
}

}  // namespace
}  // namespace velqa
