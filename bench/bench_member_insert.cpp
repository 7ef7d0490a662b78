// Bulk insert of contacts through TMyADO (bound parameters, one transaction)
// against the sqlite3 shell's .import of the same rows into the same table of
// a copy of the template (its indexes in place). Prints both times and the
// ratio ours / shell; the target is 1.0 or less.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data/MyADO.h"
#include "platform/AppPath.h"
#include "support/MemberFill.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Row {
  std::string id, name, mobile, lb, addtime;
};

std::vector<Row> makeRows(std::size_t n) {
  std::mt19937_64 rng(20261214);
  std::vector<Row> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string mobile = velqa::test::randomMobile(rng);
    rows.push_back({std::to_string(i + 1), "联系人" + std::to_string(i), mobile, std::to_string(rng() % 20),
                    "2026-12-14 10:00:00"});
  }
  return rows;
}

// The table's columns in order: id,name,mobilephone,phone,address,demo,
// birthday,sex,email,addtime,updatetime,lb,xb. Empty fields are empty texts
// in both runs, as the shell's import stores them.
void writeCsv(const std::vector<Row>& rows, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (const auto& r : rows) {
    line.clear();
    line.append(r.id).append(",").append(r.name).append(",").append(r.mobile).append(",,,,,,,");
    line.append(r.addtime).append(",").append(r.addtime).append(",").append(r.lb).append(",\n");
    out << line;
  }
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double runOurs(const std::vector<Row>& rows, const std::string& db) {
  velqa::TMyADO ado(db);
  if (!ado.IsOpen()) throw std::runtime_error("cannot open " + db);
  const std::string sql =
      "insert into "
      "member(id,name,mobilephone,phone,address,demo,birthday,sex,email,addtime,updatetime,lb,xb) "
      "values(?,?,?,?,?,?,?,?,?,?,?,?,?)";
  const auto start = Clock::now();
  {
    velqa::TMyADO::Transaction t(ado);
    for (const auto& r : rows) {
      ado.ExecSQL(sql, {r.id, r.name, r.mobile, "", "", "", "", "", "", r.addtime, r.addtime, r.lb, ""})
          .throwIfFailed();
    }
    t.Commit();
  }
  return seconds(start);
}

double runShell(const std::string& csv, const std::string& db) {
  std::vector<std::string> args = {"sqlite3", "-bail", "-csv", db, ".import " + csv + " member"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start sqlite3");
  int status = 0;
  waitpid(pid, &status, 0);
  const double took = seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sqlite3 .import failed");
  return took;
}

std::string count(const std::string& db) {
  velqa::TMyADO ado(db);
  return ado.QueryValue("select count(*) || '/' || count(distinct mobilephone) from member").value_or("?");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const fs::path dir = fs::temp_directory_path() / ("velqa-bench-insert-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string templ = velqa::resourcePath() + "DataBase/smsdata.mdb";
  const std::string ours = (dir / "ours.mdb").string(), shell = (dir / "shell.mdb").string();
  const std::string csv = (dir / "rows.csv").string();
  fs::copy_file(templ, ours);
  fs::copy_file(templ, shell);

  const auto rows = makeRows(n);
  writeCsv(rows, csv);

  int rc = 0;
  try {
    const double shellSeconds = runShell(csv, shell);
    const double oursSeconds = runOurs(rows, ours);
    std::printf("rows: %zu\n", n);
    std::printf("sqlite3 .import: %.2f s (%s rows/distinct)\n", shellSeconds, count(shell).c_str());
    std::printf("TMyADO bound inserts: %.2f s (%s rows/distinct)\n", oursSeconds, count(ours).c_str());
    std::printf("ratio ours/shell: %.3f (target <= 1.0)\n", oursSeconds / shellSeconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
