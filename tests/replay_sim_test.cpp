// The simulator keeps any run's last bout as a replay and plays one back:
// the replay's trace and frames are the recorded bout's, tick for tick, and
// a replay that cannot be read or no longer plays back as recorded is refused
// with one line before anything is shown.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "replay/replay_file.h"
#include "run/key_script.h"
#include "run/options.h"
#include "tools/sim/simulator.h"

namespace knl::sim {
namespace {

namespace fs = std::filesystem;
using run::KeyEvent;
using run::LoadKeyScript;
using run::ParseOptions;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Options Parsed(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Options o;
  std::string error;
  EXPECT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), &o, &error)) << error;
  return o;
}

std::string Simulate(const std::vector<std::string>& args) {
  std::ostringstream out;
  Summary summary;
  std::string error;
  EXPECT_EQ(RunSimulation(Parsed(args), out, &summary, &error), kExitOk) << error;
  return out.str();
}

class ReplayRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("replay_sim_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));  // two runs of the suite at once keep apart
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays the run with its trace and frames and keeps its last bout; plays
  // that back with trace and frames: the same bout, byte for byte.
  // PNG frames are slow to write: `every` keeps every so many.
  void ExpectPlaysBack(std::vector<std::string> args, int every = 5) {
    const std::string file = (dir_ / "bout.knlr").string();
    std::vector<std::string> record = args;
    const std::string frames_every = std::to_string(every);
    for (const std::string& a :
         std::vector<std::string>{"--trace", "--frames", (dir_ / "live").string(), "--frames-every",
                                  frames_every, "--save-replay", file}) {
      record.push_back(a);
    }
    const std::string live = Simulate(record);
    const std::string replayed = Simulate({"--replay", file, "--trace", "--frames",
                                           (dir_ / "replayed").string(), "--frames-every", frames_every});
    // The replay is the run's last bout: the trace from its last begin on.
    const std::size_t last_begin = live.rfind("{\"event\":\"begin\"");
    ASSERT_NE(last_begin, std::string::npos);
    EXPECT_EQ(replayed, live.substr(last_begin));

    int frames = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "replayed")) {
      ++frames;
      EXPECT_EQ(ReadAll(entry.path()), ReadAll(dir_ / "live" / entry.path().filename()))
          << entry.path().filename();
    }
    replay::Replay r;
    std::string error;
    ASSERT_TRUE(replay::LoadReplay(file, &r, &error)) << error;
    EXPECT_EQ(frames,
              static_cast<int>((r.first_tick + r.ticks - 2) / every - (r.first_tick - 2 + every) / every + 1))
        << r.first_tick << " " << r.ticks;
    EXPECT_LT(fs::file_size(file), 1000u);
  }

  fs::path dir_;
};

TEST_F(ReplayRun, AWatchedBoutPlaysBack) {
  ExpectPlaysBack({"--cpu", "watch", "--seed", "7", "--p1", "zan", "--p2", "myu"});
}

TEST_F(ReplayRun, ABoutOnRandomKeysPlaysBack) {
  ExpectPlaysBack({"--cpu", "2p", "--seed", "3", "--p1", "myu", "--mash", "9", "--select-ticks", "5"});
}

TEST_F(ReplayRun, TheLastOfSeveralBoutsPlaysBack) {
  ExpectPlaysBack({"--cpu", "watch", "--seed", "11", "--p1", "kotethu", "--p2", "zan", "--matches", "3"});
}

TEST_F(ReplayRun, ABoutCutOffPlaysBackToItsLastTick) {
  ExpectPlaysBack({"--cpu", "1p", "--seed", "5", "--mash", "2", "--ticks", "60"}, 1);
}

// A key script is one way to write a replay: its events are the replay's.
TEST_F(ReplayRun, AKeyScriptBecomesTheReplaysEvents) {
  const std::string script = (dir_ / "bout.keys").string();
  std::ofstream(script) << "14 down 100\n14 down 68\n20 up 100\n25 down 97\n26 up 97\n30 up 68\n";
  ExpectPlaysBack({"--keys", script, "--cpu", "none", "--seed", "2", "--ticks", "200"});
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(LoadKeyScript(script, &events, &error)) << error;
  replay::Replay r;
  ASSERT_TRUE(replay::LoadReplay((dir_ / "bout.knlr").string(), &r, &error)) << error;
  ASSERT_EQ(r.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(r.events[i].tick, events[i].tick);
    EXPECT_EQ(r.events[i].down, events[i].down);
    EXPECT_EQ(r.events[i].code, events[i].code);
  }
}

// Runs the simulator program; its exit status, stdout and stderr.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunProgram(const fs::path& dir, const std::string& args) {
  const fs::path out = dir / "out.txt";
  const fs::path err = dir / "err.txt";
  const std::string command =
      std::string(KNL_BUILD_DIR) + "/karstenelumdra-sim " + args + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadAll(out), ReadAll(err)};
}

TEST_F(ReplayRun, ABrokenFileIsOneLineAndExit2) {
  const fs::path file = dir_ / "broken.knlr";
  std::ofstream(file) << "KNLR\x01garbage";
  const Outcome o = RunProgram(dir_, "--replay " + file.string() + " --trace");
  EXPECT_EQ(o.status, kExitBadInput);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "karstenelumdra-sim: " + file.string() +
                       ": the replay is damaged: its length field says " + "1651663207 bytes\n");
}

TEST_F(ReplayRun, AReplayThatPlaysOtherwiseIsOneLineAndExit1) {
  const std::string file = (dir_ / "bout.knlr").string();
  Simulate({"--cpu", "watch", "--seed", "7", "--quiet", "--save-replay", file});
  replay::Replay r;
  std::string error;
  ASSERT_TRUE(replay::LoadReplay(file, &r, &error)) << error;
  r.final_sum ^= 1;
  ASSERT_TRUE(replay::SaveReplay(file, r, &error)) << error;
  const Outcome o = RunProgram(dir_, "--replay " + file + " --trace");
  EXPECT_EQ(o.status, kExitFailed);
  EXPECT_EQ(o.out, "") << "nothing of a replay that plays otherwise is shown";
  EXPECT_EQ(o.err.rfind("karstenelumdra-sim: " + file + ": the replay no longer plays back as recorded", 0),
            0u)
      << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
}

TEST(ReplayOptions, ClashesAreRefused) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--replay", "a.knlr", "--keys", "k.txt"},
                                             {"--replay", "a.knlr", "--mash", "1"},
                                             {"--replay", "a.knlr", "--join", "127.0.0.1:7770"},
                                             {"--replay", "a.knlr", "--save-replay", "b.knlr"},
                                             {"--save-replay", "b.knlr", "--sync-test", "2"},
                                             {"--replay", ""}}) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(static_cast<int>(argv.size()), argv.data(), &o, &error))
        << args[2 % args.size()];
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace knl::sim
