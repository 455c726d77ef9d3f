/*
 * Turns one row of joint angles into bone positions. Pose climbs from the hips to the head, then
 * Chain hangs each limb from its root, every joint being the one before it plus a unit vector from
 * Direction times a bone length.
 */
#include "tools/spritegen/skeleton.h"

#include <cmath>

namespace knl::sprites {

namespace {

constexpr float kPi = 3.14159265f;

Limb Chain(Vec root, float upper, float upper_angle, float lower, float lower_angle, float tip,
           float tip_angle, float roll) {
  Limb limb;
  limb.root = root;
  limb.mid = root + Direction(upper_angle + roll) * upper;
  limb.end = limb.mid + Direction(lower_angle + roll) * lower;
  limb.tip = limb.end + Direction(tip_angle + roll) * tip;
  return limb;
}

}  // namespace

Vec Direction(float degrees) {
  // 0 degrees gives (0, 1) and 90 gives (1, 0), so y grows downward.
  float r = degrees * kPi / 180;
  return {std::sin(r), std::cos(r)};
}

Joints Pose(const Build& b, const PoseRow& row, Vec hips) {
  Joints j;
  j.hips = hips;
  // Lean is measured from straight up, so it turns the other way round.
  j.spine_angle = row.lean - row.roll;
  // With roll 90 and no lean this is Direction(270), which points backward.
  Vec up = Direction(180 - j.spine_angle);
  j.shoulders = hips + up * (b.torso + row.breath);
  j.neck = j.shoulders + up * b.neck;
  j.head_angle = j.spine_angle + row.nod;
  Vec head_up = Direction(180 - j.head_angle);
  j.head = j.neck + head_up * (b.head * 0.9f);
  // Arms hang from just below the top of the spine.
  Vec shoulder = j.shoulders - up * 1.5f;
  j.near_arm = Chain(shoulder, b.upper_arm, row.near_shoulder, b.forearm, row.near_shoulder + row.near_elbow,
                     b.fist * 0.6f, row.near_shoulder + row.near_elbow, row.roll);
  j.far_arm = Chain(shoulder, b.upper_arm, row.far_shoulder, b.forearm, row.far_shoulder + row.far_elbow,
                    b.fist * 0.6f, row.far_shoulder + row.far_elbow, row.roll);
  // The knee is subtracted where the elbow is added: hip 30 and knee 40 put the shin at -10.
  j.near_leg = Chain(hips, b.thigh, row.near_hip, b.shin, row.near_hip - row.near_knee, b.foot, row.near_foot,
                     row.roll);
  j.far_leg =
      Chain(hips, b.thigh, row.far_hip, b.shin, row.far_hip - row.far_knee, b.foot, row.far_foot, row.roll);
  return j;
}

}  // namespace knl::sprites
