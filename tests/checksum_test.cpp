// The checksum both sides compare: any one changed pixel, pen setting, state
// value or random state shows in it.
#include "net/checksum.h"

#include <gtest/gtest.h>

#include <functional>

namespace knl::net {
namespace {

// Each row alters one input on fresh copies of the same base, so a failure names the one value the
// checksum misses.
TEST(Checksum, AnyChangeShows) {
  Surface main;
  // At this size Row(399)[639] in the table is the last pixel.
  main.Resize(640, 400);
  GameState s{};
  const std::uint64_t base = Checksum(s, 1, main);
  // Without this repeat, a checksum that varied from call to call would pass every row below.
  EXPECT_EQ(Checksum(s, 1, main), base);
  const struct {
    const char* what;
    std::function<void(GameState&, std::uint64_t&, Surface&)> change;
  } cases[] = {
      {"the first pixel", [](GameState&, std::uint64_t&, Surface& m) { m.Row(0)[0] = 1; }},
      {"the last pixel", [](GameState&, std::uint64_t&, Surface& m) { m.Row(399)[639] = 0x800000; }},
      {"the current point", [](GameState&, std::uint64_t&, Surface& m) { m.CurrentY = 16; }},
      {"the fore colour", [](GameState&, std::uint64_t&, Surface& m) { m.ForeColor = 0xFF0000; }},
      {"the font", [](GameState&, std::uint64_t&, Surface& m) { m.FontName = "x"; }},
      {"a win", [](GameState& st, std::uint64_t&, Surface&) { st.Wins[1] = 1; }},
      {"a scratch counter", [](GameState& st, std::uint64_t&, Surface&) { st.KeyCode = 88; }},
      {"the random state", [](GameState&, std::uint64_t& r, Surface&) { r = 2; }},
  };
  for (const auto& c : cases) {
    GameState changed_state = s;
    // Must equal the random state used for base; with another value each row would differ whatever
    // its change did.
    std::uint64_t random = 1;
    Surface changed_main = main;
    c.change(changed_state, random, changed_main);
    EXPECT_NE(Checksum(changed_state, random, changed_main), base) << c.what;
  }
}

}  // namespace
}  // namespace knl::net
