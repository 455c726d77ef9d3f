// The one key route of both shells, without a toolkit: the keyboard's and the
// pads' changes leave once each, to the game's key handlers offline and to
// the session online, and a pad input still held goes on after a key-up.
#include "input/key_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/state.h"

namespace knl {
namespace {

constexpr int kPad = 7;

// What a shell hears from the route, and a session that records its keys.
class Recorder final : public RouteEvents, public KeySink {
 public:
  void StartPressed() override { log.push_back("start"); }
  void PadsChanged(const std::string& caption) override { captions.push_back(caption); }
  void Key(int code, bool down) override { log.push_back((down ? "down " : "up ") + std::to_string(code)); }

  std::vector<std::string> log;
  std::vector<std::string> captions;
};

// One device event of a shell.
struct Event {
  enum Kind { KeyDown, KeyUp, LoseKeyboard, PadButton, PadStick, Unplug } kind;
  int value = 0;  // the key code, the button (as PadButton) or the stick's x
  bool down = false;
};

void Send(KeyRoute& route, const Event& e) {
  switch (e.kind) {
    case Event::KeyDown:
      route.KeyDown(e.value);
      break;
    case Event::KeyUp:
      route.KeyUp(e.value);
      break;
    case Event::LoseKeyboard:
      route.ReleaseKeys();
      break;
    case Event::PadButton:
      route.PadButtonChanged(kPad, static_cast<knl::PadButton>(e.value), e.down);
      break;
    case Event::PadStick:
      route.PadStickChanged(kPad, e.value);
      break;
    case Event::Unplug:
      route.PadDisconnected(kPad);
      break;
  }
}

struct RouteCase {
  const char* name;
  std::vector<Event> events;
  std::vector<std::string> delivered;  // in order, as the session hears them
  Int request;                         // Player 1's request offline afterwards
};

const int kLeft = static_cast<int>(PadButton::kDpadLeft);
const int kSouth = static_cast<int>(PadButton::kSouth);

const RouteCase kCases[] = {
    {"a key's press and release", {{Event::KeyDown, 100}, {Event::KeyUp, 100}}, {"down 100", "up 100"}, 0},
    {"a held key's repeats reach the handler each time",
     {{Event::KeyDown, 100}, {Event::KeyDown, 100}},
     {"down 100", "down 100"},
     WalkLeft},
    {"a code that is no virtual key is dropped", {{Event::KeyDown, 356}, {Event::KeyUp, -1}}, {}, 0},
    {"a release without its press still clears", {{Event::KeyUp, 97}}, {"up 97"}, 0},
    {"a lost keyboard lets every held key go",
     {{Event::KeyDown, 100}, {Event::KeyDown, vk::kD}, {Event::LoseKeyboard}},
     {"down 100", "down 68", "up 100", "up 68"},
     0},
    {"the pad's walk goes on after a key of its player is let go",
     {{Event::PadButton, kLeft, true}, {Event::KeyDown, 97}, {Event::KeyUp, 97}},
     {"down 100", "down 97", "up 97", "down 100"},
     WalkLeft},
    {"a key of the other player leaves the pad's walk alone",
     {{Event::PadButton, kLeft, true}, {Event::KeyDown, vk::kX}, {Event::KeyUp, vk::kX}},
     {"down 100", "down 88", "up 88"},
     WalkLeft},
    {"the pad's newest input still held goes on after another of its own",
     {{Event::PadButton, kLeft, true}, {Event::PadButton, kSouth, true}, {Event::PadButton, kSouth, false}},
     {"down 100", "down 97", "up 97", "down 100"},
     WalkLeft},
    {"a lost keyboard leaves the pad's inputs held",
     {{Event::PadStick, -30000}, {Event::KeyDown, 98}, {Event::LoseKeyboard}},
     {"down 100", "down 98", "up 98", "down 100"},
     WalkLeft},
    {"an unplugged pad lets go of what it held",
     {{Event::PadButton, kLeft, true}, {Event::PadButton, kSouth, true}, {Event::Unplug}},
     {"down 100", "down 97", "up 100", "up 97"},
     0},
};

TEST(KeyRouteTest, EachEventLeavesOnceTheSameWayOfflineAndOnline) {
  for (const RouteCase& c : kCases) {
    // Offline: the game's handlers set the request.
    GameState offline{};
    Recorder shell;
    KeyRoute route(offline, shell);
    route.PadConnected(kPad);
    for (const Event& e : c.events) Send(route, e);
    EXPECT_EQ(offline.KeyAct[0], c.request) << c.name;

    // Online: the session hears the same events in the same order, and the
    // game's state is left to it.
    GameState untouched{};
    Recorder online;
    KeyRoute to_session(untouched, online);
    to_session.SendTo(&online);
    EXPECT_TRUE(to_session.Online());
    to_session.PadConnected(kPad);
    for (const Event& e : c.events) Send(to_session, e);
    EXPECT_EQ(online.log, c.delivered) << c.name;
    EXPECT_EQ(untouched.KeyAct[0], 0) << c.name;
    EXPECT_EQ(untouched.KeyAct[1], 0) << c.name;
  }
}

TEST(KeyRouteTest, GoingOfflineGivesTheKeysBackToTheGame) {
  GameState s{};
  Recorder shell;
  KeyRoute route(s, shell);
  route.SendTo(&shell);
  route.KeyDown(vk::kG);
  EXPECT_EQ(s.KeyAct[1], 0) << "online the session has the key";
  route.SendTo(nullptr);
  EXPECT_FALSE(route.Online());
  route.KeyUp(vk::kG);
  route.KeyDown(vk::kC);
  EXPECT_EQ(s.KeyAct[1], Kick);
  EXPECT_EQ(shell.log, (std::vector<std::string>{"down 71"}));
}

TEST(KeyRouteTest, StartAndSeatsGoToTheShell) {
  GameState s{};
  Recorder shell;
  KeyRoute route(s, shell);
  route.PadConnected(kPad);
  route.PadButtonChanged(kPad, PadButton::kStart, true);
  route.PadButtonChanged(kPad, PadButton::kStart, false);
  route.PadDisconnected(kPad);
  EXPECT_EQ(shell.log, std::vector<std::string>{"start"});
  EXPECT_EQ(shell.captions,
            (std::vector<std::string>{"KARSTEneLUMDRA \u2014 1P: pad, 2P: keys", "KARSTEneLUMDRA"}));
  EXPECT_FALSE(route.Pads().AnyPad());
}

}  // namespace
}  // namespace knl
