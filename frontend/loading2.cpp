/*
 * Reads the device language once at start and fits the logo and the loading text to it. A missing
 * object, component or material leaves the scene's own picture or text in place.
 */
#include "frontend/loading2.h"

#include "engine/platform.h"
#include "engine/ui.h"

namespace tq {

TQ_TYPE(loading2) {
  return TypeBuilder<loading2>("loading2")
      .field("logo", &loading2::logo)
      .field("mate_lengua", &loading2::mate_lengua)
      .field("UI_textos", &loading2::UI_textos)
      .field("lengua", &loading2::lengua);
}

void loading2::start() {
  lengua = device_language_is_spanish();
  // The index is checked against the list's size, so a list with one entry still serves Spanish.
  const size_t i = lengua ? 0 : 1;
  std::shared_ptr<Material> mat = i < mate_lengua.size() ? mate_lengua[i] : nullptr;
  if (GameObject* o = logo.get(); o && mat) {
    if (MeshRenderer* r = o->get_component<MeshRenderer>()) {
      r->set_shared_material(mat);
    } else if (Image* img = o->get_component<Image>()) {
      // A flat logo takes the material's picture and tint.
      img->texture = mat->texture();
      img->color = mat->color;
    }
  }
  if (GameObject* o = UI_textos.get())
    if (Label* l = o->get_component<Label>()) l->set_text(lengua ? "Cargando..." : "Loading...");
}

}  // namespace tq
