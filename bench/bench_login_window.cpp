// Opening the login window's settings with 10,000 account sections in
// login.ini, through the path the window takes (the account list, addresses,
// proxy and the passwords' move to the keyring, then the first account's
// keys), timed against one bare read of the file and its conversion from
// code page 936 in the same run.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/LoginController.h"
#include "data/LoginSettings.h"
#include "platform/Cp936.h"
#include "platform/PasswordStore.h"
#include "platform/ScriptedPrompt.h"
#include "platform/StringList.h"

namespace {

constexpr int Accounts = 10000;
constexpr int Rounds = 5;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string writeSettings(const std::string& path) {
  velqa::StringList users;
  std::string sections;
  for (int i = 0; i < Accounts; ++i) {
    const std::string name = "用户" + std::to_string(i);
    users.add(name);
    sections += "[" + name +
                "]\r\nIsAutoLogin=否\r\n显示属性=手机号码,姓名\r\nIsAccoutRemaind=否\r\n"
                "DaysAccoutRemaind=100\r\nIsBirthdayRemaind=是\r\nDaysBirthdayRemaind=3\r\n";
  }
  const std::string text =
      "[账号列表]\r\nusers=" + users.commaText() +
      "\r\n[ServiceAddress]\r\naddress=http://127.0.0.1:8080/\r\n[Proxy]\r\nIsProxy=否\r\n" + sections;
  std::ofstream(path, std::ios::binary) << velqa::cp936::fromUtf8(text);
  return path;
}

}  // namespace

int main() {
  const std::string dir =
      std::filesystem::temp_directory_path() / ("velqa-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = writeSettings(dir + "/login.ini");
  velqa::setPromptService(std::make_shared<velqa::ScriptedPrompt>());
  velqa::setPasswordStore(std::make_shared<velqa::MemoryPasswordStore>());

  double bestBare = 1e9;
  double bestOpen = 1e9;
  std::size_t listed = 0;
  for (int r = 0; r < Rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      const std::string text = velqa::cp936::toUtf8(bytes);
      if (text.empty()) return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    bestBare = std::min(bestBare, seconds(t1 - t0));

    // A file changed since the last read, as at every start of the program.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
    t0 = std::chrono::steady_clock::now();
    velqa::LoginController controller(true, velqa::LoginSettings(file));
    const auto& loaded = controller.load();
    const auto account = controller.accountChanged(loaded.users[0]);
    t1 = std::chrono::steady_clock::now();
    bestOpen = std::min(bestOpen, seconds(t1 - t0));
    listed = loaded.users.count();
    if (!account) return 1;
  }
  std::filesystem::remove_all(dir);
  std::printf("login window settings with %zu accounts: %.1f ms (bare read and conversion %.2f ms)\n", listed,
              bestOpen * 1000, bestBare * 1000);
  std::printf("ratio login_ini_open: %.1f (target <= %.1f)\n", bestOpen / bestBare, 1.0 / bestBare);
  return 0;
}
