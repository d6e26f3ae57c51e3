/*
 * Watches whether the follow camera shows the player's tank and logs when that changes. A frame
 * hook creates one CameraCheck object once a camera exists; its late step then gathers the
 * camera's pose, the tank and the screen shape and passes them to camera_fault. That function
 * works from its arguments and the physics scene, and answers with a text, empty when all is well.
 * The component compares the text with the previous frame's, so a lasting fault is logged once and
 * not in every frame.
 */
#include "app/camera_check.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "camera_input/cam_smooth_follow.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "match/principal.h"
#include "tanks/move_tank.h"

namespace tq::app {

namespace {

constexpr float kTurretLift = 0.5f;   // the turret, above the tank's position
constexpr float kInsideRadius = 0.05f;

std::string vec(const glm::vec3& v) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return b;
}

// A collider without a rigidbody is taken as fixed scenery; one with a rigidbody may move away and
// is not reported.
bool still(const Collider* c) { return c && c->attached_rigidbody() == nullptr; }

std::string clock_of(const principal& p) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d", p.minu, p.segu);
  return b;
}

// On the main camera's scene, made after the camera so that its late step
// sees the pose the camera has just taken for this frame's drawing.
class CameraCheck : public Behaviour {
  TQ_COMPONENT(CameraCheck)
 public:
  std::string fault;  // of the stretch in progress
  int frames = 0;

  void late_update() override {
    GameObject* cam = find("Camera");
    if (!cam) return;
    const auto* follow = cam->get_component<CamSmoothFollow>();
    const auto* camera = cam->get_component<Camera>();
    const auto* p = cam->get_component<principal>();
    GameObject* tank = follow ? follow->target.get() : nullptr;
    const GameObject* body = follow ? follow->target_pos.get() : nullptr;
    std::string now;
    // Judged only while the follow is running and its target body is active; otherwise `now` stays
    // empty.
    if (follow && camera && p && tank && follow->comienza && body && body->active_self()) {
      const glm::vec2 screen = Engine::screen_size();
      const float aspect = screen.y > 0.0f ? screen.x / screen.y : 16.0f / 9.0f;
      const Transform& t = cam->transform();
      const glm::vec3 turret = tank->transform().position() + glm::vec3(0.0f, kTurretLift, 0.0f);
      // Whatever a ray may see, not only what the follow itself watches for.
      now = camera_fault(t.position(), t.forward(), t.up(), camera->field_of_view, aspect, turret,
                         kDefaultRaycastLayers, camera->tall_spans_width);
      if (!now.empty() && now != fault)
        log_info("camera check: " + now + " at " + clock_of(*p) + ", camera " +
                 vec(t.position()) + ", tank " + vec(tank->transform().position()));
    }
    if (now.empty() && !fault.empty())
      log_info("camera check: the tank in sight again after " + std::to_string(frames) +
               " frame" + (frames == 1 ? "" : "s"));
    // A change from one fault to another restarts the count, so `frames` covers the latest fault
    // alone.
    if (now != fault) frames = 0;
    fault = now;
    if (!fault.empty()) ++frames;
  }
};

TQ_TYPE(CameraCheck) {
  return TypeBuilder<CameraCheck>("CameraCheck").field("frames", &CameraCheck::frames);
}

constexpr const char* kCheckName = "camera check";

}  // namespace

std::string camera_fault(const glm::vec3& camera, const glm::vec3& forward, const glm::vec3& up,
                         float fov_degrees, float aspect, const glm::vec3& turret,
                         uint32_t sight_mask, bool tall_spans_width) {
  std::vector<Collider*> around;
  overlap_sphere(camera, kInsideRadius, around, sight_mask, false);
  for (const Collider* c : around)
    if (still(c)) return "inside " + c->game_object().name;

  const glm::vec3 to = turret - camera;
  const float length = glm::length(to);
  // Guards the division below when camera and turret coincide.
  if (length > 1e-4f) {
    const glm::vec3 dir = to / length;
    float travelled = 0.0f;
    RaycastHit hit;
    for (int tries = 0; tries < 8; ++tries) {
      if (!raycast(camera + dir * travelled, dir, length - travelled, sight_mask, hit, false)) break;
      if (!hit.rigidbody.get()) {
        const Collider* c = hit.collider.get();
        return "tank behind " + (c ? c->game_object().name : std::string("something"));
      }
      // Steps just past a moving body and casts again. Distances count from the shifted origin, so
      // they add up: a hit at 3.0 gives 3.01, and one 1.5 further on gives 4.52.
      travelled += hit.distance + 0.01f;
      if (travelled >= length) break;
    }
  }

  const glm::vec3 right = glm::normalize(glm::cross(up, forward));
  const float z = glm::dot(to, forward);
  const ViewWindow v = view_window(fov_degrees, aspect, tall_spans_width);
  // The window is measured at distance 1 and grows with depth. With a half height of 0.5 and a
  // centre of 0, a turret 10 ahead may lie 5 above or below the axis.
  if (z <= 0.0f || std::fabs(glm::dot(to, up) - v.centre_y * z) > z * v.half_height ||
      std::fabs(glm::dot(to, right)) > z * v.half_width)
    return "tank out of view";
  return {};
}

void install_camera_check() {
  // Every load of the game scene gets its own check, once its camera is there.
  Engine::add_frame_hook([] {
    // Runs every frame, so the search by name is what prevents a second check.
    if (!find("Camera") || find(kCheckName)) return;
    create_object(kCheckName).add_component<CameraCheck>();
  });
}

}  // namespace tq::app
