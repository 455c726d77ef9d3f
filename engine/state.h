// The whole state of the game as one plain, trivially copyable object:
// a snapshot is a copy, and two runs compare field by field.
#pragma once

#include <cstdint>
#include <type_traits>

namespace knl {

// Every game variable is a 16-bit signed integer.
using Int = std::int16_t;

inline constexpr int kFighters = 2;
inline constexpr int kActions = 15;     // action numbers 0..14
inline constexpr int kSeqFrames = 9;    // Seq frames 0..8
inline constexpr int kSeqActions = 17;  // Seq actions 0..16; 15 and 16 stay pose 0
inline constexpr int kNames = 4;        // CharName 0..3; slot 3 stays empty
inline constexpr int kNameChars = 8;    // each name is padded to eight characters

// Action numbers.
enum Action : Int {
  Stand = 0,
  WalkLeft = 1,
  WalkRight = 2,
  Punch = 3,
  Kick = 4,
  Throw = 5,
  Hurt = 6,
  Knockback = 7,
  Thrown = 8,
  RingOut = 9,
  Down = 10,
  Special = 11,
  Special2 = 12,
  Special3 = 13,
  Special4 = 14,
};

// Characters, the value of Chara.
enum Character : Int { Kotethu = 0, Myu = 1, Zan = 2 };

struct GameState {
  // Per fighter: index 0 is Player 1, 1 is Player 2.
  Int Act[kFighters];
  Int ActFrame[kFighters];
  Int Pose[kFighters];
  Int Face[kFighters];
  Int Toward[kFighters];
  Int Dx[kFighters];
  Int Dy[kFighters];
  Int X[kFighters];
  Int Y[kFighters];
  Int ShadowX[kFighters];
  Int ShadowY[kFighters];
  Int Life[kFighters];
  Int Cpu[kFighters];
  Int Chara[kFighters];
  Int KeyAct[kFighters];
  Int GuardRate[kFighters];
  Int SparkOn[kFighters];
  Int SpecialOn[kFighters];
  Int Wins[kFighters];

  // Action tables, filled once by FillActionTables.
  Int CancelAt[kActions];
  Int ActLen[kActions];
  Int Seq[kSeqFrames][kSeqActions];  // Seq[frame][action]

  // Character names, NUL-terminated.
  char CharName[kNames][kNameChars + 1];

  // Scalars.
  Int Over;
  Int Countdown;
  Int Gap;
  Int Dist;
  Int Dir;
  Int Other;
  Int HitPose;
  Int P;  // the fighter in hand
  Int I;  // scratch counters shared by several procedures
  Int J;
  Int KeyCode;
};

static_assert(std::is_trivially_copyable_v<GameState>, "a snapshot of the game is a plain copy");
static_assert(std::is_standard_layout_v<GameState>);

}  // namespace knl
