// principal: the screens without logic of their own (home, settings, shop,
// pause), the way home from every screen, the privacy button and the close
// button of the garage's message panel. Every screen change slides the old
// panel out, covers the camera's jump with the fade panel and slides the new
// panel in; estoy_menu says which screen is showing.
#include <algorithm>

#include "camera_input/cam_smooth_follow.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/platform.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "frontend/pantallas.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/move_tank.h"

namespace tq {

using pantallas::kFade;

namespace {

constexpr int kMusicaMenu = 7;

void sin_pausa() {
  Time::set_time_scale(1.0f);
  Audio::set_master_volume(1.0f);
}

}  // namespace

void principal::go_home() {
  start_routine(home());
}

Routine principal::home() {
  const UiHold sin_toques;  // taps wait until the screen has changed
  juego_iniciado = false;
  lamusica(kMusicaMenu);
  const int n = std::min<int>(num_enemigos, static_cast<int>(ftank.size()));
  for (int i = 0; i < n; ++i)
    if (MoveTank* tank = ftank[i].get()) destroy(tank->game_object());

  if (estoy_menu == 6) {
    // Briefing or result: all three panels go, whichever is up.
    if (CamSmoothFollow* cam = pantallas::camara(*this)) cam->comienza = false;
    ui::slide_out(UI_mission);
    ui::slide_out(UI_vencio);
    ui::slide_out(UI_perdio);
    ui::show(UI_Fade);
    ui::slide_in(UI_Fade);
    co_await wait_seconds(kFade);
  } else if (estoy_menu == 4) {
    // Normal time first, or the wait below would never end.
    sin_pausa();
    if (CamSmoothFollow* cam = pantallas::camara(*this)) cam->comienza = false;
    go_sale_pausa();
    ui::show(UI_Fade);
    ui::slide_in(UI_Fade);
    co_await wait_seconds(kFade);
  } else if (estoy_menu == 2) {
    ui::slide_out(UI_Tanques);
    ui::show(UI_Fade);
    ui::slide_in(UI_Fade);
    co_await wait_seconds(kFade);
  }

  for (const Ref<GameObject>* o :
       {&UI_Pausa, &UI_Tanques, &UI_Juego, &UI_fuego, &UI_control2, &UI_Levels, &Selec_Tank})
    ui::hide(*o);
  pantallas::mueve_camara(*this, cam_posi, pantallas::kVistaHome);
  ui::slide_out(UI_Fade);
  pantallas::campo_de_vision(*this, pantallas::kMenuFieldOfView);
  estoy_menu = 1;
  ui::show(UI_Home);
  ui::slide_in(UI_Home);
}

void principal::go_home2() {
  start_routine(home2());
}

Routine principal::home2() {
  const UiHold sin_toques;  // taps wait until the screen has changed
  estoy_menu = 1;
  ui::show(UI_Home);
  ui::slide_out(UI_Setting);
  ui::slide_out(UI_Shop);
  ui::slide_in(UI_Home);
  co_await wait_seconds(kFade);
  ui::hide(UI_Setting);
  ui::hide(UI_Shop);
}

void principal::go_setting() {
  estoy_menu = 7;
  ui::slide_out(UI_Home);
  ui::show(UI_Setting);
  ui::slide_in(UI_Setting);
  start_routine(pantallas::sin_toques());
}

void principal::go_shop() {
  ui::set_text(UI_mycoins2, ui::format_n0(mycoins));
  estoy_menu = 8;
  ui::slide_out(UI_Home);
  ui::show(UI_Shop);
  ui::slide_in(UI_Shop);
  start_routine(pantallas::sin_toques());
}

void principal::go_pausa2() {
  start_routine(go_pausa());
}

Routine principal::go_pausa() {
  if (!juego_iniciado || estoy_menu == 4 || block_pausa) co_return;
  block_pausa = true;
  ui::show(UI_Pausa);
  ui::slide_in(UI_Pausa);
  // The match goes on while the panel slides in.
  co_await wait_seconds(kFade);
  if (!juego_iniciado) {
    // The match ended or was left during the slide: freezing now would stop
    // the menus' own waits, so the pause is dropped.
    ui::slide_out(UI_Pausa);
    block_pausa = false;
    co_return;
  }
  Time::set_time_scale(0.0f);
  Audio::set_master_volume(0.0f);
  estoy_menu = 4;
  block_pausa = false;
}

void principal::go_sale_pausa() {
  start_routine(sale_pausa());
}

Routine principal::sale_pausa() {
  if (block_pausa) co_return;
  block_pausa = true;
  sin_pausa();
  ui::slide_out(UI_Pausa);
  co_await wait_seconds(kFade);
  ui::hide(UI_Pausa);
  // Home may have changed the screen meanwhile; only a pause turns into play.
  if (estoy_menu == 4) estoy_menu = 3;
  block_pausa = false;
}

void principal::go_sale_pausa2() {
  start_routine(sale_pausa2());
}

Routine principal::sale_pausa2() {
  if (block_pausa) co_return;
  block_pausa = true;
  sin_pausa();
  ui::slide_out(UI_Pausa);
  co_await wait_seconds(kFade);
  ui::hide(UI_Pausa);
  estoy_menu = 3;
  block_pausa = false;
}

void principal::privacy() {
  open_url(privacy_url);
  if (GameObject* host = empezo_clone.get()) {
    send_message(*host, "ajustesdeprivacidad");
  } else {
    log_error("principal: no ads host for ajustesdeprivacidad");
  }
}

void principal::sale_mensaje() {
  ui::slide_out(UI_mensaje);
}

}  // namespace tq
