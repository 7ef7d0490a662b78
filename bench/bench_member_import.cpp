// The contact import wizard's two imports of 1,000,000 rows into a group of a
// copy of the template: a text file of numbers, and a workbook sheet with four
// columns mapped. Each is set against the sqlite3 shell's .import of the same
// rows, then the same insert into member and the same de-duplication, on a
// copy with the same settings. Every run is a process of its own, so that no
// side reuses memory the other touched; the rounds alternate the sides and
// the median round is reported. Run it pinned to two CPUs (taskset -c 0,1):
// the workbook is parsed by its reading process on one while the rows go in
// on the other.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Median.h"
#include "contacts/MemberImport.h"
#include "data/MyADO.h"
#include "platform/AppPath.h"
#include "support/MemberFill.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;

constexpr char kNow[] = "2026-01-05 10:00:00";
constexpr std::int64_t kGroup = 7;

struct Row {
  std::string mobile, name, address, demo;
};

std::vector<Row> makeRows(std::size_t n) {
  std::mt19937_64 rng(20260105);
  const char* streets[] = {"中关村大街", "建国路", "人民南路", "解放北路", "长江中路"};
  std::vector<Row> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string mobile = velqa::test::randomMobile(rng);
    rows.push_back({mobile, "联系人" + std::to_string(i),
                    std::string(streets[rng() % 5]) + std::to_string(rng() % 999) + "号",
                    "备注" + std::to_string(rng() % 100)});
  }
  return rows;
}

void writeNumbers(const std::vector<Row>& rows, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& r : rows) out << r.mobile << "\r\n";
}

void writeCsv(const std::vector<Row>& rows, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& r : rows) out << r.mobile << ',' << r.name << ',' << r.address << ',' << r.demo << '\n';
}

void writeWorkbook(const std::vector<Row>& rows, const std::string& path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "联系人");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto r = static_cast<lxw_row_t>(i);
    worksheet_write_number(sheet, r, 0, std::strtod(rows[i].mobile.c_str(), nullptr), nullptr);
    worksheet_write_string(sheet, r, 1, rows[i].name.c_str(), nullptr);
    worksheet_write_string(sheet, r, 2, rows[i].address.c_str(), nullptr);
    worksheet_write_string(sheet, r, 3, rows[i].demo.c_str(), nullptr);
  }
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

// A fresh copy of the template with the target group.
std::string freshBook(const fs::path& dir, const std::string& name) {
  const std::string path = (dir / name).string();
  fs::remove(path);
  fs::remove(path + "-wal");
  fs::remove(path + "-shm");
  fs::copy_file(velqa::resourcePath() + "DataBase/smsdata.mdb", path);
  velqa::TMyADO db(path);
  db.ExecSQL("insert into membertype(lbid,lbname,lborder,sjid,addtime,updatetime) values(?,?,?,?,?,?)",
             {kGroup, "导入", 1, 0, kNow, kNow})
      .throwIfFailed();
  return path;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Runs work in a child process and returns the seconds it reports.
double inChild(const std::function<double()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double took = -1;
    try {
      took = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "run failed: %s\n", e.what());
    }
    if (write(fds[1], &took, sizeof took) != sizeof took) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double took = -1;
  const bool got = read(fds[0], &took, sizeof took) == sizeof took;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || took < 0) throw std::runtime_error("a run failed");
  return took;
}

double runShell(const std::string& db, const std::string& script) {
  std::vector<std::string> args = {"sqlite3", "-bail", db, ".read " + script};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  // The pragmas' answers are not wanted on the screen.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start sqlite3");
  int status = 0;
  waitpid(pid, &status, 0);
  const double took = seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sqlite3 failed");
  return took;
}

// The shell's side: the same settings as the program's connections, the rows
// imported, then moved into the group and de-duplicated in one transaction.
std::string shellScript(const fs::path& dir, const std::string& name, const std::string& file,
                        const std::string& columns, const std::string& select) {
  const std::string path = (dir / name).string();
  std::ofstream out(path);
  out << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\nPRAGMA cache_size=-262144;\n"
      << "CREATE TEMP TABLE staging(" << columns << ");\n"
      << ".import --csv --schema temp " << file << " staging\n"
      << "BEGIN;\n"
      << "INSERT INTO member(" << select << ") SELECT " << columns << ",'" << kNow << "','" << kNow << "',"
      << kGroup << " FROM temp.staging;\n"
      << "WITH twice(number) AS (SELECT mobilephone FROM member WHERE lb=" << kGroup
      << " AND mobilephone<>'' GROUP BY mobilephone HAVING count(*)>1) DELETE FROM member WHERE lb=" << kGroup
      << " AND mobilephone IN twice AND id NOT IN (SELECT min(id) FROM member WHERE lb=" << kGroup
      << " AND mobilephone IN twice GROUP BY mobilephone);\n"
      << "COMMIT;\n";
  return path;
}

std::string counts(const std::string& db) {
  velqa::TMyADO ado(db);
  return ado
      .QueryValue(
          "select count(*) || ' rows, ' || count(distinct mobilephone) || ' numbers' from member "
          "where lb=?",
          {kGroup})
      .value_or("?");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path dir = fs::temp_directory_path() / ("velqa-bench-import-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int rc = 0;
  try {
    const auto rows = makeRows(n);
    const std::string numbers = (dir / "numbers.txt").string();
    const std::string csv = (dir / "rows.csv").string();
    const std::string xlsx = (dir / "rows.xlsx").string();
    writeNumbers(rows, numbers);
    writeCsv(rows, csv);
    writeWorkbook(rows, xlsx);
    const std::string textScript =
        shellScript(dir, "text.sql", numbers, "F1", "mobilephone,addtime,updatetime,lb");
    const std::string sheetScript = shellScript(dir, "sheet.sql", csv, "F1,F2,F3,F4",
                                                "mobilephone,name,address,demo,addtime,updatetime,lb");
    velqa::MemberImport::Mapping mapping;
    mapping.columns = {{"mobilephone", 0}, {"name", 1}, {"address", 2}, {"demo", 3}};

    std::vector<double> textOurs, textShell, sheetOurs, sheetShell;
    for (int round = 0; round < rounds; ++round) {
      // The sides take turns going first.
      const auto shellText = [&] {
        textShell.push_back(runShell(freshBook(dir, "shell-text.mdb"), textScript));
      };
      const auto oursText = [&] {
        const std::string db = freshBook(dir, "ours-text.mdb");
        textOurs.push_back(inChild([&] {
          velqa::TMyADO ado(db);
          const auto start = Clock::now();
          velqa::MemberImport::ImportNumberFile(ado, numbers, kGroup, kNow);
          return seconds(start);
        }));
      };
      const auto shellSheet = [&] {
        sheetShell.push_back(runShell(freshBook(dir, "shell-sheet.mdb"), sheetScript));
      };
      const auto oursSheet = [&] {
        const std::string db = freshBook(dir, "ours-sheet.mdb");
        sheetOurs.push_back(inChild([&] {
          velqa::TMyADO ado(db);
          const auto start = Clock::now();
          velqa::MemberImport::ImportSheet(ado, {xlsx, 0}, mapping, kGroup, kNow);
          return seconds(start);
        }));
      };
      if (round % 2 == 0) {
        shellText(), oursText(), shellSheet(), oursSheet();
      } else {
        oursText(), shellText(), oursSheet(), shellSheet();
      }
    }
    std::printf("rows: %zu, rounds: %d (median round)\n", n, rounds);
    std::printf("text file: import %.2f s (%s), sqlite3 .import + insert + de-duplication %.2f s (%s)\n",
                median(textOurs), counts((dir / "ours-text.mdb").string()).c_str(), median(textShell),
                counts((dir / "shell-text.mdb").string()).c_str());
    std::printf(
        "workbook: import %.2f s (%s), sqlite3 .import of the same rows as CSV + insert + "
        "de-duplication %.2f s (%s)\n",
        median(sheetOurs), counts((dir / "ours-sheet.mdb").string()).c_str(), median(sheetShell),
        counts((dir / "shell-sheet.mdb").string()).c_str());
    std::printf("ratio member_import_text: %.3f (target <= 1.0)\n", median(textOurs) / median(textShell));
    std::printf("ratio member_import_workbook: %.3f (target <= 1.2)\n",
                median(sheetOurs) / median(sheetShell));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  // A third argument "keep" leaves the files for a look.
  std::error_code ec;
  if (!(argc > 3 && std::string(argv[3]) == "keep")) fs::remove_all(dir, ec);
  return rc;
}
