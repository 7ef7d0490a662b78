// The login window's first paint with 10,000 account sections in login.ini
// (the list, each account's section as the program writes it), timed against
// the same window with one account: from the window's creation (the settings
// read, the boxes filled, the first account chosen) until its account box is
// painted offscreen. The login window is the first window of the program, so
// each showing runs in a process of its own, started for it; the two kinds
// take turns.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/LoginForm.h"
#include "platform/AtomicFile.h"
#include "platform/Cp936.h"
#include "platform/PasswordStore.h"
#include "platform/PromptService.h"
#include "platform/ScriptedPrompt.h"
#include "platform/StringList.h"

extern char** environ;

namespace {

constexpr int Accounts = 10000;
constexpr int Rounds = 7;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string settings(int accounts) {
  velqa::StringList users;
  std::string sections;
  for (int i = 0; i < accounts; ++i) {
    const std::string name = "用户" + std::to_string(i);
    users.add(name);
    sections += "[" + name +
                "]\r\nIsAutoLogin=否\r\n显示属性=手机号码,姓名\r\nIsAccoutRemaind=否\r\n"
                "DaysAccoutRemaind=100\r\nIsBirthdayRemaind=是\r\nDaysBirthdayRemaind=3\r\n";
  }
  return velqa::cp936::fromUtf8("[账号列表]\r\nusers=" + users.commaText() +
                                "\r\n[ServiceAddress]\r\naddress=http://127.0.0.1:8080/\r\n[Proxy]\r\n"
                                "IsProxy=否\r\n" +
                                sections);
}

class PaintWatch : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// The child: one showing of the login window of $VELQA_HOME; prints its time.
int showWindow(int argc, char** argv, int accounts) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velqa::setPromptService(std::make_shared<velqa::ScriptedPrompt>());
  velqa::setPasswordStore(std::make_shared<velqa::MemoryPasswordStore>());
  const auto t0 = std::chrono::steady_clock::now();
  velqa::TFormLogin form;
  auto* users = form.findChild<QComboBox*>("combousername");
  PaintWatch watch;
  users->installEventFilter(&watch);
  form.show();
  while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double s = seconds(std::chrono::steady_clock::now() - t0);
  if (users->count() != accounts || users->currentText() != "用户0") {
    std::fprintf(stderr, "the window listed %d accounts\n", users->count());
    return 1;
  }
  std::printf("%.9f\n", s);
  return 0;
}

// Runs this program as the child for the program directory `home`.
double timeChild(const std::string& self, const std::filesystem::path& home, int accounts) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> args = {self, "--show", std::to_string(accounts)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"VELQA_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                                  "XDG_RUNTIME_DIR=" + home.string()};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("VELQA_HOME=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
        entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + self);
  std::string text;
  char buf[64];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
    throw std::runtime_error("the window with " + std::to_string(accounts) + " accounts failed");
  return std::stod(text);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--show") return showWindow(argc, argv, std::atoi(argv[2]));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velqa-bench-login-" + std::to_string(getpid()));
  int rc = 0;
  try {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::filesystem::path one = dir / "one";
    const std::filesystem::path many = dir / "many";
    for (const auto& [home, accounts] : {std::pair{one, 1}, std::pair{many, Accounts}}) {
      std::filesystem::create_directories(home);
      std::filesystem::permissions(home, std::filesystem::perms::owner_all);
      velqa::writeFileAtomically((home / "login.ini").string(), settings(accounts));
      timeChild(self, home, accounts);  // the program directory seeded, the files in the page cache
    }
    std::vector<double> ones, manys;
    for (int r = 0; r < Rounds; ++r) {
      ones.push_back(timeChild(self, one, 1));
      manys.push_back(timeChild(self, many, Accounts));
    }
    std::printf(
        "login window first paint (medians of %d): %.1f ms with %d account sections, %.1f ms with one\n",
        Rounds, median(manys) * 1000, Accounts, median(ones) * 1000);
    std::printf("ratio login_window_paint: %.2f (target <= 2)\n", median(manys) / median(ones));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    rc = 1;
  }
  std::filesystem::remove_all(dir);
  return rc;
}
