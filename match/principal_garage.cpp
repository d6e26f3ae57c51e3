// principal: the tank garage. It shows the selected tank's model in the team
// colour with its name and bars; arrows browse the five tanks, a switch picks
// the colour, and a tank the player does not own is bought with coins after a
// confirmation or unlocked by a rewarded video.
#include <string>

#include "engine/log.h"
#include "engine/message.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "frontend/pantallas.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/move_tank.h"

namespace tq {

using pantallas::kFade;

namespace {

constexpr int kSelecciones = 10;  // 5 tanks × 2 colours
constexpr int kPrecioPorTanque = 3000;
constexpr int kClick = 12;
constexpr double kAviso = 2.5;  // seconds the purchase confirmation stays

std::string clave_tanque(int tank) {
  return "mytanks" + std::to_string(tank);
}

GameObject* modelo(const principal& p, int selt) {
  return selt >= 0 && selt < static_cast<int>(p.sel_tankes.size()) ? p.sel_tankes[selt].get()
                                                                   : nullptr;
}

void muestra_modelo(const principal& p, int selt, bool shown) {
  if (GameObject* m = modelo(p, selt)) m->set_active(shown);
}

template <class T>
T entrada(const std::vector<T>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[i] : T{};
}

// The tank's name and its three bars.
void ficha(principal& p, int tank) {
  ui::set_slider(p.UI_speed, entrada(p.speed, tank));
  ui::set_slider(p.UI_destruccion, entrada(p.destruccion, tank));
  ui::set_slider(p.UI_shield, entrada(p.shield, tank));
  ui::set_text(p.UI_tank_text, entrada(p.names, tank));
}

void envia_a_anuncios(const principal& p, const char* mensaje) {
  if (GameObject* host = p.empezo_clone.get()) {
    send_message(*host, mensaje);
  } else {
    log_error(std::string("principal: no ads host for ") + mensaje);
  }
}

}  // namespace

void principal::go_sel_tanques() {
  envia_a_anuncios(*this, "inicia");
  start_routine(sel_tanques());
}

Routine principal::sel_tanques() {
  const UiHold sin_toques;  // taps wait until the screen has changed
  for (const Ref<GameObject>* t : {&ntank, &ntank2})
    if (GameObject* o = t->get())
      if (MoveTank* tank = o->get_component<MoveTank>()) tank->fin = true;
  // Coins won in a match since the last visit are in the store.
  mycoins = Prefs::get_int("mycoins");
  ui::set_text(UI_mycoins_text, ui::format_n0(mycoins));
  if (estoy_menu == 1) ui::slide_out(UI_Home);
  if (estoy_menu == 5) ui::slide_out(UI_Levels);
  ui::hide(UI_confirma);
  ui::hide(UI_mensaje);
  ui::show(UI_Fade);
  ui::slide_in(UI_Fade);
  co_await wait_seconds(kFade);

  pantallas::mueve_camara(*this, cam_posi, pantallas::kVistaGaraje);
  ui::show(Selec_Tank);
  // The colour is stored at every change of the switch, the selection only
  // when a level starts: after a relaunch they may disagree, and the model
  // shown is the one of the colour the switch shows.
  muestra_modelo(*this, current_selt, false);
  current_selt = 2 * (current_selt / 2) + (pref_color != 0 ? 1 : 0);
  current_tank = current_selt / 2;
  muestra_modelo(*this, current_selt, true);
  // Setting the switch runs its change handler; it must not take it for the
  // player's own change.
  trapo_color = true;
  ui::set_slider(UI_switch_color, static_cast<float>(pref_color));
  trapo_color = false;
  ficha(*this, current_selt / 2);
  cheka_sel_buy();
  ui::slide_out(UI_Fade);
  co_await wait_seconds(kFade);

  estoy_menu = 2;
  ui::show(UI_Tanques);
  ui::slide_in(UI_Tanques);
  pantallas::campo_de_vision(*this, pantallas::kMenuFieldOfView);
}

void principal::go_selt_derecha() {
  muestra_modelo(*this, current_selt, false);
  current_selt += 2;
  if (current_selt >= kSelecciones) current_selt = pref_color;  // tank 0 again
  current_tank = current_selt / 2;
  muestra_modelo(*this, current_selt, true);
  cheka_sel_buy();
  ficha(*this, current_tank);
}

void principal::go_selt_izquierda() {
  muestra_modelo(*this, current_selt, false);
  current_selt -= 2;
  if (current_selt < 0) current_selt = pref_color + kSelecciones - 2;  // tank 4
  current_tank = current_selt / 2;
  muestra_modelo(*this, current_selt, true);
  cheka_sel_buy();
  ficha(*this, current_tank);
}

void principal::go_cambia_color() {
  if (!ui::is_shown(Selec_Tank) || trapo_color) return;
  sonido2d(kClick);
  muestra_modelo(*this, current_selt, false);
  pref_color = static_cast<int>(ui::slider_value(UI_switch_color));
  Prefs::set_int("pref_color", pref_color);
  Soy_azul = pref_color == 0;
  current_selt = 2 * (current_selt / 2) + pref_color;
  current_tank = current_selt / 2;
  muestra_modelo(*this, current_selt, true);
}

void principal::cheka_sel_buy() {
  ui::slide_out(UI_confirma);
  ui::slide_out(UI_mensaje);
  const int t = current_selt / 2;
  if (Prefs::get_int(clave_tanque(t)) <= 0) {
    current_price = t * kPrecioPorTanque;
    ui::set_text(UI_precio_text, ui::format_n0(current_price));
    ui::hide(UI_selec_play);
    ui::show(UI_selec_compra);
  } else {
    ui::show(UI_selec_play);
    ui::hide(UI_selec_compra);
  }
}

void principal::go_confirma_buy() {
  if (mycoins < current_price) {
    ui::show(UI_mensaje);
    ui::slide_in(UI_mensaje);
    return;
  }
  ui::show(UI_confirma);
  ui::set_text(UI_confirma_text,
               "Are you sure to buy this Tank with " + ui::format_n0(current_price) + " coins");
  ui::slide_in(UI_confirma);
}

void principal::compra_tankes() {
  const int t = current_selt / 2;
  const std::string clave = clave_tanque(t);
  // A reward can unlock the tank while its confirmation is open: a tank owned
  // already is never paid for again.
  if (Prefs::get_int(clave) == 1) {
    ui::slide_out(UI_confirma);
    ui::show(UI_selec_play);
    ui::hide(UI_selec_compra);
    return;
  }
  const int quedan = mycoins - current_price;
  // The tank and its price land together: a store cut off between the two
  // writes must not keep a tank that was never paid for.
  Prefs::transaction([&] {
    Prefs::set_int(clave, 1);
    Prefs::set_int("mycoins", quedan);
  });
  if (Prefs::get_int(clave) != 1 || Prefs::get_int("mycoins") != quedan) {
    log_error("principal: the purchase of tank " + std::to_string(t) +
              " could not be stored; nothing was bought");
    ui::slide_out(UI_confirma);
    return;
  }
  mycoins = quedan;
  ui::set_text(UI_mycoins_text, ui::format_n0(mycoins));
  ui::slide_out(UI_confirma);
  ui::show(UI_selec_play);
  ui::hide(UI_selec_compra);
  start_routine(aviso());
}

void principal::sale_confirma_buy() {
  ui::slide_out(UI_confirma);
}

void principal::go_video() {
  muestro_video = true;
  envia_a_anuncios(*this, "ensena_video");
}

void principal::premio() {
  muestro_video = false;
  // Whatever tank is selected when the reward arrives is the one unlocked.
  Prefs::set_int(clave_tanque(current_selt / 2), 1);
  ui::show(UI_selec_play);
  ui::hide(UI_selec_compra);
  start_routine(aviso());
  envia_a_anuncios(*this, "pide_publi1");
}

Routine principal::aviso() {
  // A tick and the tank's name: the same in both languages.
  ui::set_text(UI_aviso, "\u2713 " + entrada(names, current_selt / 2));
  ui::show(UI_aviso);
  co_await wait_seconds(kAviso);
  ui::hide(UI_aviso);
}

}  // namespace tq
