// The panels of the match controller as the small test scenes give them: every
// panel field of principal, each a slidable 800x600 panel on the canvas, and the
// level panel's two page arrows as its first children.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "engine/object.h"
#include "engine/ui.h"
#include "match/principal.h"

namespace tq::testing {

inline GameObject& make_panel(const std::string& name, GameObject& parent) {
  GameObject& o = create_object(name, &parent);
  o.add_component<RectTransform>().set_size(800.0f, 600.0f);
  o.add_component<Panel>();
  return o;
}

inline void add_controller_panels(principal& p, GameObject& canvas) {
  for (auto [field, name] :
       std::initializer_list<std::pair<Ref<GameObject> principal::*, const char*>>{
           {&principal::UI_control2, "UI_control2"},
           {&principal::UI_fuego, "UI_fuego"},
           {&principal::UI_Shop, "UI_Shop"},
           {&principal::UI_Setting, "UI_Setting"},
           {&principal::UI_perdio, "UI_perdio"},
           {&principal::UI_vencio, "UI_vencio"},
           {&principal::UI_mission, "UI_mission"},
           {&principal::UI_mensaje, "UI_mensaje"},
           {&principal::UI_confirma, "UI_confirma"},
           {&principal::UI_Pausa, "UI_Pausa"},
           {&principal::UI_Fade, "UI_Fade"},
           {&principal::UI_Home, "UI_Home"},
           {&principal::UI_Tanques, "UI_Tanques"},
           {&principal::UI_Levels, "UI_Levels"},
           {&principal::UI_Juego, "UI_Juego"}})
    p.*field = &make_panel(name, canvas);
  // The level panel's arrows come ahead of the buttons.
  create_object("flecha_siguiente", p.UI_Levels.get());
  create_object("flecha_anterior", p.UI_Levels.get());
}

}  // namespace tq::testing
