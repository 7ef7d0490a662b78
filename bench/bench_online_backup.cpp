// The online backup and the online restore of a 200 MB account database,
// each timed along the road the program takes (BackupRestore against the
// fake file host on loopback) against the bare form of the same work in the
// same run: for the backup, the engine's online backup (sqlite3's ".backup")
// and one zlib stream at level 9; for the restore, one bare download of the
// backup from the same host with libcurl, each piece unmasked and inflated
// into the file as it arrives, the engine's integrity check, ".backup" of the
// database being replaced (the safety copy) and ".restore" of the inflated
// file into it.
#include <curl/curl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/DatabaseConnection.h"
#include "data/MyADO.h"
#include "fakes/FakeService.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/CompressUnit.h"
#include "platform/AppPath.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t DatabaseBytes = 200'000'000;
constexpr std::size_t Buffer = 1 << 20;
constexpr int Rounds = 5;  // odd: the median is one round

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class Work>
double timed(Work work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return seconds(std::chrono::steady_clock::now() - t0);
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    fail("sqlite " + std::to_string(rc) + ": " + sqlite3_errmsg(db));
}

sqlite3* open(const std::string& path, int create = 0) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | create, nullptr),
        db);
  sqlite3_busy_timeout(db, static_cast<int>(velqa::DatabaseConnection::BusyTimeout.count()));
  return db;
}

// An account database of contacts and sent messages, as an operator's grows:
// numbers, names and texts that repeat in part.
void generate(const std::string& path) {
  std::printf("generating a %ju-byte account database (kept for later runs)...\n", DatabaseBytes);
  std::fflush(stdout);
  const std::string temp = path + ".part";
  fs::remove(temp);
  fs::copy_file(velqa::resourcePath() + "DataBase/smsdata.mdb", temp);
  sqlite3* db = open(temp);
  std::mt19937_64 random(2010);
  const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
  const char* const words[] = {"尊敬的客户", "您好",     "本周六",   "全场八折",     "欢迎光临", "回复TD退订",
                               "新品上市",   "会员专享", "限时优惠", "感谢您的支持", "详询",     "门店"};
  const auto text = [&](int pieces) {
    std::string t;
    for (int i = 0; i < pieces; ++i) t += words[random() % 12] + std::string(random() % 3 ? "，" : "！");
    return t + std::to_string(random() % 100000);
  };
  sqlite3_stmt* member = nullptr;
  sqlite3_stmt* send = nullptr;
  check(sqlite3_prepare_v2(
            db,
            "insert into member(name,mobilephone,phone,address,demo,birthday,sex,addtime,updatetime,lb)"
            " values(?,?,?,?,?,?,?,?,?,?)",
            -1, &member, nullptr),
        db);
  check(sqlite3_prepare_v2(
            db, "insert into send(sendphone,sendtime,sendcontent,sendresult,sendcount) values(?,?,?,?,?)", -1,
            &send, nullptr),
        db);
  const auto bind = [](sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  };
  for (int round = 0; fs::file_size(temp) < DatabaseBytes; ++round) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < 20000; ++i) {
      const std::string phone = "13" + std::to_string(100000000 + random() % 900000000);
      if (i % 4 == 0) {
        bind(member, 1, surnames[random() % 10] + std::string("先生") + std::to_string(random() % 1000));
        bind(member, 2, phone);
        bind(member, 3, "0371-" + std::to_string(60000000 + random() % 9999999));
        bind(member, 4, "河南省郑州市金水路" + std::to_string(random() % 300) + "号");
        bind(member, 5, text(2));
        bind(member, 6,
             "19" + std::to_string(60 + random() % 40) + "-0" + std::to_string(1 + random() % 9) + "-1" +
                 std::to_string(random() % 10));
        bind(member, 7, random() % 2 ? "男" : "女");
        bind(member, 8, "2010-07-01 08:05:09");
        bind(member, 9, "2010-07-01 08:05:09");
        sqlite3_bind_int(member, 10, static_cast<int>(random() % 40));
        check(sqlite3_step(member), db);
        sqlite3_reset(member);
      }
      bind(send, 1, phone);
      bind(send, 2,
           "2010-0" + std::to_string(1 + round % 9) + "-1" + std::to_string(round % 10) + " 15:00:00");
      bind(send, 3, text(5));
      bind(send, 4, random() % 20 ? "发送成功" : "号码错误");
      sqlite3_bind_int(send, 5, 1 + static_cast<int>(random() % 2));
      check(sqlite3_step(send), db);
      sqlite3_reset(send);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(member);
  sqlite3_finalize(send);
  sqlite3_close(db);
  fs::rename(temp, path);
}

// sqlite3's ".backup" and ".restore": the engine's online backup, whole.
void engineCopy(const std::string& from, const std::string& to) {
  sqlite3* source = open(from);
  sqlite3* target = open(to, SQLITE_OPEN_CREATE);
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE) fail("backup failed");
  sqlite3_backup_finish(backup);
  sqlite3_close(target);
  sqlite3_close(source);
}

void bareDeflate(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::vector<unsigned char> input(Buffer);
  std::vector<unsigned char> output(Buffer);
  z_stream z{};
  deflateInit(&z, 9);
  int flush = Z_NO_FLUSH;
  do {
    in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()));
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(in.gcount());
    flush = in ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      deflate(&z, flush);
      out.write(reinterpret_cast<char*>(output.data()),
                static_cast<std::streamsize>(output.size() - z.avail_out));
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
}

// The download, unmasked and inflated piece by piece into `to`.
class BareDownload {
 public:
  explicit BareDownload(const std::string& to) : out_(to, std::ios::binary), output_(Buffer) {
    inflateInit(&z_);
  }
  ~BareDownload() { inflateEnd(&z_); }

  void run(const std::string& url, const std::string& user, const std::string& password) {
    CURL* curl = curl_easy_init();
    if (!curl) fail("curl_easy_init failed");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &BareDownload::received);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) fail(std::string("bare download: ") + curl_easy_strerror(rc));
    if (!ended_) fail("bare download: the stream is cut short");
  }

 private:
  static std::size_t received(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<BareDownload*>(self)->feed(reinterpret_cast<unsigned char*>(data), size * count);
  }
  std::size_t feed(unsigned char* bytes, std::size_t size) {
    velqa::ScrambleBytes(bytes, size, offset_, velqa::ScrambleKey);
    offset_ += size;
    z_.next_in = bytes;
    z_.avail_in = static_cast<uInt>(size);
    while (z_.avail_in > 0 && !ended_) {
      z_.next_out = output_.data();
      z_.avail_out = static_cast<uInt>(output_.size());
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) fail("inflate failed");
      ended_ = rc == Z_STREAM_END;
      out_.write(reinterpret_cast<char*>(output_.data()),
                 static_cast<std::streamsize>(output_.size() - z_.avail_out));
    }
    return size;
  }

  std::ofstream out_;
  std::vector<unsigned char> output_;
  z_stream z_{};
  std::uint64_t offset_ = 0;
  bool ended_ = false;
};

void integrityCheck(const std::string& path) {
  sqlite3* db = open(path);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &stmt, nullptr), db);
  check(sqlite3_step(stmt), db);
  if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) != "ok")
    fail("database damaged");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

struct Round {
  double ours = 0;
  double bare = 0;
};

template <class Ours, class Bare>
Round pair(bool oursFirst, Ours ours, Bare bare) {
  Round round;
  if (oursFirst) {
    round.ours = timed(ours);
    round.bare = timed(bare);
  } else {
    round.bare = timed(bare);
    round.ours = timed(ours);
  }
  return round;
}

// The round whose ratio is the median.
Round median(std::vector<Round> rounds) {
  std::sort(rounds.begin(), rounds.end(),
            [](const Round& a, const Round& b) { return a.ours / a.bare < b.ours / b.bare; });
  return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
  const std::string cache = fs::current_path() / "bench-account-200mb.mdb";
  if (!fs::exists(cache) || fs::file_size(cache) < DatabaseBytes) generate(cache);
  const std::string dir = fs::temp_directory_path() / ("velqa-bench-" + std::to_string(getpid()));
  fs::create_directories(dir + "/DataBase/tempdata");
  const std::string live = dir + "/DataBase/alice.mdb";
  fs::copy_file(cache, live);

  velqa::test::FakeService host;
  host.setRecording(false);
  host.start();
  host.fileHostAccount("alice", "pw");
  velqa::MaintenanceContext context{
      dir + "/", live, "alice", "pw", host.baseAddress(), velqa::RestoreLimits{}};
  // The account database stays open in the program while it is copied.
  velqa::TMyADO open(live);

  const auto bareBackup = [&] {
    engineCopy(live, dir + "/bare.backup");
    bareDeflate(dir + "/bare.backup", dir + "/bare.z");
    fs::remove(dir + "/bare.backup");
  };
  const auto backup = [&] {
    const velqa::CommandResult up = velqa::BackupRestore::OnlineBackup(context, velqa::TaskProgress::none());
    if (!up.ok) fail(up.message);
  };
  const auto bareRestore = [&] {
    // The program's connection is closed here too: with it open, the bare
    // side's last close would leave the restored pages in the log for the
    // next connection to copy, outside its time.
    const velqa::TMyADO::Closed closed(open);
    BareDownload(dir + "/bare.inflated")
        .run(velqa::BackupRestore::BackupAddress(context), context.account, context.password);
    integrityCheck(dir + "/bare.inflated");
    engineCopy(live, dir + "/bare.safety");
    engineCopy(dir + "/bare.inflated", live);
    for (const char* name : {"/bare.inflated", "/bare.safety"}) fs::remove(dir + name);
  };
  const auto restore = [&] {
    // As the restore command runs it: the program's own connection closed
    // while the file is held alone, and opened again after.
    const velqa::TMyADO::Closed closed(open);
    const velqa::CommandResult back =
        velqa::BackupRestore::OnlineRestore(context, velqa::TaskProgress::none());
    if (!back.ok) fail(back.message);
  };
  // The machine may be busy with other work: each round times both sides
  // back to back, in turns as to which goes first, and the median round
  // stands for the whole.
  std::vector<Round> backups;
  std::vector<Round> restores;
  for (int round = 0; round < Rounds; ++round) {
    const bool oursFirst = round % 2 == 1;
    backups.push_back(pair(oursFirst, backup, bareBackup));
    restores.push_back(pair(oursFirst, restore, bareRestore));
    fs::remove(dir + "/bare.z");
  }
  const Round b = median(backups);
  const Round r = median(restores);

  // The command removes its working files: the file host keeps the upload.
  const auto uploaded = host.hostedFile("UserFile/alicedata.txt");
  if (!uploaded) fail("nothing was uploaded");
  std::printf("account database %.1f MB, online backup file %.1f MB\n", fs::file_size(live) / 1e6,
              uploaded->size() / 1e6);
  std::printf("online backup (median of %d rounds): BackupRestore %.2f s, .backup + zlib -9 %.2f s\n", Rounds,
              b.ours, b.bare);
  std::printf(
      "online restore (median of %d rounds): BackupRestore %.2f s, download + unmask + inflate + "
      "integrity_check + .backup + .restore %.2f s\n",
      Rounds, r.ours, r.bare);
  std::printf("ratio online backup: %.2f (target <= 1.2)\n", b.ours / b.bare);
  std::printf("ratio online restore: %.2f (target <= 1.2)\n", r.ours / r.bare);
  fs::remove_all(dir);
  return 0;
}
