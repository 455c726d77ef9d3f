// A page and a desktop in one room of a relay on 127.0.0.1: the desktop is
// the simulator itself (--create-room or --join-room), the page a stand-in
// written here (the probe's WebSocket client under the page's RelayedLink and
// its session transport) that plays the simulator's own run. Whichever side
// makes the room, over a clean or a delayed link, both confirm the same trace
// as the offline run of both scripts, as two pages do; the relay stopped
// mid-bout ends both sides with a message. Every wait is bounded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/room_code.h"
#include "relay/options.h"
#include "support/page_stand_in.h"
#include "support/thread_relay.h"
#include "tools/sim/net_pair.h"
#include "tools/sim/net_run.h"

namespace knl::sim {
namespace {

// The build directory macro has to be a string literal, since it is joined to the file name at
// compile time.
const std::string kSim = KNL_BUILD_DIR "/karstenelumdra-sim";
const std::string kSheet = KNL_BUILD_DIR "/KNLumdra.bmp";

// A file that cannot be opened reads as an empty string, so a caller polling for output simply
// finds nothing yet.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The simulator in a process of its own, its output in files.
class SimProcess {
 public:
  SimProcess(const std::vector<std::string>& args, const std::string& dir)
      : out_(dir + "/sim.out"), err_(dir + "/sim.err") {
    std::vector<std::string> all{kSim};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, so that vector must be complete before they are
    // taken and must outlive the spawn call.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Output and errors go to separate files so that the trace can be compared whole, with no
    // status lines mixed in.
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed spawn leaves -1, which started() reports and which keeps Code() and the destructor
    // from waiting on or killing anything.
    if (posix_spawn(&pid_, kSim.c_str(), &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~SimProcess() {
    // Only a child not yet reaped is killed: once waitpid has collected it, its number may belong
    // to another process. The wait after the kill keeps it from staying behind as a zombie.
    if (pid_ > 0 && code_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // Its exit status once it has ended, else -1.
  int Code() {
    int status = 0;
    // WNOHANG returns 0 while the child runs, so this never blocks. A child can be collected only
    // once, hence the status is kept in code_. Death by a signal becomes 128, so a crash is not
    // taken for a process still running.
    if (code_ < 0 && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return code_;
  }
  int WaitMs(int ms) {
    // Polls in steps of 10 ms and stops early once the process ends; -1 from the final call means
    // it was still running when the time ran out.
    for (int i = 0; i < ms / 10 && Code() < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Code();
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int code_ = -1;
};

std::vector<KeyEvent> HostKeys() {
  return {{10, true, 102}, {30, false, 102}, {40, true, 97},
          {44, false, 97}, {90, true, 100},  {120, false, 100}};
}
std::vector<KeyEvent> GuestKeys() {
  return {{12, true, 68}, {25, false, 68}, {50, true, 88}, {53, false, 88}, {70, true, 67}, {75, false, 67}};
}

class CrossPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side apart. The name of a parameterised test
    // contains a slash, so the path can be nested and create_directories is needed to make both
    // levels.
    dir_ = std::filesystem::temp_directory_path() /
           ("knl-cross-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    host_keys_ = WriteKeyScript(HostKeys());
    guest_keys_ = WriteKeyScript(GuestKeys());
    relay::ServerOptions options = test::ThreadRelay::Defaults();
    options.max_rooms = 10;
    relay_ = std::make_unique<test::ThreadRelay>(options);
    // A fatal failure here makes the test framework skip the test body, but TearDown still runs.
    ASSERT_NE(relay_->WsPort(), 0) << "the relay did not start";
  }
  void TearDown() override {
    // The mid-bout test has already stopped the relay by the time this runs, so Stop must bear a
    // second call.
    StopRelay();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove(host_keys_, ec);
    std::filesystem::remove(guest_keys_, ec);
  }
  void StopRelay() { relay_->Stop(); }
  std::string Relay() const { return relay_->Address(); }

  // Must describe the same bout as the creating branch of SimArgs, where seed 4, p1 = 1 and 160
  // ticks are spelled as arguments. If one is changed alone, the desktop's trace no longer matches
  // Offline().
  Options HostOptions() const {
    Options o;
    o.sheet = kSheet;
    o.seed = 4;
    o.p1 = 1;
    o.matches = 1;
    o.ticks = 160;
    o.tick_ms = 10;
    o.keys_file = host_keys_;
    o.output = Output::Trace;
    o.net = Options::Net::Host;
    return o;
  }
  // Sets no seed, match count or tick count; those are given on the creating side only, here as in
  // SimArgs.
  Options GuestOptions() const {
    Options o;
    o.sheet = kSheet;
    o.p2 = 2;
    o.tick_ms = 10;
    o.keys_file = guest_keys_;
    o.output = Output::Trace;
    o.net = Options::Net::Join;
    return o;
  }
  // The joining form lacks --join-room, because the code is known only once the room exists;
  // callers insert it at the front.
  std::vector<std::string> SimArgs(bool create, bool keys = true) const {
    std::vector<std::string> args{"--relay", Relay(), "--trace", "--tick-ms", "10", "--sheet", kSheet};
    const std::vector<std::string> own =
        create ? std::vector<std::string>{"--create-room", "--seed", "4",      "--p1",    "myu",
                                          "--ticks",       "160",    "--keys", host_keys_}
               : std::vector<std::string>{"--p2", "zan", "--keys", guest_keys_};
    args.insert(args.end(), own.begin(), own.end());
    // Cuts off the last two arguments, which works only while --keys and its file name end both
    // lists above.
    if (!keys) args.resize(args.size() - 2);
    return args;
  }
  // The reference for both sides: the same options and key scripts run with no network between
  // them, so delay or loss on the link must leave no mark in a trace.
  std::string Offline() const { return OfflineTrace(HostOptions(), GuestOptions(), HostKeys(), GuestKeys()); }

  std::filesystem::path dir_;
  std::string host_keys_, guest_keys_;
  std::unique_ptr<test::ThreadRelay> relay_;
};

// The page's side: the simulator's own run over the page's transport.
struct PageSide {
  PageSide(const Options& o, std::uint16_t ws_port, bool create, std::uint64_t code)
      : options(o),
        end(ws_port, create, code),
        side(options, out, status, &summary, end.transport, end.clock) {}
  // Steps the page until `done` or `ms` of wall time have passed.
  bool RunUntil(const std::function<bool()>& done, int ms) {
    // The limit is wall time, not ticks, so a stalled run still ends. The condition is tested once
    // more on return, so one met by the very last step counts.
    const std::uint64_t stop = end.clock.NowMs() + static_cast<std::uint64_t>(ms);
    while (!done() && end.clock.NowMs() < stop) side.Step(5);
    return done();
  }
  Options options;  // the run keeps a reference
  test::PageEnd end;
  std::ostringstream out, status;
  Summary summary;
  // Must stay the last member: it is built from the options, streams, summary, transport and clock
  // above, and members are built in the order they are declared.
  NetSide side;
};

struct CrossCase {
  const char* name;
  bool page_creates;
  std::vector<std::string> sim_link;  // the simulator's link emulator on what it sends
};

class CrossPlayBout : public CrossPlay, public testing::WithParamInterface<CrossCase> {};

// The side that makes the room has to run first, since the other needs its code. A desktop's code
// is read from its error output before the page is built; a page's code comes from its link, after
// which the desktop is spawned.
TEST_P(CrossPlayBout, PageAndDesktopConfirmTheOfflineTrace) {
  const bool page_creates = GetParam().page_creates;
  std::unique_ptr<SimProcess> sim;
  std::uint64_t code = 0;
  if (!page_creates) {
    std::vector<std::string> args = SimArgs(true);
    args.insert(args.end(), GetParam().sim_link.begin(), GetParam().sim_link.end());
    sim = std::make_unique<SimProcess>(args, dir_.string());
    ASSERT_TRUE(sim->started());
    // Waits up to 5 s (500 polls of 10 ms) and gives up early if the simulator exits.
    for (int i = 0; i < 500 && code == 0 && sim->Code() < 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::string err = sim->Err();
      const auto at = err.find("room ");
      // The line is parsed only once its newline is there, as the file may be read while half
      // written. For "room ABC" at 0 the newline is at 8, and 8 - 0 - 5 gives the three characters
      // of the code.
      if (at != std::string::npos && err.find('\n', at) != std::string::npos)
        net::ParseRoomCode(err.substr(at + 5, err.find('\n', at) - at - 5), &code);
    }
    ASSERT_NE(code, 0u) << "the simulator printed no room code: " << sim->Err();
  }
  PageSide page(page_creates ? HostOptions() : GuestOptions(), relay_->WsPort(), page_creates, code);
  ASSERT_TRUE(page.end.socket.open());
  int start_code = 0;
  std::string error;
  ASSERT_TRUE(page.side.Start(&start_code, &error)) << error;
  if (page_creates) {
    // The page has no thread of its own, so it must be stepped for the relay's answer to arrive;
    // the code reads 0 until then.
    ASSERT_TRUE(page.RunUntil([&] { return page.end.relayed.Code() != 0; }, 5000))
        << "the relay gave no code";
    std::vector<std::string> args = SimArgs(false);
    args.insert(args.begin(), {"--join-room", net::FormatRoomCode(page.end.relayed.Code())});
    args.insert(args.end(), GetParam().sim_link.begin(), GetParam().sim_link.end());
    sim = std::make_unique<SimProcess>(args, dir_.string());
    ASSERT_TRUE(sim->started());
  }
  // Only the page needs stepping here, as the simulator advances in its own process.
  ASSERT_TRUE(page.RunUntil([&] { return page.side.Done(); }, 60000))
      << "the page's run did not end: " << page.status.str() << "\n"
      << sim->Err();
  EXPECT_EQ(page.side.Finish(&error), kExitOk) << error << "\n" << page.status.str();
  ASSERT_EQ(sim->WaitMs(20000), kExitOk) << sim->Err();
  // Shows that the bout really went through the relay and not over some other path.
  EXPECT_NE(sim->Err().find("through the relay at 127.0.0.1:"), std::string::npos) << sim->Err();
  const std::string offline = Offline();
  // Guards the comparisons below: without it, three empty traces would count as equal.
  EXPECT_NE(offline.find('\n'), std::string::npos);
  EXPECT_EQ(page.out.str(), offline) << "the page's trace";
  EXPECT_EQ(sim->Out(), offline) << "the simulator's trace";
}

// The case name becomes part of the test name, so it may hold only letters, digits and
// underscores, and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rooms, CrossPlayBout,
    testing::Values(CrossCase{"PageCreates", true, {}}, CrossCase{"DesktopCreates", false, {}},
                    CrossCase{"PageCreatesDelayed",
                              true,
                              {"--net-delay", "60", "--net-jitter", "20", "--net-loss", "0.05"}},
                    CrossCase{"DesktopCreatesDelayed",
                              false,
                              {"--net-delay", "60", "--net-jitter", "20", "--net-loss", "0.05"}}),
    [](const testing::TestParamInfo<CrossCase>& info) { return info.param.name; });

// Two pages share a room the same way, neither with a socket of its own.
TEST_F(CrossPlay, TwoPagesConfirmTheOfflineTrace) {
  PageSide creator(HostOptions(), relay_->WsPort(), true, 0);
  ASSERT_TRUE(creator.end.socket.open());
  int start_code = 0;
  std::string error;
  ASSERT_TRUE(creator.side.Start(&start_code, &error)) << error;
  // The creator is stepped alone until it has a code, because the guest cannot be built without
  // one.
  ASSERT_TRUE(creator.RunUntil([&] { return creator.end.relayed.Code() != 0; }, 5000));
  PageSide guest(GuestOptions(), relay_->WsPort(), false, creator.end.relayed.Code());
  ASSERT_TRUE(guest.side.Start(&start_code, &error)) << error;
  const std::uint64_t stop = creator.end.clock.NowMs() + 60000;
  // Both pages share this thread, so they are stepped in turn; running one to its end first would
  // leave it waiting for a partner that never moves. A side that is done is not stepped again.
  while (!(creator.side.Done() && guest.side.Done()) && creator.end.clock.NowMs() < stop) {
    if (!creator.side.Done()) creator.side.Step(0);
    if (!guest.side.Done()) guest.side.Step(0);
  }
  ASSERT_TRUE(creator.side.Done() && guest.side.Done()) << creator.status.str() << guest.status.str();
  EXPECT_EQ(creator.side.Finish(&error), kExitOk) << error;
  EXPECT_EQ(guest.side.Finish(&error), kExitOk) << error;
  const std::string offline = Offline();
  EXPECT_EQ(creator.out.str(), offline);
  EXPECT_EQ(guest.out.str(), offline);
}

TEST_F(CrossPlay, TheRelayStoppedMidBoutEndsBothSidesWithAMessage) {
  // Nobody presses a key: the bout is still under way when the relay goes.
  Options host = HostOptions();
  // At 10 ms a tick this is 1000 s, far beyond the waits below, so the bout cannot end by itself
  // before the relay stops.
  host.ticks = 100000;
  host.keys_file.clear();
  PageSide page(host, relay_->WsPort(), true, 0);
  ASSERT_TRUE(page.end.socket.open());
  int start_code = 0;
  std::string error;
  ASSERT_TRUE(page.side.Start(&start_code, &error)) << error;
  ASSERT_TRUE(page.RunUntil([&] { return page.end.relayed.Code() != 0; }, 5000));
  std::vector<std::string> args = SimArgs(false, false);
  args.insert(args.begin(), {"--join-room", net::FormatRoomCode(page.end.relayed.Code())});
  SimProcess sim(args, dir_.string());
  ASSERT_TRUE(sim.started());
  // Waits until the bout has really advanced, so that what is tested is a loss in play and not a
  // failed start.
  ASSERT_TRUE(page.RunUntil([&] { return page.side.Session().ConfirmedTick() > 50; }, 20000))
      << page.status.str() << "\n"
      << sim.Err();
  StopRelay();
  // Two seconds is less than the 5 s of silence the desktop reports, so the page must have ended
  // because its socket closed.
  ASSERT_TRUE(page.RunUntil([&] { return page.side.Done(); }, 2000))
      << "the page did not see its socket close";
  EXPECT_EQ(page.side.Finish(&error), kExitFailed);
  // The session itself was given no reason to close; the cause is found in the transport's failure
  // text instead.
  EXPECT_EQ(error, net::CloseText(net::CloseReason::None));
  EXPECT_EQ(page.end.transport.Failure(), "the connection to the relay closed");
  // The desktop hears nothing more: its silence rule ends it.
  ASSERT_EQ(sim.WaitMs(2 * net::Session::kLostMs + 2000), kExitFailed) << sim.Err();
  const std::string err = sim.Err();
  EXPECT_NE(err.find("karstenelumdra-sim: the other side was silent for 5 s: disconnected\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace knl::sim
