// The fighters' skeleton: body proportions, the table of joint angles for the
// fifteen base poses, and the joint positions a pose puts the bones at.
#pragma once

#include <array>

#include "tools/spritegen/paint.h"

namespace knl::sprites {

inline constexpr int kPoseCount = 15;

// Bone lengths and thicknesses of one character, in pixels.
struct Build {
  float thigh, shin, foot;
  float torso, neck, head;  // head: radius
  float upper_arm, forearm, fist;
  float hip_r, chest_r;  // torso radius at the hips and at the shoulders
  float thigh_r, shin_r, arm_r, forearm_r;
};

// One pose. Angles are in degrees, measured from straight down and growing
// toward the facing direction (90 points forward, 180 up), in the body's own
// frame; roll then turns the whole figure about the hips.
struct PoseRow {
  float dx;    // hips' x offset from the cell centre
  float roll;  // whole-body turn, like the limbs' angles; 90 lays it on its back, head behind
  float lean;  // spine from upright, forward positive
  float nod;   // head tilt, forward positive
  float near_shoulder, near_elbow, far_shoulder, far_elbow;  // elbow: forearm turned forward
  float near_hip, near_knee, far_hip, far_knee;              // knee: shin turned back
  float near_foot, far_foot;                                 // absolute: 90 flat, toes forward
  float hair;    // how far hair and sashes stream back, 0 hanging .. 100 flying
  float breath;  // pixels the shoulders rise and the chest swells as the fighter breathes in
};

using PoseTable = std::array<PoseRow, kPoseCount>;

struct Limb {
  Vec root, mid, end, tip;  // shoulder/hip, elbow/knee, wrist/ankle, fist/toe
};

struct Joints {
  Vec hips, shoulders, neck, head;
  float head_angle;   // from upright, forward positive
  float spine_angle;  // from upright, forward positive
  Limb near_arm, far_arm, near_leg, far_leg;
};

// Places the bones of a pose with the hips at the given point.
Joints Pose(const Build& build, const PoseRow& row, Vec hips);

// The unit vector of an angle measured from straight down, forward positive.
Vec Direction(float degrees);

}  // namespace knl::sprites
