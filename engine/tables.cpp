#include "engine/tables.h"

#include <string_view>

#include "engine/numeric.h"

namespace knl {
namespace {

// Per action: the cancel point and the length, one digit each.
constexpr std::string_view kCancelAndLength = "040404133535134624246868795768";
// The frames of all actions one after another, each pose as a character from '@' (pose 0).
constexpr std::string_view kPoses =
    "@ABACDEDCDEDFG@ETUH@JURX@L@@LLLL@@JI@@LL@@MMMMMMK@FJINFF@@FUXFNFF@@FKFNF@@FUXKNF@@";

}  // namespace

void FillActionTables(GameState& s) {
  s.KeyCode = 0;
  for (s.I = 0; s.I <= 14; ++s.I) {
    s.CancelAt[s.I] = ToInt(kCancelAndLength[2 * s.I] - '0');
    s.ActLen[s.I] = ToInt(kCancelAndLength[2 * s.I + 1] - '0');
    for (s.J = 0; s.J <= s.ActLen[s.I] - 1; ++s.J) {
      s.Seq[s.J][s.I] = ToInt(kPoses[s.KeyCode + s.J] - 64);
    }
    s.KeyCode = ToInt(s.KeyCode + s.ActLen[s.I]);
  }
}

}  // namespace knl
