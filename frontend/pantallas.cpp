/*
 * Helpers that hold no state: each takes the controller or an object, looks up what it needs and,
 * when a viewpoint, camera or child is missing, does nothing or returns null.
 */
#include "frontend/pantallas.h"

#include "camera_input/cam_smooth_follow.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "match/principal.h"

namespace tq::pantallas {

void mueve_camara(principal& p, const std::vector<Ref<GameObject>>& vistas, int i) {
  if (i < 0 || i >= static_cast<int>(vistas.size())) return;
  GameObject* vista = vistas[i].get();
  if (!vista) return;
  p.transform().set_position_and_rotation(vista->transform().position(),
                                          vista->transform().rotation());
}

// The menus frame their viewpoints on the height of any screen, upright too.
void campo_de_vision(const principal& p, float degrees) {
  Camera* cam = p.game_object().get_component<Camera>();
  if (!cam) cam = Camera::main();
  if (!cam) return;
  cam->field_of_view = degrees;
  cam->tall_spans_width = false;
}

CamSmoothFollow* camara(const principal& p) {
  return p.game_object().get_component<CamSmoothFollow>();
}

GameObject* hijo(GameObject* obj, int i) {
  if (!obj || i < 0 || i >= obj->transform().child_count()) return nullptr;
  return obj->transform().child(i);
}

Routine sin_toques(double seconds) {
  // This local lives in the routine's frame, so taps stay held across the wait and are freed when
  // the routine ends; a temporary would be gone before it.
  const UiHold hold;
  co_await wait_seconds(seconds);
}

}  // namespace tq::pantallas
