#include "net/state_vars.h"

namespace knl::net {
namespace {

struct FighterVar {
  const char* name;
  Int (GameState::*field)[kFighters];
  int low;
  int high;
};

struct ScalarVar {
  const char* name;
  Int GameState::*field;
  int low;
  int high;
};

// Far looser than any bout moves a fighter, tight enough that no sum of them wraps.
constexpr FighterVar kFighterVars[kPerFighterVars] = {
    {"Act", &GameState::Act, 0, 14},
    {"ActFrame", &GameState::ActFrame, 0, 8},
    {"Pose", &GameState::Pose, 0, 29},
    {"Face", &GameState::Face, -1, 1},
    {"Toward", &GameState::Toward, -1, 1},
    {"Dx", &GameState::Dx, -2000, 2000},
    {"Dy", &GameState::Dy, -2000, 2000},
    {"X", &GameState::X, -640, 1280},
    {"Y", &GameState::Y, -400, 800},
    {"ShadowX", &GameState::ShadowX, -640, 1280},
    {"ShadowY", &GameState::ShadowY, -400, 800},
    {"Life", &GameState::Life, 0, 31},
    {"Cpu", &GameState::Cpu, 0, 1},
    {"Chara", &GameState::Chara, 0, 2},
    {"KeyAct", &GameState::KeyAct, 0, 11},
    {"GuardRate", &GameState::GuardRate, 0, 8},
    {"SparkOn", &GameState::SparkOn, 0, 1},
    {"SpecialOn", &GameState::SpecialOn, 0, 1},
    {"Wins", &GameState::Wins, 0, 32767},
};

constexpr ScalarVar kScalars[kScalarVars] = {
    {"Over", &GameState::Over, 0, 3},
    {"Countdown", &GameState::Countdown, 0, 13},
    {"Gap", &GameState::Gap, -2000, 2000},
    {"Dist", &GameState::Dist, 0, 2000},
    {"Dir", &GameState::Dir, -1, 1},
    {"Other", &GameState::Other, 0, 1},
    {"HitPose", &GameState::HitPose, 0, 14},
    // The effects loop steps past 2 when KOTETHU's flash has set it there.
    {"P", &GameState::P, 0, 3},
    {"I", &GameState::I, -32768, 32767},
    {"J", &GameState::J, -32768, 32767},
    {"KeyCode", &GameState::KeyCode, -32768, 32767},
};

bool ValidRequest(int k) {
  return k == 0 || (k >= 1 && k <= 5) || k == 11;
}

}  // namespace

StateVars VarsOf(const GameState& s) {
  StateVars vars;
  int n = 0;
  for (const FighterVar& f : kFighterVars) {
    for (int p = 0; p < kFighters; ++p) vars.v[n++] = (s.*f.field)[p];
  }
  for (const ScalarVar& f : kScalars) vars.v[n++] = s.*f.field;
  return vars;
}

bool ApplyVars(const StateVars& vars, GameState* s, std::string* error) {
  int n = 0;
  for (const FighterVar& f : kFighterVars) {
    for (int p = 0; p < kFighters; ++p, ++n) {
      const int value = vars.v[n];
      const bool ok =
          value >= f.low && value <= f.high && (f.field != &GameState::KeyAct || ValidRequest(value));
      if (!ok) {
        *error = std::string(f.name) + "[" + std::to_string(p) + "] = " + std::to_string(value) +
                 " is out of range";
        return false;
      }
    }
  }
  for (const ScalarVar& f : kScalars) {
    const int value = vars.v[n++];
    if (value < f.low || value > f.high) {
      *error = std::string(f.name) + " = " + std::to_string(value) + " is out of range";
      return false;
    }
  }
  n = 0;
  for (const FighterVar& f : kFighterVars) {
    for (int p = 0; p < kFighters; ++p) (s->*f.field)[p] = vars.v[n++];
  }
  for (const ScalarVar& f : kScalars) s->*f.field = vars.v[n++];
  return true;
}

}  // namespace knl::net
