#include "tools/spritegen/fighters.h"

#include <cmath>

namespace knl::sprites {

namespace {

// Material slots; every character fills all of them.
enum Slot { kSkin, kHair, kTop, kBottom, kBelt, kShoe, kAccent, kInk, kGhost };

// The rim keeps the figure's edge at least as light as the material's base
// tone; dark materials name a lighter sheen of their own.
Material Tones(Rgb highlight, Rgb base, Rgb shadow, Rgb line) {
  return {highlight, base, shadow, line, base};
}
Material Tones(Rgb highlight, Rgb base, Rgb shadow, Rgb line, Rgb rim) {
  return {highlight, base, shadow, line, rim};
}

const std::vector<Material> kPalettes[kCharacterCount] = {
    // KOTETHU: light gi, dark belt, blue headband, bare hands and feet.
    {Tones(0xFAD2AA, 0xE2AA80, 0xB07454, 0x784632), Tones(0x50403C, 0x302628, 0x1E181C, 0x161014, 0x6C7490),
     Tones(0xFFFCF4, 0xE2DED2, 0xA4A0AA, 0x686476), Tones(0xFFFCF4, 0xE2DED2, 0xA4A0AA, 0x686476),
     Tones(0x464048, 0x28242A, 0x1C181E, 0x141016, 0x6E6874), Tones(0xFAD2AA, 0xE2AA80, 0xB07454, 0x784632),
     Tones(0x6EA0FF, 0x3264DC, 0x1E3C96, 0x142460), Tones(0x1C1420, 0x1C1420, 0x1C1420, 0x1C1420),
     Tones(0xFFFFFF, 0xE8F0FF, 0xB8C8F0, 0x8090C0)},
    // MYU: golden ponytail, bright cyan top, pink leggings, white boots.
    {Tones(0xFFDCC4, 0xF0B896, 0xBE806E, 0x825046), Tones(0xFFEC78, 0xF0BE28, 0xB87814, 0x784610),
     Tones(0x96FAFF, 0x00CEE6, 0x0082AA, 0x004C6E), Tones(0xFF96E6, 0xEC46BE, 0xA01E82, 0x641054),
     Tones(0xFFEC78, 0xF0BE28, 0xB87814, 0x784610), Tones(0xFFFFFF, 0xDCE0EC, 0x969CB4, 0x60647C),
     Tones(0xFF96E6, 0xEC46BE, 0xA01E82, 0x641054), Tones(0x1C1420, 0x1C1420, 0x1C1420, 0x1C1420),
     Tones(0xE0FFFF, 0xA0F0FF, 0x60C8E8, 0x3890B8)},
    // ZAN: dark skin, violet vest, green trousers, gold belt and wrist bands;
    // his colours are kept light enough to stand out on the dark red wall.
    {Tones(0xDCA070, 0xB4744C, 0x845034, 0x583222), Tones(0x463C38, 0x282222, 0x1A1618, 0x141012, 0x7C7068),
     Tones(0x9A90F4, 0x6658D2, 0x43389C, 0x2A2266), Tones(0xA8D068, 0x74A040, 0x4E7428, 0x2E4818),
     Tones(0xFAD25A, 0xD6A028, 0x966818, 0x604010), Tones(0xB07A52, 0x84563A, 0x5C3A28, 0x3A2418),
     Tones(0xFAD25A, 0xD6A028, 0x966818, 0x604010), Tones(0x1C1420, 0x1C1420, 0x1C1420, 0x1C1420),
     Tones(0xFFF0C0, 0xF0D080, 0xC8A050, 0x907030)},
};

const Build kBuilds[kCharacterCount] = {
    // thigh shin foot torso neck head upper fore fist hip_r chest_r thigh_r shin_r arm_r forearm_r
    {12.0f, 12.5f, 5.0f, 16.0f, 2.5f, 5.5f, 9.5f, 9.5f, 2.6f, 5.0f, 6.0f, 3.5f, 2.8f, 2.8f, 2.3f},
    {11.5f, 12.0f, 4.5f, 14.5f, 2.5f, 5.2f, 9.0f, 8.5f, 2.2f, 4.2f, 4.8f, 3.0f, 2.2f, 2.0f, 1.8f},
    {12.5f, 12.5f, 5.5f, 17.0f, 2.0f, 5.8f, 10.0f, 10.0f, 3.4f, 6.8f, 8.6f, 4.4f, 3.6f, 3.9f, 3.4f},
};

// The poses every character shares. Angles in degrees (see PoseRow): arms and
// legs from straight down, forward positive; knees bend the shin back, elbows
// the forearm forward.
// clang-format off
const PoseTable kPoses = {{
    //  dx   roll lean  nod | near arm   far arm  | near leg    far leg   | feet     | hair breath
    // The stance breathes in the shoulders and chest only; its legs stay put.
    {  0.0f,   0,   7,    0,   25, 115,   45,  92,  -16, 17,   22, 21,     90, 90,   15, 0.0f },  //  0 stance, breath out
    {  0.0f,   0,   7,    0,   24, 117,   44,  94,  -16, 17,   22, 21,     90, 90,   15, 0.7f },  //  1 stance, breathing
    {  0.0f,   0,   7,    1,   23, 119,   43,  96,  -16, 17,   22, 21,     90, 90,   15, 1.4f },  //  2 stance, breath in
    {  1.0f,   0,   9,    0,   18, 112,   50,  89,   26,  6,  -22, 14,     90, 90,   30,    0 },  //  3 walk, near foot ahead
    {  1.0f,   0,   9,    0,   24, 115,   45,  92,    6, 34,   -4,  4,     90, 90,   35,    0 },  //  4 walk, feet passing
    {  1.0f,   0,   9,    0,   30, 118,   40,  95,  -22, 14,   26,  6,     90, 90,   30,    0 },  //  5 walk, far foot ahead
    { -3.0f,   0,   2,    0,  -40, 115,   75,  35,  -24, 12,   26, 20,     90, 90,   25,    0 },  //  6 wind-up
    {  1.0f,   0,  14,    0,   90,   0,   20, 125,  -32,  0,   34, 30,     90, 90,   55,    0 },  //  7 punch
    {  2.0f,   0, -26,    8,   40,  90,   75,  70,   93,  0,   -8,  6,    170, 90,   30,    0 },  //  8 kick
    { -1.0f,   0,  36,   -8,   45,  85,  235, -35,   45, 60,  -35,  5,     90, 50,   60,    0 },  //  9 heave
    { -3.0f,   0, -12,   -6,   62, 105,   78,  90,  -20, 12,   18, 20,     90, 90,   20,    0 },  // 10 guard
    {  0.0f,   0,  22,    6,   10,  25,    5,  40,    0, 90,   80, 88,    170, 90,   10,    0 },  // 11 getting up
    { -2.0f,   0, -24,  -30,  -35,  25,   40,  35,  -10,  8,   24, 12,     90, 90,    5,    0 },  // 12 hurt
    {  0.0f,  90,   0,  -10,    8,  10,    0,  15,   30, 50,   10, 12,     95, 95,    0,    0 },  // 13 lying
    { -4.0f,   0,  10,    0,   88,   0,   84,   4,  -35,  0,   40, 45,     90, 90,   60,    0 },  // 14 special (replaced below)
}};

// Each character's own special strike.
const PoseRow kSpecials[kCharacterCount] = {
    // KOTETHU: both palms thrust forward from a deep stance.
    { -1.0f,   0,  12,    0,   78,   8,   96,   0,  -38,  0,   45, 55,     90, 90,   60,    0 },
    // MYU: a flurry of strikes; the extra arms are drawn as after-images.
    {  1.0f,   0,  12,    0,   95,   0,   65,  10,  -30, 35,   30, 20,     90, 90,   80,    0 },
    // ZAN: a shoulder charge, body low and forward, the rear leg driving.
    {  3.0f,   0,  52,  -24,   15, 130,  -15,  70,  -48,  0,   55, 62,     90, 90,   40,    0 },
};
// clang-format on

// Arm angles of MYU's after-images in her special.
const float kFlurryArms[][2] = {{60, 10}, {120, 0}, {35, 15}};

struct Dresser {
  Paint& paint;
  const Build& b;
  const Joints& j;
  int who;
  const PoseRow& row;

  Vec Up() const { return Direction(180 - j.spine_angle); }
  Vec Forward() const { return Direction(90 - j.spine_angle); }
  Vec HeadUp() const { return Direction(180 - j.head_angle); }
  Vec HeadForward() const { return Direction(90 - j.head_angle); }

  void Leg(const Limb& leg) {
    paint.Capsule(leg.root, leg.mid, b.thigh_r, b.shin_r * 1.05f, kBottom);
    if (who == kMyu) {
      // Boots up to mid-shin.
      Vec half = leg.mid + (leg.end - leg.mid) * 0.45f;
      paint.Capsule(leg.mid, half, b.shin_r, b.shin_r * 0.95f, kBottom);
      paint.Capsule(half, leg.end, b.shin_r * 1.1f, b.shin_r * 0.9f, kShoe);
    } else if (who == kKotethu) {
      // Wide gi trousers gathered above bare feet.
      paint.Capsule(leg.mid, leg.end, b.shin_r * 1.05f, b.shin_r * 0.9f, kBottom);
    } else {
      Vec boot = leg.mid + (leg.end - leg.mid) * 0.55f;
      paint.Capsule(leg.mid, boot, b.shin_r, b.shin_r * 0.95f, kBottom);
      paint.Capsule(boot, leg.end, b.shin_r * 1.05f, b.shin_r * 0.95f, kShoe);
    }
    float heel = who == kZan ? 2.2f : 1.8f;
    paint.Capsule(leg.end, leg.tip, heel, heel * 0.8f, kShoe);
  }

  void Arm(const Limb& arm) {
    int upper = who == kKotethu ? kTop : kSkin;
    // ZAN's heavy shoulders.
    if (who == kZan)
      paint.Ellipse(arm.root + (arm.mid - arm.root) * 0.2f, b.arm_r * 1.25f, b.arm_r * 1.25f, 0, kSkin);
    paint.Capsule(arm.root, arm.mid, b.arm_r, b.forearm_r * 1.05f, upper);
    paint.Capsule(arm.mid, arm.end, b.forearm_r, b.forearm_r * 0.9f, kSkin);
    if (who == kKotethu) {
      // The gi's sleeve ends just past the elbow.
      Vec cuff = arm.mid + (arm.end - arm.mid) * 0.35f;
      paint.Capsule(arm.mid, cuff, b.forearm_r * 1.3f, b.forearm_r * 1.35f, kTop);
    }
    if (who == kZan) {
      Vec band = arm.mid + (arm.end - arm.mid) * 0.72f;
      paint.Capsule(band, arm.mid + (arm.end - arm.mid) * 0.9f, b.forearm_r * 1.05f, b.forearm_r * 1.05f,
                    kAccent);
    }
    int glove = who == kMyu ? kAccent : kSkin;
    paint.Ellipse(arm.tip, b.fist, b.fist * 0.9f, 0, glove);
  }

  void Torso() {
    Vec up = Up();
    Vec fwd = Forward();
    paint.Capsule(j.hips, j.shoulders, b.hip_r, b.chest_r + row.breath * 0.5f, kTop);
    if (who == kZan) {
      // A broad belly and chest under the open vest.
      paint.Ellipse(j.hips + up * (b.torso * 0.6f) + fwd * (b.chest_r * 0.45f), b.chest_r * 0.55f,
                    b.torso * 0.42f, j.spine_angle, kSkin);
    }
    if (who == kKotethu) {
      // The gi's crossed collar: a little chest at the neck and the lapel's
      // edge running down to the belt.
      paint.SetFlat(true, Tone::Base);
      paint.Ellipse(j.shoulders + fwd * (b.chest_r * 0.55f) - up * 1.0f, 1.3f, 2.2f, j.spine_angle, kSkin);
      paint.SetFlat(true, Tone::Shadow);
      paint.Capsule(j.shoulders + fwd * (b.chest_r * 0.3f) - up * 2.5f,
                    j.hips + up * 4.0f + fwd * (b.hip_r * 0.8f), 0.5f, 0.5f, kTop);
      paint.SetFlat(false);
    }
    // The belt or sash: a band round the waist, its knot's ends hanging in
    // front and streaming back as the fighter moves.
    float depth = b.hip_r * 1.05f;
    Vec waist = j.hips + up * 3.0f;
    float band = who == kZan ? 1.6f : 1.2f;
    paint.Capsule(waist - fwd * depth, waist + fwd * depth, band, band, kBelt);
    if (who != kZan) {
      Vec knot = waist + fwd * (depth * 0.8f);
      Vec hang = Direction(-row.hair * 0.6f + row.roll) * 5.0f;
      paint.Capsule(knot, knot + hang, 1.1f, 0.8f, kBelt);
    }
  }

  void Head() {
    Vec hu = HeadUp();
    Vec hf = HeadForward();
    float r = b.head;
    if (who == kMyu) Ponytail();
    paint.Ellipse(j.neck - hu * 1.0f, r * 0.45f, r * 0.6f, j.head_angle, kSkin);  // neck
    paint.Ellipse(j.head, r * 0.95f, r * 1.05f, j.head_angle, kSkin);
    // The jaw juts forward a little.
    paint.Ellipse(j.head + hf * (r * 0.35f) - hu * (r * 0.45f), r * 0.55f, r * 0.45f, j.head_angle, kSkin);
    Hair(hu, hf, r);
    // One eye, looking ahead.
    Vec eye = j.head + hf * (r * 0.5f) - hu * (r * 0.05f);
    paint.Capsule(eye, eye - hu * 0.8f, 0.5f, 0.5f, kInk);
  }

  void Hair(Vec hu, Vec hf, float r) {
    switch (who) {
      case kKotethu: {
        // Short dark hair over the crown and the back of the head.
        paint.Ellipse(j.head + hu * (r * 0.45f) - hf * (r * 0.3f), r * 0.85f, r * 0.7f, j.head_angle, kHair);
        paint.Ellipse(j.head - hf * (r * 0.55f), r * 0.45f, r * 0.8f, j.head_angle, kHair);
        // Headband with its tails streaming behind.
        Vec band = j.head + hu * (r * 0.3f);
        paint.Capsule(band + hf * (r * 0.75f), band - hf * (r * 0.85f), 0.75f, 0.75f, kAccent);
        Vec knot = band - hf * (r * 0.85f);
        Vec tail = Direction(-25 - row.hair * 0.7f + row.roll);
        paint.Capsule(knot, knot + tail * 6.0f + hu * 1.0f, 1.1f, 0.7f, kAccent);
        paint.Capsule(knot, knot + tail * 5.0f - hu * 1.5f, 1.0f, 0.6f, kAccent);
        break;
      }
      case kMyu: {
        paint.Ellipse(j.head + hu * (r * 0.3f) - hf * (r * 0.25f), r * 1.05f, r * 0.9f, j.head_angle, kHair);
        // Fringe over the forehead.
        paint.Capsule(j.head + hu * (r * 0.75f) + hf * (r * 0.2f),
                      j.head + hu * (r * 0.2f) + hf * (r * 0.85f), 1.4f, 1.0f, kHair);
        break;
      }
      default: {
        // A flat-top and a short beard.
        paint.Ellipse(j.head + hu * (r * 0.55f) - hf * (r * 0.15f), r * 0.95f, r * 0.55f, j.head_angle,
                      kHair);
        paint.Ellipse(j.head - hu * (r * 0.75f) + hf * (r * 0.3f), r * 0.5f, r * 0.3f, j.head_angle, kHair);
        break;
      }
    }
  }

  // A long ponytail from the back of the crown; it hangs down at rest and
  // flies back as she moves.
  void Ponytail() {
    Vec hu = HeadUp();
    Vec hf = HeadForward();
    Vec root = j.head + hu * (b.head * 0.8f) - hf * (b.head * 0.6f);
    paint.Ellipse(root, 1.8f, 1.8f, 0, kAccent);  // the hair tie
    float angle = -20 - row.hair * 0.75f + row.roll;
    float radius = 2.4f;
    Vec at = root;
    for (int k = 0; k < 5; ++k) {
      Vec next = at + Direction(angle) * 3.6f;
      paint.Capsule(at, next, radius, radius * 0.85f, kHair);
      at = next;
      radius *= 0.85f;
      angle += (k % 2 == 0 ? 12.0f : -6.0f) * (1.0f - row.hair / 120.0f);
    }
  }

  // KOTETHU gathers his strength in a ball of light between his palms.
  void PalmGlow() {
    Vec between = (j.near_arm.tip + j.far_arm.tip) * 0.5f + Forward() * 3.0f;
    paint.Ellipse(between, 4.0f, 5.0f, j.spine_angle, kGhost);
  }

  // Streaks left behind ZAN's charge.
  void DashLines() {
    Vec back = j.hips + Up() * (b.torso * 0.5f) - Forward() * (b.chest_r + 3.0f);
    for (int k = -1; k <= 1; ++k) {
      Vec start = back + Vec{0.0f, k * 6.0f};
      paint.Capsule(start, start - Vec{7.0f - 2.0f * std::abs(k), 0.0f}, 0.9f, 0.5f, kGhost);
    }
  }

  // MYU's flurry: after-images of her near arm at other angles.
  void Flurry() {
    for (const auto& angles : kFlurryArms) {
      PoseRow ghost_row = row;
      ghost_row.near_shoulder = angles[0];
      ghost_row.near_elbow = angles[1];
      Limb ghost = Pose(b, ghost_row, j.hips).near_arm;
      paint.Capsule(ghost.mid, ghost.end, b.forearm_r * 0.8f, b.forearm_r * 0.7f, kGhost);
      paint.Ellipse(ghost.tip, b.fist, b.fist * 0.9f, 0, kGhost);
    }
  }
};

}  // namespace

const std::vector<Material>& Materials(int character) {
  return kPalettes[character];
}

const PoseRow& PoseOf(int character, int pose) {
  return pose == kPoseCount - 1 ? kSpecials[character] : kPoses[static_cast<std::size_t>(pose)];
}

Paint DrawFighter(int character, int pose) {
  const Build& build = kBuilds[character];
  const PoseRow& row = PoseOf(character, pose);
  Vec hips{kWorkArea / 2.0f + row.dx, kWorkArea / 2.0f};
  Joints joints = Pose(build, row, hips);
  Paint paint(kWorkArea);
  Dresser d{paint, build, joints, character, row};

  // Back to front: far limbs, torso and head, near limbs.
  paint.SetFar(true);
  paint.SetLayer(0);
  d.Leg(joints.far_leg);
  paint.SetLayer(1);
  d.Arm(joints.far_arm);
  paint.SetFar(false);
  paint.SetLayer(2);
  d.Torso();
  paint.SetLayer(3);
  d.Head();
  paint.SetLayer(4);
  d.Leg(joints.near_leg);
  paint.SetLayer(5);
  bool special = pose == kPoseCount - 1;
  if (special && character == kMyu) d.Flurry();
  if (special && character == kZan) d.DashLines();
  paint.SetLayer(6);
  d.Arm(joints.near_arm);
  if (special && character == kKotethu) d.PalmGlow();
  paint.Outline();
  return paint;
}

}  // namespace knl::sprites
