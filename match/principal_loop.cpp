// principal: the head-up display refresh and the route arrow, a line on the
// ground from the blue base to the red base found by a greedy walk over the
// waypoint network.
#include <algorithm>
#include <string>

#include "engine/log.h"
#include "engine/render.h"
#include "match/nivel.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/adonde.h"

namespace tq {

namespace {

constexpr int kWalkPasses = 100;  // a route holds at most 101 nodes
constexpr int kWalkStartBound = 50000;
constexpr float kLineLift = 0.25f;
constexpr float kArrowsPerNode = 5.0f;
const glm::vec4 kRojo{1.0f, 0.0f, 0.0f, 1.0f};
const glm::vec4 kAzul{0.0f, 0.0f, 1.0f, 1.0f};

// "a/b" with both as plain decimals.
std::string fraccion(int a, int b) {
  std::string s = std::to_string(a);
  s += '/';
  s += std::to_string(b);
  return s;
}

}  // namespace

void principal::actualiza_ui() {
  ui::set_text(UI_salud_text, std::to_string(salud) + "%");
  ui::set_slider(UI_salud, static_cast<float>(salud) / 100.0f);

  // A bar whose goal is 0 belongs to a hidden group and gets no value (no
  // division by zero reaches a slider).
  ui::set_text(UI_vidas_text, fraccion(vidas, maxvidas));
  if (maxvidas > 0)
    ui::set_slider(UI_vidas, static_cast<float>(vidas) / static_cast<float>(maxvidas));

  ui::set_text(UI_muertes_text, fraccion(muertes, kills));
  if (kills > 0)
    ui::set_slider(UI_muertes, static_cast<float>(muertes) / static_cast<float>(kills));

  ui::set_text(UI_coins_text, ui::format_n0(coins));
  if (maxcoins >= 1)
    ui::set_slider(UI_coins, static_cast<float>(coins) / static_cast<float>(maxcoins));

  ui::set_text(UI_bazules_text, std::to_string(bazules));
  ui::set_text(UI_brojas_text, std::to_string(brojas));

  prueba_resultado();
}

void principal::line_render() {
  LineRenderer* line = lineRenderer.get();
  if (line) {
    const glm::vec4& c = direccion_flecha < 0 ? kRojo : kAzul;
    line->start_color = c;
    line->end_color = c;
  }

  nivel* L = nivel_actual();
  if (!L) return;
  inicio = L->B_Azul;
  objetivo = L->B_Roja;

  // Cleared, not replaced: the list keeps its room from one call to the next.
  carrera.clear();
  if (GameObject* start = inicio.get(); start && objetivo) busca_opt(*start);

  if (!line) return;
  const int n = static_cast<int>(carrera.size());
  line->set_position_count(n);
  for (int k = 0; k < n; ++k)
    if (GameObject* node = carrera[k].get())
      line->set_position(k, node->transform().position() + glm::vec3(0.0f, kLineLift, 0.0f));
  if (line->material)
    line->material->set_texture_scale(
        "_MainTex",
        glm::vec2(static_cast<float>(n) * static_cast<float>(direccion_flecha) * kArrowsPerNode,
                  1.0f));
}

void principal::busca_opt(GameObject& nodo) {
  GameObject* meta = objetivo.get();
  if (!meta) return;
  // Distances are taken in the goal's own frame; the goal holds still during
  // the walk, so its matrix is computed once.
  const glm::mat4 frame = meta->transform().world_to_local();

  GameObject* actual = &nodo;
  carrera.emplace_back(actual);
  // The chosen index carries over from pass to pass: when every neighbour is
  // already on the route, the walk steps back onto the previous choice.
  std::size_t elegido = 0;
  for (int pasada = 0; pasada < kWalkPasses; ++pasada) {
    const adonde* a = actual->get_component<adonde>();
    if (!a) continue;
    const std::vector<Ref<GameObject>>& T = a->target;
    if (!T.empty()) {
      // The bound keeps only the whole-unit part of the best distance, and a
      // candidate must be strictly below it: on a tie the earlier one stays.
      int cota = kWalkStartBound;
      for (std::size_t j = 0; j < T.size(); ++j) {
        GameObject* cand = T[j].get();
        if (!cand) continue;
        const float d =
            glm::length(glm::vec3(frame * glm::vec4(cand->transform().position(), 1.0f)));
        const bool en_ruta =
            std::find(carrera.begin(), carrera.end(), Ref<GameObject>(cand)) != carrera.end();
        if (!en_ruta && d < static_cast<float>(cota)) {
          cota = static_cast<int>(d);
          elegido = j;
        }
      }
    }
    if (elegido < T.size()) {
      GameObject* siguiente = T[elegido].get();
      if (!siguiente) continue;
      actual = siguiente;
      carrera.emplace_back(actual);
      if (actual == meta) return;
    }
  }
}

void principal::hlog(std::string s) {
  ui::set_text(htext, std::move(s));
}

void principal::peo(int i) {
  log_info(std::to_string(i));
}

void principal::vacio() {}

}  // namespace tq
