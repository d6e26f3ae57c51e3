// principal: the match set-up. Choosing a level stores it with the garage
// selection and reloads the game scene; the reloaded scene's start routine
// builds the match here (bases, flags, both teams, the follow camera, the time
// limit from the route's length) and shows the briefing, whose start button
// starts the clock and every tank.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "camera_input/cam_smooth_follow.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "match/nivel.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/missile.h"
#include "tanks/move_tank.h"

namespace tq {

namespace {

// A tank fires a salvo (one missile a muzzle) at most every half second.
constexpr float kSecondsBetweenSalvos = 0.5f;

// Room for every missile the match's tanks can have in flight at once, and for
// an explosion of each (an explosion goes sooner than a missile that misses):
// making them during the fight then takes no memory.
void make_room_for_missiles(const std::vector<Ref<MoveTank>>& tanks) {
  std::vector<CopyRoom> rooms;
  auto add = [&](const GameObject* original, size_t count) {
    if (!original) return;
    for (CopyRoom& r : rooms)
      if (r.original == original) {
        r.count += count;
        return;
      }
    rooms.push_back({original, count});
  };
  for (const Ref<MoveTank>& ref : tanks) {
    const MoveTank* tank = ref.get();
    const GameObject* missile = tank ? tank->misil.get() : nullptr;
    if (!missile) continue;
    const GameObject* muzzle = tank->disparo.get();
    const size_t muzzles = muzzle && muzzle->transform().child_count() > 0 ? 2 : 1;
    const auto* flight = missile->get_component<MissileFlight>();
    const float lifetime = flight ? std::max(0.0f, flight->lifetime) : 0.0f;
    const size_t salvos = static_cast<size_t>(std::ceil(lifetime / kSecondsBetweenSalvos)) + 1;
    add(missile, salvos * muzzles);
    if (const auto* burst = missile->get_component<MGE_rocketExplosionOnContact>())
      add(burst->createThis.get(), salvos * muzzles);
  }
  make_room_for_copies(rooms);
}

constexpr double kFade = 0.33;
constexpr float kMatchFieldOfView = 90.0f;
constexpr float kBaseLift = 0.02f;
constexpr float kBriefingWidth = 700.0f;
constexpr float kBriefingHeight = 500.0f;
constexpr float kBriefingLine = 60.0f;  // for each of kills, coins and lives

// Every briefing line but the heading starts with its icon from the label's
// icon sheet and eight spaces.
constexpr const char* kIconCapturas =
    "<quad material=1 size=-70 x=0.876 y=0.876 width=0.125 height=0.125 />        ";
constexpr const char* kIconKills =
    "<quad material=1 size=-70 x=0.75 y=0.876 width=0.125 height=0.125 />        ";
constexpr const char* kIconCoins =
    "<quad material=1 size=-70 x=0.876 y=0.75 width=0.125 height=0.125 />        ";
constexpr const char* kIconTiempo =
    "<quad material=1 size=-70 x=0.75 y=0.75 width=0.125 height=0.125 />        ";
constexpr const char* kIconVidas =
    "\n<quad material=1 size=-70 x=0.876 y=0.625 width=0.125 height=0.125 />        ";

CamSmoothFollow* camara(const principal& p) {
  return p.game_object().get_component<CamSmoothFollow>();
}

// The match's view; a phone held upright sees it across its width, with the
// chase view's ground and tank as large as on a wide screen (view_window).
void field_of_view(const principal& p, float fov) {
  Camera* cam = p.game_object().get_component<Camera>();
  if (!cam) cam = Camera::main();
  if (!cam) return;
  cam->field_of_view = fov;
  cam->tall_spans_width = true;
}

GameObject* plantilla(const std::vector<Ref<GameObject>>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[i].get() : nullptr;
}

}  // namespace

nivel* principal::nivel_actual() const {
  GameObject* o = plantilla(niveles, current_nivel);
  return o ? o->get_component<nivel>() : nullptr;
}

void principal::jugar(int n) {
  // A level that is not there is never stored as the one to play: the match set-up would
  // only find nothing and go home, and the store would keep the bad number.
  if (n < 0 || n >= static_cast<int>(niveles.size())) {
    log_error("principal: no level " + std::to_string(n) + " to play");
    return;
  }
  start_routine(carga_nivel(n));
}

Routine principal::carga_nivel(int n) {
  const UiHold sin_toques;  // taps wait until the screen has changed
  // One commit: the new scene reads both back.
  Prefs::transaction([&] {
    Prefs::set_int("current_selt", current_selt);
    Prefs::set_int("nivel", n);
  });

  if (estoy_menu == 5) {
    ui::slide_out(UI_Levels);
    co_await wait_seconds(kFade);
    ui::show(UI_Fade);
    ui::slide_in(UI_Fade);
    co_await wait_seconds(kFade);
  }
  if (estoy_menu == 4) {
    // Back to normal speed and sound first, so the waits and the new scene run.
    Time::set_time_scale(1.0f);
    Audio::set_master_volume(1.0f);
    if (CamSmoothFollow* cam = camara(*this)) cam->comienza = false;
    ui::slide_in(UI_Fade);
    go_sale_pausa();
    ui::show(UI_Fade);
    ui::slide_in(UI_Fade);
    co_await wait_seconds(kFade);
  }

  // The load takes this object, and this routine with it.
  Scenes::load_async(Scenes::active());
}

Routine principal::jugar2() {
  nivel* L = nivel_actual();
  if (!L) {
    log_error("principal: no level " + std::to_string(current_nivel) + " to play");
    go_home();
    co_return;
  }

  lamusica(Random::range(8, 12));

  for (const Ref<GameObject>& g : juego_elem) ui::hide(g);
  auto grupo = [this](int i) -> const Ref<GameObject>& {
    static const Ref<GameObject> none;
    return i < static_cast<int>(juego_elem.size()) ? juego_elem[i] : none;
  };

  vidas = maxvidas = L->vidas;
  if (vidas >= 1) ui::show(grupo(2));
  kills = L->kills;
  if (kills >= 1) ui::show(grupo(1));
  capturas = L->capturas;
  ui::set_text(UI_capturas_text, std::to_string(capturas));
  maxcoins = L->coins;

  direccion_flecha = Soy_azul ? -1 : 1;
  line_render();

  // The time limit grows with the route's length and the level's index.
  const int nodos = static_cast<int>(carrera.size());
  // The product taken in reals, so no factor can overflow it; the sum held within the ints.
  const double minutos = static_cast<double>(L->tiempo) * nodos / 2.5 + current_nivel;
  reloj = minu = static_cast<int>(std::trunc(std::clamp(
      minutos, static_cast<double>(std::numeric_limits<int>::min()),
      static_cast<double>(std::numeric_limits<int>::max()))));
  segu = 0;
  if (reloj < 1) {
    btiempo = false;
  } else {
    ui::show(grupo(0));
    btiempo = true;
    ui::set_text(UI_tiempo_text, ui::format_clock(minu, segu));
    ui::set_slider(UI_tiempo, 1.0f);
  }

  actualiza_ui();

  field_of_view(*this, kMatchFieldOfView);

  // Bases and flags.
  GameObject* roja = nullptr;
  GameObject* azul = nullptr;
  if (GameObject* tpl = base_roja.get(); tpl && L->B_Roja)
    roja = &instantiate(*tpl, L->B_Roja->transform().position() + glm::vec3(0, kBaseLift, 0),
                        L->B_Roja->transform().rotation());
  if (GameObject* tpl = base_azul.get(); tpl && L->B_Azul)
    azul = &instantiate(*tpl, L->B_Azul->transform().position() + glm::vec3(0, kBaseLift, 0),
                        L->B_Azul->transform().rotation());
  GameObject* flag_roja = nullptr;
  GameObject* flag_azul = nullptr;
  if (GameObject* tpl = bandera_roja.get(); tpl && roja)
    flag_roja = &instantiate(*tpl, roja->transform().position(), roja->transform().rotation());
  if (GameObject* tpl = bandera_azul.get(); tpl && azul)
    flag_azul = &instantiate(*tpl, azul->transform().position(), azul->transform().rotation());

  // Both teams, the player's tank first; colours alternate from the player's.
  num_enemigos = 2 * L->num_enemigos;
  if (num_enemigos <= 0) num_enemigos = 1;
  ftank.assign(num_enemigos, Ref<MoveTank>());
  for (int i = 0; i < num_enemigos; ++i) {
    GameObject* tpl = plantilla(tanques, i == 0 ? current_tank : L->enemigo);
    const bool rojo = (i + (Soy_azul ? 0 : 1)) % 2 == 1;
    GameObject* base = rojo ? roja : azul;
    if (!tpl || !base) {
      log_error("principal: no tank template or base for tank " + std::to_string(i));
      continue;
    }
    const Transform& bt = base->transform();
    const float s = i < 2 ? -1.0f : 1.0f;
    const glm::vec3 pos =
        bt.position() - 3.0f * bt.forward() + s * 3.0f * bt.right() + glm::vec3(0.0f, 1.0f, 0.0f);
    GameObject& copy = instantiate(*tpl, pos, bt.rotation());
    MoveTank* tank = copy.get_component<MoveTank>();
    if (!tank) {
      log_error("principal: tank template " + tpl->name + " has no MoveTank");
      continue;
    }
    ftank[i] = tank;
    tank->Soy_azul = !rojo;
    tank->Soy_rojo = rojo;
    tank->waypointContainer = waypointContainer;
    tank->base_azul = azul;
    tank->base_roja = roja;
    tank->bandera_azul = flag_azul;
    tank->bandera_roja = flag_roja;
    tank->Es_Robot = true;
  }

  make_room_for_missiles(ftank);

  if (MoveTank* player = player_tank()) {
    player->Es_Robot = false;
    if (AudioSource* engine_sound = player->game_object().get_component<AudioSource>())
      engine_sound->play();
    if (CamSmoothFollow* cam = camara(*this)) {
      cam->target = player->game_object();
      const Transform& pt = player->transform();
      cam->target_pos = pt.child_count() > 0 ? pt.child(0) : nullptr;
      cam->comienza = true;
    }
  }

  ui::show(UI_Juego);
  ui::show(UI_fuego);
  ui::show(UI_control2);
  ui::hide(UI_Pausa);
  ui::slide_out(UI_Fade);

  co_await wait_seconds(kFade);
  go_mission();
}

void principal::go_mission() {
  if (GameObject* host = empezo_clone.get()) {
    send_message(*host, "ensena_publi2");
  } else {
    log_error("principal: no ads host for ensena_publi2");
  }
  estoy_menu = 6;

  std::string t;
  int extra = 0;
  t += kIconCapturas;
  t += lengua ? "Captura " + std::to_string(capturas) + " Banderas\n"
              : "Capture " + std::to_string(capturas) + " Flags\n";
  if (kills >= 1) {
    ++extra;
    t += kIconKills;
    t += lengua ? "Destruye " + std::to_string(kills) + " Enemigos\n"
                : "Destroy " + std::to_string(kills) + " enemies\n";
  }
  if (maxcoins >= 1) {
    ++extra;
    t += kIconCoins;
    t += lengua ? "Colecciona " + std::to_string(maxcoins) + " Monedas\n"
                : "Collect " + std::to_string(maxcoins) + " Coins\n";
  }
  t += lengua ? "\nPara ello tendras:\n\n" : "\nYou will have:\n\n";
  t += kIconTiempo;
  t += std::to_string(minu) + (lengua ? " minutos" : " minutes");
  if (maxvidas >= 1) {
    ++extra;
    t += kIconVidas;
    t += std::to_string(maxvidas) + (lengua ? " Vidas" : " lives");
  }

  ui::set_text(UI_mission_text, t);
  ui::set_size(UI_mission, kBriefingWidth, kBriefingHeight + kBriefingLine * extra);
  ui::show(UI_mission);
  ui::slide_in(UI_mission);
}

void principal::empieza() {
  estoy_menu = 3;
  ui::slide_out(UI_mission);
  inicia();
  // The tanks' start routines run on the controller.
  const int n = std::min<int>(num_enemigos, static_cast<int>(ftank.size()));
  for (int i = 0; i < n; ++i)
    if (MoveTank* tank = ftank[i].get()) start_routine(tank->empieza());
}

void principal::inicia() {
  juego_iniciado = true;
  // The clock ticks at the next frame.
  nextActionTime = static_cast<float>(Time::time());
}

}  // namespace tq
