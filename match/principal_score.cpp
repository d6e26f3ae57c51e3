// principal: the score of a match and its end. Tanks report deaths and
// captures, every report refreshes the display, and every refresh tests for
// the result. The win routine rates the match by the time left, pays the coins
// and unlocks the next level; the lose routine only freezes the match.
#include <algorithm>
#include <string>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/move_tank.h"

namespace tq {

namespace {

constexpr double kResultWait = 1.0;
constexpr int kSoundWon = 2;  // + stars: slots 3, 4 and 5
constexpr int kSoundLost = 6;

// One to three stars from the whole limit over the time left: at least half
// the limit left gives two, at least about 74 % of it three. Without a time
// limit, or with nothing left, it is one.
int estrellas_por_tiempo(int reloj, int minu, int segu) {
  const int left = minu * 60 + segu;
  if (reloj <= 0 || left <= 0) return 1;
  const double r = static_cast<double>(reloj * 60) / static_cast<double>(left);
  if (r <= 1.35) return 3;
  if (r <= 2.0) return 2;
  return 1;
}

void estrella(const Ref<GameObject>& estrellas, int child, bool on) {
  GameObject* e = estrellas.get();
  if (!e || child >= e->transform().child_count()) return;
  e->transform().child(child)->set_active(on);
}

// Every tank of the match stops acting and falls silent.
void congela(const principal& p) {
  const int n = std::min<int>(p.num_enemigos, static_cast<int>(p.ftank.size()));
  for (int i = 0; i < n; ++i) {
    if (MoveTank* t = p.ftank[i].get()) {
      t->fin = true;
      if (AudioSource* s = t->game_object().get_component<AudioSource>()) s->stop();
    }
  }
}

void para_musica(const principal& p) {
  if (AudioSource* s = p.game_object().get_component<AudioSource>()) s->stop();
}

}  // namespace

void principal::muerte(bool es_azul, bool Es_Robot) {
  // Once the match has its result its figures are final: a tank destroyed
  // afterwards (a missile still in flight) costs no life and is no kill.
  if (resultado) return;
  if (es_azul == Soy_azul) {
    // On the player's side only the player's own tank costs a life.
    if (!Es_Robot) --vidas;
  } else {
    ++muertes;
  }
  actualiza_ui();
}

void principal::captura_roja() {
  if (resultado) return;
  ++bazules;
  actualiza_ui();
}

void principal::captura_azul() {
  if (resultado) return;
  ++brojas;
  actualiza_ui();
}

void principal::prueba_resultado() {
  // A match has one result: a refresh after it (a missile still in flight)
  // starts neither routine again, so the coins are paid once.
  if (resultado) return;
  const int mine = Soy_azul ? bazules : brojas;
  const int theirs = Soy_azul ? brojas : bazules;
  const bool won =
      mine >= capturas && (maxcoins < 1 || coins >= maxcoins) && (kills < 1 || muertes >= kills);
  const bool lost = theirs >= capturas || (maxvidas >= 1 && vidas <= 0);
  if (won) {
    start_routine(go_vencio());
  } else if (lost) {
    start_routine(go_perdio());
  }
}

Routine principal::go_vencio() {
  if (resultado) co_return;
  resultado = true;

  ui::hide(UI_fuego);
  ui::hide(UI_control2);

  const int stars = estrellas_por_tiempo(reloj, minu, segu);
  estrella(estrellas, 3, true);
  estrella(estrellas, 4, stars >= 2);
  estrella(estrellas, 5, stars >= 3);

  para_musica(*this);
  sonido2d(kSoundWon + stars);

  juego_iniciado = false;
  estoy_menu = 6;

  congela(*this);
  if (MoveTank* player = player_tank()) player->fuck();

  mycoins += coins;
  ui::set_text(UI_total2_text, ui::format_n0(mycoins));
  // The pay, the stars and the unlock land together or not at all.
  const std::string won_key = "nivel" + std::to_string(current_nivel);
  const std::string next_key = "nivel" + std::to_string(current_nivel + 1);
  Prefs::transaction([&] {
    Prefs::set_int("mycoins", mycoins);
    Prefs::set_int(won_key, stars + 1);
    if (Prefs::get_int(next_key) == 0) Prefs::set_int(next_key, 1);
  });

  ui::show(UI_vencio);
  ui::slide_in(UI_vencio);

  co_await wait_seconds(kResultWait);
}

Routine principal::go_perdio() {
  if (resultado) co_return;
  resultado = true;

  ui::hide(UI_fuego);
  ui::hide(UI_control2);

  para_musica(*this);
  sonido2d(kSoundLost);

  estoy_menu = 6;
  log_info("perdio");
  juego_iniciado = false;

  ui::show(UI_perdio);
  ui::slide_in(UI_perdio);

  congela(*this);

  co_await wait_seconds(kResultWait);
}

void principal::go_next() {
  const int next = current_nivel + 1 < maxniveles ? current_nivel + 1 : 0;
  start_routine(carga_nivel(next));
}

void principal::go_volver_a_jugar() {
  const int n = Prefs::get_int("nivel");
  log_info("volver " + std::to_string(n));
  jugar(n);
}

}  // namespace tq
