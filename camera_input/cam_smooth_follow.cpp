#include "camera_input/cam_smooth_follow.h"

#include <algorithm>
#include <cmath>

#include "engine/audio.h"
#include "engine/message.h"
#include "engine/physics.h"
#include "engine/time.h"

namespace tq {

namespace {

constexpr float kDriftRise = 0.5f;   // units per second while the body is hidden
constexpr float kDriftTilt = 10.0f;  // degrees, reached at half a step per second
constexpr float kDriftTiltRate = 0.5f;
constexpr float kObstacleRay = 3.0f;  // how far behind the tank an obstacle counts
constexpr float kPullIn = 0.5f;       // the camera's pull-in before an obstacle
constexpr float kPullInRate = 5.0f;
// The camera keeps this far in front of an obstacle on its line of sight to
// the tank (its near plane must not reach into the obstacle), and never comes
// nearer the tank than kNearestSight.
constexpr float kSightMargin = 0.3f;
constexpr float kNearestSight = 0.5f;
// The point of the tank the camera must see: its turret, above its position.
constexpr float kSightLift = 0.5f;
// Given back slower than the pull-in eases: the camera may have come in by
// several units.
constexpr float kSightEaseRate = 2.5f;
// Moving bodies looked through along the sight line, at most, and how far past
// one the next cast starts.
constexpr int kSightCasts = 4;
constexpr float kSightStepPast = 0.01f;

}  // namespace

TQ_TYPE(CamSmoothFollow) {
  return TypeBuilder<CamSmoothFollow>("CamSmoothFollow")
      .field("target", &CamSmoothFollow::target)
      .field("target_pos", &CamSmoothFollow::target_pos)
      .field("comienza", &CamSmoothFollow::comienza)
      .field("distance", &CamSmoothFollow::distance)
      .field("height", &CamSmoothFollow::height)
      .field("targetHeightRatio", &CamSmoothFollow::targetHeightRatio)
      .field("heightDamping", &CamSmoothFollow::heightDamping)
      .field("rotationDamping", &CamSmoothFollow::rotationDamping)
      .field("myLayerMask", &CamSmoothFollow::myLayerMask)
      .field("sightMask", &CamSmoothFollow::sightMask)
      .field("separa", &CamSmoothFollow::separa)
      .field("distanceOffset", &CamSmoothFollow::distanceOffset)
      .field("currentHeight", &CamSmoothFollow::currentHeight)
      .field("wantedRotationAngle", &CamSmoothFollow::wantedRotationAngle)
      .field("newRot", &CamSmoothFollow::newRot)
      .field("muerto", &CamSmoothFollow::muerto)
      .field("sightOffset", &CamSmoothFollow::sightOffset)
      .message("resetea_player", &CamSmoothFollow::resetea_player);
}

float CamSmoothFollow::interpolate(float a, float b, float t) {
  return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

float CamSmoothFollow::angle_interpolate(float a, float b, float t) {
  float d = std::fmod(b - a, 360.0f);
  if (d < 0.0f) d += 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return a + d * std::clamp(t, 0.0f, 1.0f);
}

void CamSmoothFollow::start() {
  Audio::set_master_volume(1.0f);
}

void CamSmoothFollow::late_update() {
  if (!comienza) return;
  const float dt = Time::delta_time();
  Transform& cam = transform();

  // The tank's body hidden (a won match, a wreck): rise and look down.
  GameObject* cuerpo = target_pos.get();
  if (cuerpo && !cuerpo->active_self()) {
    muerto = true;
    if (dt <= 0.0f) return;  // a paused frame moves nothing
    cam.set_position(cam.position() +
                     glm::vec3(0.0f, kDriftRise, 0.0f) * std::clamp(dt, 0.0f, 1.0f));
    glm::vec3 e = cam.euler_angles();
    e.x = angle_interpolate(e.x, e.x + kDriftTilt, dt * kDriftTiltRate);
    cam.set_euler_angles(e);
    return;
  }
  muerto = false;

  GameObject* tank = target.get();
  if (!tank) return;
  // Every smoothed value would stay and the pose would be recomputed from a
  // turned camera; a paused frame leaves it all alone.
  if (dt <= 0.0f) return;

  const glm::vec3 P = tank->transform().position();
  wantedRotationAngle = tank->transform().euler_angles().y;
  const float wanted_height = P.y + height;

  const glm::vec3 before = cam.euler_angles();
  const float yaw =
      angle_interpolate(before.y, wantedRotationAngle, dt * static_cast<float>(rotationDamping));
  currentHeight = interpolate(currentHeight, wanted_height, heightDamping * dt);
  const float roll = before.z;

  const float rad = glm::radians(yaw);
  const glm::vec3 d(std::sin(rad), 0.0f, std::cos(rad));

  const glm::vec3 f = cam.forward();
  const glm::vec3 u = cam.up();
  RaycastHit hit;
  const uint32_t obstaculos = myLayerMask.empty() ? 0u : myLayerMask[0];
  separa = obstaculos != 0 && raycast(P, -f, kObstacleRay, obstaculos, hit) ? kPullIn : 0.0f;
  distanceOffset = interpolate(distanceOffset, separa, dt * kPullInRate);

  glm::vec3 pos;
  pos.x = P.x - d.x * distance + f.x * distanceOffset - u.x * distanceOffset * 0.5f;
  pos.y = currentHeight + f.y * distanceOffset - u.y * distanceOffset * 0.5f;
  pos.z = P.z - d.z * distance + f.z * distanceOffset - u.z * distanceOffset * 0.5f;

  // The half-unit pull-in answers a wall close behind the tank; a camera far
  // behind could still end up past a wall or inside a ledge the tank has
  // backed against, showing the obstacle and not the tank. Then the camera
  // comes in towards the tank's turret and its aim comes down with it, in
  // proportion, so the tank keeps its place in the view.
  const glm::vec3 torreta = P + glm::vec3(0.0f, kSightLift, 0.0f);
  const float k = keep_in_sight(torreta, pos, dt);
  pos = torreta + (pos - torreta) * k;
  cam.set_position(pos);

  const glm::vec3 mira =
      torreta + (P + glm::vec3(0.0f, height * targetHeightRatio, 0.0f) - torreta) * k;
  newRot = look_rotation(mira - pos, glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::vec3 r = euler_from_quat(newRot);
  cam.set_euler_angles(glm::vec3(r.x, r.y, roll));
}

float CamSmoothFollow::keep_in_sight(const glm::vec3& torreta, const glm::vec3& wanted, float dt) {
  const glm::vec3 back = wanted - torreta;
  const float full = glm::length(back);
  if (!(full > kNearestSight)) return 1.0f;
  const glm::vec3 dir = back / full;
  const uint32_t mask = sightMask != 0 ? sightMask : (myLayerMask.empty() ? 0u : myLayerMask[0]);

  // The first collider without a body along the sight line: a tank or a
  // wreck passing behind the player's is looked through.
  float clear = full;
  float travelled = 0.0f;
  RaycastHit hit;
  for (int tries = 0; mask != 0 && tries < kSightCasts; ++tries) {
    const float left = full + kSightMargin - travelled;
    if (!(left > 0.0f) || !raycast(torreta + dir * travelled, dir, left, mask, hit, false)) break;
    if (hit.rigidbody.get() == nullptr) {
      clear = travelled + hit.distance - kSightMargin;
      break;
    }
    travelled += hit.distance + kSightStepPast;
  }

  const float blocked = full - std::clamp(clear, kNearestSight, full);
  sightOffset = blocked > sightOffset ? blocked
                                      : interpolate(sightOffset, blocked, dt * kSightEaseRate);
  return std::clamp(full - sightOffset, kNearestSight, full) / full;
}

void CamSmoothFollow::resetea_player() {
  if (GameObject* t = target.get()) send_message_upwards(*t, "resetea_player");
}

}  // namespace tq
