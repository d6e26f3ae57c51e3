#include "camera_input/joystick2.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "tanks/move_tank.h"

namespace tq {

namespace {

constexpr float kPixel = 0.01f;  // world units per pixel of finger movement
constexpr float kRango = 1.0f;   // the stick's reach from its rest, per axis

}  // namespace

TQ_TYPE(joystick2) {
  return TypeBuilder<joystick2>("joystick2")
      .field("cam", &joystick2::cam)
      .field("mainc", &joystick2::mainc)
      .field("px", &joystick2::px)
      .field("py", &joystick2::py)
      .field("mx", &joystick2::mx)
      .field("my", &joystick2::my)
      .field("id", &joystick2::id)
      .field("id2", &joystick2::id2);  // hit: the last ray's result (not reflected)
}

void joystick2::start() {
  const glm::vec3 p = transform().position();
  mx = p.x;
  my = p.y;
}

void joystick2::update() {
  const int n = Input::touch_count();
  if (n == 0) return;
  MoveTank* tank = nullptr;
  if (GameObject* m = mainc.get()) tank = m->get_component<MoveTank>();

  for (int i = 0; i < n; ++i) {
    const Touch t = Input::get_touch(i);
    if (t.phase != TouchPhase::kBegan) continue;
    Camera* c = cam.get();
    if (!c) continue;
    // Touches count from the bottom left; the camera's rays from the top left.
    const glm::vec2 screen = UiSystem::screen_size();
    const glm::vec2 pixel(t.position.x, screen.y - t.position.y);
    glm::vec3 origin, direction;
    c->screen_point_to_ray(pixel, screen, origin, direction);
    if (!raycast(origin, direction, hit)) continue;
    log_info("sefsefsedf");
    Collider* col = hit.collider.get();
    if (!col) continue;
    const std::string& tag = col->game_object().tag;
    if (tag == "joy") id = i;
    if (tag == "fire") {
      id2 = i;
      // One shot per press: only the touch's first frame gets here.
      if (tank) start_routine(tank->fuego());
    }
  }

  if (id < 0 || id >= n) return;  // the stick's finger is gone this frame
  const Touch t = Input::get_touch(id);
  Transform& tr = transform();
  if (t.phase == TouchPhase::kMoved) {
    px = t.delta_position.x;
    py = t.delta_position.y;
    glm::vec3 p = tr.position();
    p.x = std::clamp(p.x + px * kPixel, mx - kRango, mx + kRango);
    p.y = std::clamp(p.y + py * kPixel, my - kRango, my + kRango);
    tr.set_position(p);
    if (tank) {
      tank->jhorizontal = p.x - mx;
      tank->jvertical = p.y - my;
    }
  } else if (t.phase == TouchPhase::kEnded) {
    glm::vec3 p = tr.position();
    p.x = mx;
    p.y = my;
    tr.set_position(p);
    if (tank) {
      tank->jhorizontal = 0.0f;
      tank->jvertical = 0.0f;
    }
  }
}

}  // namespace tq
