// The login window's first paint with 10,000 account sections in login.ini
// (the list, each account's section as the program writes it), timed against
// the same window with one account: from the window's creation (the settings
// read, the boxes filled, the first account chosen) until its account box is
// painted offscreen. The login window is the first window of the program, so
// each showing runs in a process of its own, started for it; the two kinds
// take turns.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildOutput.h"
#include "Median.h"
#include "PaintWatch.h"
#include "app/LoginForm.h"
#include "platform/AtomicFile.h"
#include "platform/Cp936.h"
#include "platform/PasswordStore.h"
#include "platform/PromptService.h"
#include "platform/ScriptedPrompt.h"
#include "platform/StringList.h"

namespace {

using bench::median;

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

// The child: one showing of the login window of $VELQA_HOME; prints its time.
int showWindow(int argc, char** argv, int accounts) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velqa::setPromptService(std::make_shared<velqa::ScriptedPrompt>());
  velqa::setPasswordStore(std::make_shared<velqa::MemoryPasswordStore>());
  const auto t0 = std::chrono::steady_clock::now();
  velqa::TFormLogin form;
  auto* users = form.findChild<QComboBox*>("combousername");
  bench::PaintWatch watch;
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
  const bench::ChildOutput child =
      bench::runReading({self, "--show", std::to_string(accounts)},
                        bench::environmentWith({"VELQA_HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen",
                                                "XDG_RUNTIME_DIR=" + home.string()}));
  if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0 || child.text.empty())
    throw std::runtime_error("the window with " + std::to_string(accounts) + " accounts failed");
  return std::stod(child.text);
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
