// CamSmoothFollow: keeps the main camera behind and above the player's tank
// during a match, and drifts up when the tank's body is hidden.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/behaviour.h"

namespace tq {

class CamSmoothFollow : public Behaviour {
  TQ_COMPONENT(CamSmoothFollow)
 public:
  CamSmoothFollow() = default;
  CamSmoothFollow(const CamSmoothFollow&) = default;

  Ref<GameObject> target;      // the player's tank
  Ref<GameObject> target_pos;  // its first child (the body)
  bool comienza = false;
  float distance = 1.6f;
  float height = 1.85f;
  float targetHeightRatio = 0.58f;
  float heightDamping = 16.67f;
  int rotationDamping = 5;
  std::vector<uint32_t> myLayerMask;  // entry 0: obstacles behind the tank
  // What may stand between the camera and the tank (walls, ledges, ramps and
  // the ground); 0 takes the obstacles of myLayerMask. Moving bodies (other
  // tanks, wrecks) never count.
  uint32_t sightMask = 0;
  float separa = 0.0f;
  float distanceOffset = 0.0f;
  float currentHeight = 0.0f;
  float wantedRotationAngle = 0.0f;
  glm::quat newRot{0.0f, 0.0f, 0.0f, 0.0f};
  bool muerto = false;
  // How much nearer the tank the camera sits than the follow wants, so that no
  // obstacle stands between them: taken at once, given back over about two
  // seconds once the way is clear.
  float sightOffset = 0.0f;

  void start() override;
  void late_update() override;
  void resetea_player();

  // a + (b − a) × t, t clamped to 0..1.
  static float interpolate(float a, float b, float t);
  // The shorter arc: b − a taken into −180..180 first.
  static float angle_interpolate(float a, float b, float t);

 private:
  // How far along the line from the tank's turret to `wanted` the camera may
  // sit (1 all the way) with nothing of sightMask between them.
  float keep_in_sight(const glm::vec3& torreta, const glm::vec3& wanted, float dt);
};

}  // namespace tq
