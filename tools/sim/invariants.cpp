#include "tools/sim/invariants.h"

namespace knl::sim {
namespace {

struct Range {
  const char* name;
  int low;
  int high;
};

std::string OutOfRange(const Range& r, int index, int value) {
  std::string name = r.name;
  if (index >= 0) name += "[" + std::to_string(index) + "]";
  return name + " = " + std::to_string(value) + ", outside " + std::to_string(r.low) + ".." +
         std::to_string(r.high);
}

bool Outside(const Range& r, int value) {
  return value < r.low || value > r.high;
}

}  // namespace

std::string CheckMatchState(const GameState& s) {
  if (const Range r{"Countdown", 0, 13}; Outside(r, s.Countdown)) return OutOfRange(r, -1, s.Countdown);
  if (const Range r{"Over", 0, 3}; Outside(r, s.Over)) return OutOfRange(r, -1, s.Over);
  for (int p = 0; p < kFighters; ++p) {
    const struct {
      Range range;
      int value;
    } fields[] = {
        {{"Act", 0, 13}, s.Act[p]},
        {{"ActFrame", 0, 8}, s.ActFrame[p]},
        {{"Pose", 0, 29}, s.Pose[p]},
        {{"Life", 1, 31}, s.Life[p]},
        {{"Face", -1, 1}, s.Face[p]},
        {{"Toward", -1, 1}, s.Toward[p]},
        {{"GuardRate", 4, 8}, s.GuardRate[p]},
        {{"SparkOn", 0, 1}, s.SparkOn[p]},
        {{"SpecialOn", 0, 1}, s.SpecialOn[p]},
        {{"Wins", 0, 32767}, s.Wins[p]},
        // Far looser than any bout moves a fighter: a value out here has wrapped.
        {{"X", -640, 1280}, s.X[p]},
        {{"Y", -400, 800}, s.Y[p]},
    };
    for (const auto& f : fields) {
      if (Outside(f.range, f.value)) return OutOfRange(f.range, p, f.value);
    }
    const int k = s.KeyAct[p];
    if (!(k == 0 || (k >= 1 && k <= 5) || k == 11))
      return "KeyAct[" + std::to_string(p) + "] = " + std::to_string(k) + ", not 0..5 or 11";
  }
  return {};
}

}  // namespace knl::sim
