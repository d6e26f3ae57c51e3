// principal: the one controller of the game scene, on the main camera object
// "Camera". It holds the menus' and the running match's state; its operations
// are split by subject over match/principal_*.cpp: start-up, sound, set-up,
// loop, scoring, and the front end's screens, level select, garage and stick.
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/render.h"

namespace tq {

class MoveTank;
class nivel;

class principal : public Behaviour {
  TQ_COMPONENT(principal)
 public:
  principal() = default;
  principal(const principal&) = default;

  // --- set in the scene ---------------------------------------------------
  std::vector<AudioClipPtr> audio_fx;       // at least 30 slots
  std::vector<Ref<GameObject>> prefabs;     // objects whose sound follows `sonido`
  std::vector<Ref<GameObject>> espanol;     // labels translated on Spanish devices
  Ref<GameObject> estrellas;                // win panel stars: children 3, 4, 5
  std::vector<Ref<GameObject>> juego_elem;  // display groups: clock, kills, lives
  std::vector<std::string> names;           // per tank type
  std::vector<float> speed, destruccion, shield;
  Ref<GameObject> Selec_Tank;
  std::vector<Ref<GameObject>> sel_tankes;  // 10 garage models
  Ref<GameObject> negro;
  std::vector<Ref<GameObject>> cam_posi;       // 0 home, 1 garage, 2 level select
  Ref<GameObject> base_azul, base_roja;        // templates
  Ref<GameObject> bandera_azul, bandera_roja;  // templates
  std::vector<Ref<GameObject>> tanques;        // tank templates by tank number
  std::vector<Ref<GameObject>> niveles;        // each carries a nivel
  Ref<GameObject> waypointContainer;
  Ref<LineRenderer> lineRenderer;
  Ref<GameObject> empezo;  // template "GDPR" of the ads host
  Ref<GameObject> htext;
  Ref<GameObject> ntank, ntank2;
  Ref<GameObject> UI_base_nivel;  // template of a level button
  Ref<GameObject> UI_tapon;
  std::string privacy_url;  // the privacy-policy page (a setting)

  // Panels.
  Ref<GameObject> UI_control2, UI_fuego, UI_Shop, UI_Setting, UI_perdio, UI_vencio, UI_mission,
      UI_mensaje, UI_confirma, UI_Pausa, UI_Fade, UI_Home, UI_Tanques, UI_Levels, UI_Juego;
  Ref<GameObject> UI_impacto;  // the display's cue of where a hit came from (a HitDirection)
  // Labels and sliders.
  Ref<GameObject> UI_capturas_text, UI_salud, UI_salud_text, UI_vidas, UI_vidas_text, UI_muertes,
      UI_muertes_text, UI_coins, UI_coins_text, UI_tiempo, UI_tiempo_text, UI_bazules_text,
      UI_brojas_text, UI_mission_text, UI_total2_text, UI_music, UI_sonido, UI_mycoins2,
      UI_confirma_text, UI_mycoins_text, UI_selec_play, UI_selec_compra, UI_tank_text, UI_speed,
      UI_destruccion, UI_shield, UI_switch_color;
  // The garage's price of the tank on show, and the line that confirms a tank
  // bought or unlocked (hidden until then).
  Ref<GameObject> UI_precio_text, UI_aviso;

  // --- state written by the code -------------------------------------------
  int pref_color = 0;
  int salud = 100;
  int vidas = 0, maxvidas = 0;
  int maxcoins = 0;
  int muertes = 0;
  int bazules = 0, brojas = 0;
  int coins = 0;
  int capturas = 0, kills = 0;
  bool Soy_azul = true;
  int current_selt = 0;
  int current_price = 0;
  int estoy_menu = 0;
  std::vector<Ref<GameObject>> carrera;
  bool arranca = true;
  Ref<GameObject> objetivo, inicio;
  std::vector<Ref<MoveTank>> ftank;
  int current_nivel = 0;
  int current_tank = 0;
  int direccion_flecha = -1;
  Ref<GameObject> empezo_clone;
  bool juego_iniciado = false;
  static bool muestro_video;  // class-wide: outlives scene reloads
  int mycoins = 1;
  float musica = 0.5f, sonido = 0.5f;
  std::vector<Ref<GameObject>> ni;
  bool btiempo = false;
  int minu = 0, segu = 0;
  float nextActionTime = 1.0f;
  int reloj = 0;
  int num_enemigos = 0;
  int maxniveles = 0;
  int pagniveles = 0;
  bool lengua = false;
  bool block_pausa = false;
  bool trapo_color = false;
  // A match has at most one result: set when the win or lose routine starts.
  bool resultado = false;

  // --- engine calls ---------------------------------------------------------
  void awake() override;   // the creation steps
  void start() override;   // starts the start routine
  void update() override;  // the per-frame step

  // --- start-up (match/principal.cpp) ----------------------------------------
  Routine comienzo();  // the start routine

  // --- music and effects (match/principal_audio.cpp) --------------------------
  void suena(int i, glm::vec3 pos);  // silent once the match has its result
  void sonido2d(int i);
  void lamusica(int i);
  void actualiza_musica();
  void actualiza_sonido();
  // The graphics level of the settings screen: the stored choice shown and put in force,
  // and the button that goes on to the next one.
  void pon_graficos();
  void cambia_graficos();

  // --- match set-up (match/principal_setup.cpp) -------------------------------
  void jugar(int n);
  Routine carga_nivel(int n);
  Routine jugar2();
  void go_mission();
  void empieza();
  void inicia();
  nivel* nivel_actual() const;  // the nivel of niveles[current_nivel], or null

  // --- match loop and display (match/principal_loop.cpp) ----------------------
  void actualiza_ui();
  void line_render();
  void busca_opt(GameObject& nodo);
  void hlog(std::string s);
  void peo(int i);
  void vacio();

  // --- scoring and end (match/principal_score.cpp) ----------------------------
  void muerte(bool es_azul, bool Es_Robot);
  void captura_roja();
  void captura_azul();
  void prueba_resultado();  // the result test at the end of every refresh
  Routine go_vencio();
  Routine go_perdio();
  void go_next();
  void go_volver_a_jugar();

  // --- screens and pause (match/principal_screens.cpp) ---------------------
  void go_home();
  Routine home();
  void go_home2();
  Routine home2();
  void go_setting();
  void go_shop();
  void go_pausa2();
  Routine go_pausa();
  void go_sale_pausa();
  Routine sale_pausa();
  void go_sale_pausa2();
  Routine sale_pausa2();
  void privacy();
  void sale_mensaje();

  // --- level select (match/principal_levels.cpp) ---------------------------
  void go_levels();
  void go_levels_derecha();
  void go_levels_izquierda();
  Routine levels();

  // --- garage (match/principal_garage.cpp) ----------------------------------
  void go_sel_tanques();
  Routine sel_tanques();
  void go_selt_derecha();
  void go_selt_izquierda();
  void go_cambia_color();
  void cheka_sel_buy();
  void go_confirma_buy();
  void compra_tankes();
  void sale_confirma_buy();
  void go_video();
  void premio();
  // Shows the garage's confirmation for a couple of seconds.
  Routine aviso();

  // --- touch controls (match/principal_joystick.cpp) -------------------
  void joyx(float h);
  void joyy(float v);
  void fuego();

  // The player's tank (ftank entry 0), if it still exists.
  MoveTank* player_tank() const;

 private:
  // The click of a volume slider on the settings screen: one flat source for
  // each slider, played again by every change while it is dragged, and removed
  // once the slider has been left alone as long as a flat effect lasts.
  struct SliderClick {
    Ref<AudioSource> source;
    double last = 0.0;  // game time of the last change
  };
  SliderClick clic_musica_, clic_sonido_;
  void slider_click(SliderClick& click);
  Routine drop_slider_click(SliderClick& click);
};

}  // namespace tq
