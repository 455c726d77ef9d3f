#include "engine/fight.h"

#include <cstdlib>
#include <string_view>

#include "engine/compositor.h"
#include "engine/cpu.h"
#include "engine/effects.h"
#include "engine/hits.h"
#include "engine/match.h"
#include "engine/numeric.h"

namespace knl {
namespace {

// The FIGHT banner spelled backwards: the countdown reads it from its end.
constexpr std::string_view kBanner = " THGIF";

// A keyboard-driven fighter takes up its request once its action may be cut.
// A request equal to the running action never restarts it.
void KeyboardChoice(GameState& s) {
  const int P = s.P;
  if (s.ActFrame[P] > s.CancelAt[s.Act[P]] && s.Act[P] != s.KeyAct[P]) {
    s.Act[P] = s.KeyAct[P];
    s.ActFrame[P] = 0;
    s.Face[P] = s.Dir;
  }
}

void Special2Step(GameState& s) {
  const int P = s.P;
  s.Act[P] = Special2;
  s.Dx[P] = ToInt(-4 * s.Face[P]);
  s.Dy[P] = 0;
}

// ZAN dashes four fifths of the way to the opponent in frame 3.
void Special3Step(GameState& s) {
  const int P = s.P;
  s.Act[P] = Special3;
  s.Dx[P] = s.ActFrame[P] == 3 ? RoundInt(0.8 * (s.X[1 - P] - s.X[P])) : Int{0};
  s.Dy[P] = 0;
}

// A special out of reach (96, 80, 64 for KOTETHU, MYU, ZAN) is dropped;
// otherwise it becomes the character's own special at once.
void SpecialStep(GameState& s) {
  const int P = s.P;
  if (s.Dist > 96 - 16 * s.Chara[P]) {
    s.Act[P] = Stand;
    return;
  }
  switch (s.Chara[P]) {
    case Kotethu:
      s.Act[P] = Special;
      s.Dx[P] = 0;
      s.Dy[P] = 0;
      break;
    case Myu:
      Special2Step(s);
      break;
    default:
      Special3Step(s);
      break;
  }
}

void MotionStep(GameState& s, Surface& Main) {
  const int P = s.P;
  const Int face = s.Face[P];
  switch (s.Act[P]) {
    case WalkLeft:
      s.Dx[P] = -8;
      break;
    case WalkRight:
      s.Dx[P] = 8;
      break;
    case Punch:
    case Kick:
      s.Dx[P] = ToInt(4 * face);
      break;
    case Hurt:
      s.Dx[P] = ToInt(-4 * face);
      TakeDamage(s, Main);
      break;
    case Knockback:
      s.Dx[P] = ToInt(-8 * face);
      s.Dy[P] = ToInt(8 * (s.ActFrame[P] - 2));
      TakeDamage(s, Main);
      break;
    case Thrown:
      s.Dx[P] = ToInt(32 * face);
      s.Dy[P] = ToInt(32 * (s.ActFrame[P] - 1));
      TakeDamage(s, Main);
      break;
    case RingOut:
      // Slides away from the opponent until 240 from the centre line, falling.
      s.Dx[P] = ToInt(s.Dir * 20 * Truth(std::abs(s.X[P] - 288) < 240));
      s.Dy[P] = 12;
      s.Life[P] = 1;
      TakeDamage(s, Main);
      break;
    case Down:
      if (s.Life[P] == 1) --s.ActFrame[P];  // knocked out: the frame step adds it back
      break;
    case Special:
      SpecialStep(s);
      break;
    case Special2:
      Special2Step(s);
      break;
    case Special3:
      Special3Step(s);
      break;
    default:  // Stand, Throw and Special4 do not move
      break;
  }
}

// Standing on the floor too far from its centre drops the fighter off the edge.
void RingOutTest(GameState& s) {
  const int P = s.P;
  if (std::abs(s.X[P] - 288) > 168 && s.Y[P] == 200) {
    s.Act[P] = RingOut;
    s.ActFrame[P] = 0;
    s.Life[P] = 2;
  }
}

void FrameStep(GameState& s) {
  const int P = s.P;
  s.Pose[P] = s.Seq[s.ActFrame[P]][s.Act[P]];
  s.ActFrame[P] = Mod(s.ActFrame[P] + 1, s.ActLen[s.Act[P]]);
}

void UpdateFighter(Game& g) {
  GameState& s = g.s;
  const int P = s.P;
  s.Gap = ToInt(s.X[1 - P] - s.X[P]);
  s.Dist = ToInt(std::abs(s.Gap));
  s.Dir = Sgn(s.Gap);
  s.Toward[P] = s.Dir;
  s.Dx[P] = 0;
  s.Dy[P] = 0;
  if (s.Countdown == 0) {
    if (s.Cpu[P] == 1) {
      CpuMove(s, g.rnd);
    } else {
      KeyboardChoice(s);
    }
    MotionStep(s, g.v.Main);
    RingOutTest(s);
    KnockOutTest(s);
  }
  FrameStep(s);
}

// The effects loop runs on the shared P: KOTETHU's flash redraws the fighters,
// which leaves P at 2 and so ends the loop; a flag of fighter 1 then waits a tick.
void DrawEffects(Game& g) {
  GameState& s = g.s;
  for (s.P = 0; s.P <= 1; ++s.P) {
    if (s.SparkOn[s.P] == 1) {
      DrawSpark(s, g.v.Main);
    } else if (s.SpecialOn[s.P] == 1) {
      DrawSpecial(s, g.v, g.rnd, s.Chara[s.P]);
    }
  }
}

void DrawBanner(Game& g) {
  GameState& s = g.s;
  if (s.Countdown <= 0) return;
  BitBlt(g.v.Main, 312, 160, 8, 16, g.v.Back, 312, 160, SRCCOPY);
  const std::size_t at = static_cast<std::size_t>(IntDiv(s.Countdown, 2));
  g.v.Main.PrintAt(312, 160, at < kBanner.size() ? kBanner.substr(at, 1) : std::string_view());
}

}  // namespace

void Timer1Tick(Game& g) {
  FightTick(g);
  if (g.s.Over != 0) MatchEnd(g);
}

void FightTick(Game& g) {
  GameState& s = g.s;
  for (s.P = 0; s.P <= 1; ++s.P) UpdateFighter(g);
  ResolveHits(s, g.v.Main);
  DrawFighters(s, g.v);
  DrawEffects(g);
  DrawBanner(g);
  s.Countdown = ToInt(s.Countdown + Truth(s.Countdown > 0));
  g.v.Main.Present();
}

}  // namespace knl
