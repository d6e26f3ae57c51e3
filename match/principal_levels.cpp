// principal: the level select. Two pages of 15 buttons (levels 1 to 15 and 16
// to 30); each button shows its level's stored progress: the lock face, the
// next face for the level to play next, or the won face with its stars. An
// unlocked button is named with its level index, which its tap sends to
// "jugar".
#include <string>

#include "engine/prefs.h"
#include "engine/ui.h"
#include "frontend/pantallas.h"
#include "match/principal.h"
#include "match/ui_util.h"

namespace tq {

using pantallas::hijo;
using pantallas::kFade;

namespace {

constexpr int kPagina2 = 15;
constexpr int kPorPagina = 15;

// Children of UI_Levels ahead of the buttons.
constexpr int kFlechaSiguiente = 0;
constexpr int kFlechaAnterior = 1;

// Faces of a level button, and what sits on them.
constexpr int kCaraCerrada = 0;
constexpr int kCaraSiguiente = 1;
constexpr int kCaraGanada = 2;
constexpr int kEtiquetaSiguiente = 1;  // on the next face
constexpr int kEtiquetaGanada = 0;     // on the won face
constexpr int kEstrella1 = 4;          // on the won face: stars 1, 2, 3 follow

void muestra(GameObject* o, bool shown) {
  if (o) o->set_active(shown);
}

void escribe(GameObject* label, int numero) {
  ui::set_text(label, std::to_string(numero));
}

// A locked level's button takes no tap, no Tab and no Return: its name may
// still be a level of the other page.
void abierto(GameObject* b, bool open) {
  if (Button* boton = b ? b->get_component<Button>() : nullptr) boton->interactable = open;
}

}  // namespace

void principal::go_levels() {
  // The last level started lies on the second page: open that one.
  if (Prefs::get_int("nivel") >= kPagina2) pagniveles = kPagina2;
  start_routine(levels());
}

void principal::go_levels_derecha() {
  pagniveles = kPagina2;
  start_routine(levels());
}

void principal::go_levels_izquierda() {
  pagniveles = 0;
  start_routine(levels());
}

Routine principal::levels() {
  const UiHold sin_toques;  // taps wait until the screen has changed
  // "Shown" is "on screen": a slid-out panel stays active but is no screen.
  if (ui::on_screen(UI_Tanques)) {
    ui::slide_out(UI_Tanques);
    ui::show(UI_Fade);
    ui::slide_in(UI_Fade);
    co_await wait_seconds(kFade);
  }

  ui::hide(Selec_Tank);
  GameObject* panel = UI_Levels.get();
  muestra(hijo(panel, kFlechaSiguiente), pagniveles == 0);
  muestra(hijo(panel, kFlechaAnterior), pagniveles != 0);

  int siguiente = -1;
  for (int k = 0; k < kPorPagina && k < static_cast<int>(ni.size()); ++k) {
    GameObject* b = ni[k].get();
    if (!b) continue;
    const int q = pagniveles + k;
    GameObject* cerrada = hijo(b, kCaraCerrada);
    GameObject* ganada = hijo(b, kCaraGanada);
    muestra(cerrada, true);
    muestra(hijo(b, kCaraSiguiente), false);
    muestra(ganada, false);

    const int v = Prefs::get_int("nivel" + std::to_string(q));
    abierto(b, v >= 1);
    if (v < 1) continue;
    muestra(cerrada, false);
    muestra(ganada, true);
    escribe(hijo(ganada, kEtiquetaGanada), q + 1);
    b->name = std::to_string(q);
    if (v == 1) siguiente = k;  // the page's last unlocked, unwon level
    for (int s = 0; s < 3; ++s) muestra(hijo(ganada, kEstrella1 + s), false);
    muestra(hijo(ganada, kEstrella1), v >= 2);
    muestra(hijo(ganada, kEstrella1 + 1), v > 2);
    muestra(hijo(ganada, kEstrella1 + 2), v >= 4);
  }

  if (siguiente >= 0) {
    GameObject* b = ni[siguiente].get();
    b->name = std::to_string(pagniveles + siguiente);
    muestra(hijo(b, kCaraCerrada), false);
    muestra(hijo(b, kCaraGanada), false);
    GameObject* cara = hijo(b, kCaraSiguiente);
    muestra(cara, true);
    escribe(hijo(cara, kEtiquetaSiguiente), pagniveles + siguiente + 1);
  }
  // Return with nothing chosen plays the next level.
  if (Panel* p = panel ? panel->get_component<Panel>() : nullptr)
    p->main_button = siguiente >= 0 ? ni[siguiente] : Ref<GameObject>();

  pantallas::mueve_camara(*this, cam_posi, pantallas::kVistaNiveles);
  estoy_menu = 5;

  // A page change: the panel is up already and only its buttons change.
  if (ui::on_screen(UI_Levels)) co_return;
  ui::slide_out(UI_Fade);
  co_await wait_seconds(kFade);
  ui::show(UI_Levels);
  ui::slide_in(UI_Levels);
}

}  // namespace tq
