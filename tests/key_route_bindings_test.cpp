// The players' chosen keys at the one key route: a key by its place plays its
// move's game code offline and online alike, a key bound to nothing plays
// nothing, and new bindings let go of what the old ones held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/keyboard.h"
#include "engine/state.h"
#include "input/key_route.h"

namespace knl {
namespace {

class Recorder final : public RouteEvents, public KeySink {
 public:
  void StartPressed() override {}
  void PadsChanged(const std::string&) override {}
  void Key(int code, bool down) override { log.push_back((down ? "down " : "up ") + std::to_string(code)); }
  std::vector<std::string> log;
};

PhysicalKey K(const char* name) {
  return PhysicalKeyNamed(name);
}

TEST(KeyRouteBindingsTest, KeysPlayTheirMovesCodesOfflineAndOnline) {
  GameState s{};
  Recorder shell;
  KeyRoute route(s, shell);
  EXPECT_TRUE(route.Bindings() == KeyBindings::Defaults());
  EXPECT_TRUE(route.KeyPressed(K("Numpad4")));
  EXPECT_EQ(s.KeyAct[0], WalkLeft);
  EXPECT_FALSE(route.KeyPressed(K("ArrowLeft"))) << "not bound by default";
  route.KeyReleased(K("Numpad4"));

  KeyBindings laptop = KeyBindings::Laptop();
  laptop.Bind(1, Move::kSpecial, 1, K("Space"));
  route.SetBindings(laptop);
  EXPECT_TRUE(route.KeyPressed(K("ArrowLeft")));
  EXPECT_EQ(s.KeyAct[0], WalkLeft);
  EXPECT_FALSE(route.KeyPressed(K("Numpad4")));
  EXPECT_TRUE(route.KeyPressed(K("Space")));
  EXPECT_EQ(s.KeyAct[1], Special);

  // New bindings let go of every key still held, under its old code.
  route.SetBindings(KeyBindings::Defaults());
  EXPECT_EQ(s.KeyAct[0], 0);
  EXPECT_EQ(s.KeyAct[1], 0);
  EXPECT_FALSE(route.Held().IsHeld(vk::kNumpad4));

  // Online the session hears the move's own code: the other side needs no bindings.
  route.SetBindings(laptop);
  route.SendTo(&shell);
  route.KeyPressed(K("KeyJ"));
  route.KeyReleased(K("KeyJ"));
  route.KeyPressed(K("Space"));
  EXPECT_EQ(shell.log, (std::vector<std::string>{"down 97", "up 97", "down 69"}));
}

}  // namespace
}  // namespace knl
