// rotate: the coin's spin and its burst when collected.
#include "tanks/rotate.h"

#include "engine/render.h"
#include "engine/time.h"

namespace tq {

TQ_TYPE(rotate) {
  return TypeBuilder<rotate>("rotate")
      .field("exp", &rotate::exp)
      .field("speed", &rotate::speed)
      .field("rota", &rotate::rota)
      .message("explo", &rotate::explo)
      .message("aqui", &rotate::aqui);
}

namespace {
// The coin's own renderer, else the first drawn one below it.
MeshRenderer* coin_renderer(GameObject& coin) {
  if (auto* r = coin.get_component<MeshRenderer>()) return r;
  return coin.get_component_in_children<MeshRenderer>();
}
}  // namespace

void rotate::update() {
  if (rota) transform().rotate(glm::vec3(0.0f, speed * Time::delta_time(), 0.0f));
}

void rotate::explo() {
  if (auto* r = coin_renderer(game_object())) r->set_enabled(false);
  if (GameObject* burst = exp.get()) {
    // The burst stays where it is in the world when the coin goes.
    burst->transform().set_parent(nullptr, true);
    burst->set_active(true);
  }
}

void rotate::aqui() {
  if (auto* r = coin_renderer(game_object())) r->set_enabled(true);
  rota = true;
}

}  // namespace tq
