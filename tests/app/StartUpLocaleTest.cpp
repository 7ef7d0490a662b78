// The process the program starts keeps a UTF-8 locale and Chinese texts on a
// system that has no Chinese locale installed (a stock system has only
// C.UTF-8), and its windows' titles reach the window system readable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempHome.h"

namespace velqa::test {
namespace {

// The value after "name=" on its own line of a child's output.
std::string field(const std::string& output, const std::string& name) {
  std::istringstream lines(output);
  std::string value = "<none>";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + "=", 0) == 0) value = line.substr(name.size() + 1);
  return value;
}

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (std::filesystem::path(dir) / program).string();
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The locale variables of the user's session, cleared, then those given.
std::vector<std::string> withLocale(const std::vector<std::string>& settings) {
  std::vector<std::string> argv{"/usr/bin/env"};
  for (const char* name :
       {"LC_ALL", "LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME"}) {
    argv.push_back("-u");
    argv.push_back(name);
  }
  argv.insert(argv.end(), settings.begin(), settings.end());
  return argv;
}

struct LocaleCase {
  const char* name;
  std::vector<std::string> settings;
};

TEST(StartUpLocale, TheProcessKeepsAUtf8LocaleAndChineseTextsWhateverTheSessionSays) {
  const TempHome home;
  const LocaleCase cases[] = {
      {"C.UTF-8 in LC_ALL", {"LC_ALL=C.UTF-8"}},
      {"C.UTF-8 in LANG", {"LANG=C.UTF-8"}},
      {"the plain C locale", {"LC_ALL=C"}},
      {"nothing set", {}},
      {"a locale the system lacks", {"LANG=xx_YY.ISO-8859-1"}},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto argv = withLocale(c.settings);
    argv.push_back("QT_QPA_PLATFORM=offscreen");
    argv.push_back(VELQA_FIRST_WINDOW);
    ChildProcess program(argv);
    const std::string output = program.readUntil("<<shown>>");
    EXPECT_EQ(field(output, "codeset"), "UTF-8") << output;
    EXPECT_EQ(field(output, "language"), "zh_CN") << output;
    EXPECT_EQ(field(output, "system"), "zh_CN") << output;
    EXPECT_EQ(field(output, "ok"), "确定") << output;
  }
}

// An X server of the test's own, on the first free display.
class XServer {
 public:
  explicit XServer(const std::string& xvfb)
      : process_({xvfb, "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}) {
    // Xvfb's notes on its keyboard come before the display number.
    for (;;) {
      const std::string line = process_.readUntil("\n");
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
        display_ = ":" + line;
        return;
      }
    }
  }
  ~XServer() { process_.kill(SIGTERM); }
  const std::string& display() const { return display_; }

 private:
  ChildProcess process_;
  std::string display_;
};

// What tools, window managers and accessibility bridges that read WM_NAME
// find: the title in the characters it was given, not its UTF-8 bytes taken
// for Latin-1.
TEST(StartUpLocale, TheLoginWindowsTitleReachesTheWindowSystemReadable) {
  const std::string xvfb = onPath("Xvfb");
  const std::string xprop = onPath("xprop");
  if (xvfb.empty() || xprop.empty())
    GTEST_SKIP() << "Xvfb and xprop are not installed (scripts/deps.sh installs them)";
  const TempHome home;
  const XServer server(xvfb);
  auto argv = withLocale({"LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.display()});
  argv.push_back(VELQA_FIRST_WINDOW);
  ChildProcess program(argv);
  const std::string output = program.readUntil("<<shown>>");
  EXPECT_EQ(field(output, "codeset"), "UTF-8") << output;
  const std::string window = field(output, "window");
  ASSERT_NE(window, "0") << output;

  auto read = withLocale({"LC_ALL=C.UTF-8", xprop, "-display", server.display(), "-id", window, "WM_NAME"});
  ChildProcess reader(read);
  ASSERT_EQ(reader.wait(), 0);
  const std::string property = reader.readUntil("\n");
  EXPECT_NE(property.find(" = \"系统登录\""), std::string::npos) << property;
}

}  // namespace
}  // namespace velqa::test
