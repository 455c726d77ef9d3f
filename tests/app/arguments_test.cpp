// The game's command line: online play's faults are refused with one line
// and exit 2 before anything starts, and --version prints the project's
// version, as CMakeLists.txt writes it.
#include <gtest/gtest.h>

#include <QProcess>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/window_test_main.h"

namespace knl {
namespace {

struct GameRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the game in the build folder, beside its sheet, on the offscreen platform.
GameRun RunGame(const QStringList& args) {
  QProcess game;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("KNL_TEST_QUIT_MS", "3000");  // a case that wrongly starts still ends
  game.setProcessEnvironment(env);
  game.setWorkingDirectory(QString::fromUtf8(KNL_BUILD_DIR));
  game.start(QString::fromUtf8(KNL_BUILD_DIR "/karstenelumdra"), args);
  GameRun r;
  if (!game.waitForFinished(10000)) {
    game.kill();
    game.waitForFinished(1000);
    return r;
  }
  r.status = game.exitStatus() == QProcess::NormalExit ? game.exitCode() : -1;
  r.out = game.readAllStandardOutput().toStdString();
  r.err = game.readAllStandardError().toStdString();
  return r;
}

// The last line of stderr: the toolkit may say things of its own before.
std::string LastLine(const std::string& text) {
  const auto end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  const auto start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(ArgumentsTest, OnlinePlayFaultsAreRefusedWithOneLine) {
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"--host", "0", "--join", "127.0.0.1"}, "--host and --join exclude each other"},
      {{"--join", "127.0.0.1", "--host"}, "--host and --join exclude each other"},
      {{"--join", "gamebox", "--join", "gamebox"}, "--join is given twice"},
      {{"--join", "::1"}, "--join: \"::1\" is an IPv6 address; online play runs over IPv4 only"},
      {{"--join", "[::1]:7770"}, "is an IPv6 address"},
      {{"--join", "gamebox:0"}, "--join wants HOST or HOST:PORT, not \"gamebox:0\""},
      {{"--host", "192.0.2.7:7771"}, "the address 192.0.2.7 is not on this machine"},
  };
  for (const auto& c : cases) {
    const GameRun r = RunGame(c.args);
    const std::string shown = c.args.join(' ').toStdString();
    EXPECT_EQ(r.status, 2) << shown << ": " << r.err;
    const std::string line = LastLine(r.err);
    EXPECT_EQ(line.find("karstenelumdra: "), 0u) << shown << ": " << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << shown << ": " << line;
  }
}

TEST(ArgumentsTest, VersionIsTheProjectsVersion) {
  std::ifstream in(KNL_SOURCE_DIR "/CMakeLists.txt");
  std::stringstream text;
  text << in.rdbuf();
  const std::string cmake = text.str();
  // What follows "VERSION " in the project() line.
  const auto project = cmake.find("project(");
  const auto at = cmake.find("VERSION ", project);
  ASSERT_NE(at, std::string::npos);
  const std::string version = cmake.substr(at + 8, cmake.find_first_not_of("0123456789.", at + 8) - at - 8);
  ASSERT_FALSE(version.empty());
  const GameRun r = RunGame({"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "karstenelumdra " + version + "\n");
}

}  // namespace
}  // namespace knl

int main(int argc, char** argv) {
  return knl::test::RunWindowTests(argc, argv);
}
