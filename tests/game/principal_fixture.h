// A small game scene for the controller's tests: "Camera" with its music
// source, principal and the follow camera; a canvas with every panel, the
// head-up display's labels and bars, 36 labels to translate and the win
// panel's stars; a straight waypoint network of a few nodes from the blue base
// to the red one; levels; bare tank, base and flag templates; and an ads host
// template whose stand-in logs what it is sent as "ads: NAME". Sounds are told
// apart by their clip's name, "slot<N>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "camera_input/cam_smooth_follow.h"
#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "match/nivel.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/adonde.h"
#include "tanks/bandera.h"
#include "tanks/move_tank.h"
#include "controller_panels.h"
#include "test_context.h"

namespace tq::match_test {

// The ads host's stand-in.
class MatchAdsHost : public Behaviour {
  TQ_COMPONENT(MatchAdsHost)
 public:
  MatchAdsHost() = default;
  MatchAdsHost(const MatchAdsHost&) = default;
  void inicia();
  void ensena_publi2();
  void ensena_video();
  void pide_publi1();
  void ajustesdeprivacidad();
};

// Counts the change handler runs of the head-up display's bars.
class BarWatch : public Behaviour {
  TQ_COMPONENT(BarWatch)
 public:
  BarWatch() = default;
  BarWatch(const BarWatch&) = default;
  int runs = 0;
  void cambia() { ++runs; }
};

// One level of the test network.
struct LevelDef {
  int vidas = 0;
  int capturas = 1;
  int enemigo = 1;
  int num_enemigos = 1;
  int kills = 0;
  int tiempo = 1;
  int coins = 0;
};

struct MatchOptions {
  int nodes = 5;  // waypoints from the blue base (node 0) to the red one, 10 apart
  float blue_yaw = 0.0f, red_yaw = 180.0f;  // the bases face each other
  std::vector<LevelDef> levels{LevelDef{}};
  float clip_seconds = 0.5f;  // length of every sound slot
};

struct MatchScene {
  principal* p = nullptr;
  GameObject* camera = nullptr;
  std::vector<GameObject*> nodes;
  BarWatch* bars = nullptr;  // on "Camera": every bar of the display reports to it
  int loads = 0;             // how many times the scene was built

  AudioSource& music() const { return *camera->get_component<AudioSource>(); }
  CamSmoothFollow& follow() const { return *camera->get_component<CamSmoothFollow>(); }
  std::string text(const Ref<GameObject>& label) const { return ui::text(label); }
  float bar(const Ref<GameObject>& slider) const { return ui::slider_value(slider); }
  // Flat effects on the camera (every source but the music's), by slot.
  std::vector<int> flat_slots() const {
    std::vector<int> out;
    const AudioSource* music_src = camera->get_component<AudioSource>();
    for (AudioSource* s : camera->get_components<AudioSource>())
      if (s != music_src && s->clip) out.push_back(std::stoi(s->clip->name.substr(4)));
    return out;
  }
};

inline std::shared_ptr<AudioClip> clip(int slot, float seconds) {
  auto c = std::make_shared<AudioClip>();
  c->name = "slot" + std::to_string(slot);
  c->samples.assign(static_cast<size_t>(seconds * 44100.0f), 0.0f);
  return c;
}

inline GameObject& ui_panel(const std::string& name, GameObject& parent) {
  return testing::make_panel(name, parent);
}

inline GameObject& ui_label(const std::string& name, GameObject& parent, std::string text = "") {
  GameObject& o = create_object(name, &parent);
  o.add_component<RectTransform>();
  o.add_component<Label>().set_text(std::move(text));
  return o;
}

// A bar starts at `start` so a test sees whether anything wrote it.
inline GameObject& ui_bar(const std::string& name, GameObject& parent, GameObject& watcher,
                          float max = 1.0f, float start = 0.25f) {
  GameObject& o = create_object(name, &parent);
  o.add_component<RectTransform>();
  Slider& s = o.add_component<Slider>();
  s.max_value = max;
  s.set_value_without_notify(start);
  s.bind(watcher, "cambia");
  return o;
}

// A tank as the match needs it: rigid body, collider, engine sound, MoveTank
// with its body as the first child.
inline GameObject& tank_template(const std::string& name) {
  GameObject& t = create_template(name);
  Rigidbody& rb = t.add_component<Rigidbody>();
  rb.set_mass(1000.0f);
  Collider::add_box(t, glm::vec3(2.0f, 1.2f, 3.0f));
  AudioSource& engine = t.add_component<AudioSource>();
  engine.loop = true;
  auto motor = std::make_shared<AudioClip>();
  motor->name = "motor";
  motor->samples.assign(44100, 0.0f);
  engine.clip = motor;
  MoveTank& m = t.add_component<MoveTank>();
  GameObject& body = create_object("cuerpo", &t);
  m.tanque = &body;
  GameObject& mount = create_object("pos_bandera", &t);
  mount.transform().set_local_position(glm::vec3(0.0f, 1.5f, -1.0f));
  m.pos_bandera = &mount;
  m.myLayerMask = {kDefaultRaycastLayers};
  return t;
}

inline GameObject& flag_template(const std::string& name) {
  GameObject& f = create_template(name);
  f.tag = name;
  Collider::add_box(f, glm::vec3(1.5f, 3.0f, 1.5f), glm::vec3(0.0f, 1.5f, 0.0f)).is_trigger = true;
  f.add_component<bandera>();
  return f;
}

// Builds the scene into `out`. The controller's own start-up runs in the first
// frames: first-run defaults, level buttons, then the home screen (first load)
// or the match set-up (a reload made to play a level).
inline void build_match_scene(MatchScene& out, const MatchOptions& opt = {}) {
  ++out.loads;
  GameObject& ground = create_object("suelo");
  ground.transform().set_position(glm::vec3(0.0f, -0.5f, 0.0f));
  Collider::add_box(ground, glm::vec3(400.0f, 1.0f, 400.0f));

  GameObject& cam = create_object("Camera");
  cam.add_component<Camera>().is_main = true;
  AudioSource& music = cam.add_component<AudioSource>();  // the music source comes first
  music.loop = true;
  music.play_on_awake = true;
  principal& p = cam.add_component<principal>();
  cam.add_component<CamSmoothFollow>();
  out.bars = &cam.add_component<BarWatch>();
  out.p = &p;
  out.camera = &cam;

  for (int i = 0; i < 30; ++i) p.audio_fx.push_back(clip(i, opt.clip_seconds));
  music.clip = p.audio_fx[7];

  GameObject& host = create_template("GDPR");
  host.add_component<MatchAdsHost>();
  p.empezo = &host;

  GameObject& canvas = create_object("Canvas");
  canvas.add_component<Canvas>();
  canvas.add_component<RectTransform>();
  testing::add_controller_panels(p, canvas);

  for (auto [field, name] :
       std::initializer_list<std::pair<Ref<GameObject> principal::*, const char*>>{
           {&principal::UI_capturas_text, "UI_capturas_text"},
           {&principal::UI_salud_text, "UI_salud_text"},
           {&principal::UI_vidas_text, "UI_vidas_text"},
           {&principal::UI_muertes_text, "UI_muertes_text"},
           {&principal::UI_coins_text, "UI_coins_text"},
           {&principal::UI_tiempo_text, "UI_tiempo_text"},
           {&principal::UI_bazules_text, "UI_bazules_text"},
           {&principal::UI_brojas_text, "UI_brojas_text"},
           {&principal::UI_total2_text, "UI_total2_text"},
           {&principal::UI_mycoins2, "UI_mycoins2"},
           {&principal::UI_confirma_text, "UI_confirma_text"},
           {&principal::UI_mycoins_text, "UI_mycoins_text"},
           {&principal::UI_tank_text, "UI_tank_text"}})
    p.*field = &ui_label(name, *p.UI_Juego);
  p.UI_mission_text = &ui_label("UI_mission_text", *p.UI_mission);
  p.UI_salud = &ui_bar("UI_salud", *p.UI_Juego, cam);
  p.UI_vidas = &ui_bar("UI_vidas", *p.UI_Juego, cam);
  p.UI_muertes = &ui_bar("UI_muertes", *p.UI_Juego, cam);
  p.UI_coins = &ui_bar("UI_coins", *p.UI_Juego, cam);
  p.UI_tiempo = &ui_bar("UI_tiempo", *p.UI_Juego, cam, 60.0f);
  p.UI_selec_play = &create_object("UI_selec_play", p.UI_Tanques.get());
  p.UI_selec_compra = &create_object("UI_selec_compra", p.UI_Tanques.get());
  p.UI_speed = &ui_bar("UI_speed", *p.UI_Tanques, cam, 100.0f);
  p.UI_destruccion = &ui_bar("UI_destruccion", *p.UI_Tanques, cam, 100.0f);
  p.UI_shield = &ui_bar("UI_shield", *p.UI_Tanques, cam, 100.0f);
  GameObject& sw = create_object("UI_switch_color", p.UI_Tanques.get());
  sw.add_component<RectTransform>();
  sw.add_component<Slider>().whole_numbers = true;
  sw.get_component<Slider>()->bind(cam, "go_cambia_color");
  p.UI_switch_color = &sw;
  for (auto [field, name, handler] :
       std::initializer_list<std::tuple<Ref<GameObject> principal::*, const char*, const char*>>{
           {&principal::UI_music, "UI_music", "actualiza_musica"},
           {&principal::UI_sonido, "UI_sonido", "actualiza_sonido"}}) {
    GameObject& s = create_object(name, p.UI_Setting.get());
    s.add_component<RectTransform>();
    s.add_component<Slider>().bind(cam, handler);
    p.*field = &s;
  }

  for (int i = 0; i < 36; ++i)
    p.espanol.push_back(&ui_label("espanol" + std::to_string(i), canvas, "en" + std::to_string(i)));

  GameObject& stars = create_object("estrellas", p.UI_vencio.get());
  for (int i = 0; i < 6; ++i) create_object("estrella" + std::to_string(i), &stars);
  p.estrellas = &stars;
  for (const char* g : {"grupo_reloj", "grupo_kills", "grupo_vidas"})
    p.juego_elem.push_back(&create_object(g, p.UI_Juego.get()));
  p.negro = &create_object("negro", &canvas);
  p.UI_tapon = &create_object("UI_tapon", &canvas);
  p.htext = &ui_label("htext", canvas);

  for (int i = 0; i < 3; ++i) {
    GameObject& v = create_object("cam_posi" + std::to_string(i));
    v.transform().set_position(glm::vec3(10.0f * i, 20.0f, -60.0f));
    p.cam_posi.push_back(&v);
  }
  GameObject& garage = create_object("Selec_Tank");
  garage.transform().set_position(glm::vec3(200.0f, 0.0f, 200.0f));
  p.Selec_Tank = &garage;
  for (int i = 0; i < 10; ++i) {
    GameObject& m = create_object("modelo" + std::to_string(i), &garage);
    m.set_active(false);
    p.sel_tankes.push_back(&m);
  }
  p.names = {"Uno", "Dos", "Tres", "Cuatro", "Cinco"};
  p.speed = p.destruccion = p.shield = {1, 2, 3, 4, 5};

  GameObject& button = create_template("UI_base_nivel");
  button.add_component<RectTransform>().set_size(200.0f, 200.0f);
  create_object("cerrada", &button);
  GameObject& next = create_object("siguiente", &button);
  create_object("fondo", &next);
  ui_label("numero", next);
  GameObject& won = create_object("ganada", &button);
  ui_label("numero", won);
  for (int i = 0; i < 6; ++i) create_object("estrella" + std::to_string(i), &won);
  p.UI_base_nivel = &button;

  // A straight road along z from the blue base to the red one.
  GameObject& container = create_object("waypoints");
  out.nodes.clear();
  for (int i = 0; i < opt.nodes; ++i) {
    GameObject& n = create_object("W" + std::to_string(i), &container);
    n.transform().set_position(glm::vec3(0.0f, 0.0f, -20.0f + 10.0f * i));
    n.add_component<adonde>();
    out.nodes.push_back(&n);
  }
  out.nodes.front()->transform().set_euler_angles(glm::vec3(0.0f, opt.blue_yaw, 0.0f));
  out.nodes.back()->transform().set_euler_angles(glm::vec3(0.0f, opt.red_yaw, 0.0f));
  for (int i = 0; i < opt.nodes; ++i) {
    adonde& a = *out.nodes[i]->get_component<adonde>();
    if (i > 0) a.target.push_back(out.nodes[i - 1]);
    if (i + 1 < opt.nodes) a.target.push_back(out.nodes[i + 1]);
  }
  p.waypointContainer = &container;
  GameObject& levels = create_object("niveles");
  for (size_t k = 0; k < opt.levels.size(); ++k) {
    const LevelDef& l = opt.levels[k];
    GameObject& o = create_object("nivel" + std::to_string(k), &levels);
    nivel& n = o.add_component<nivel>();
    n.B_Azul = out.nodes.front();
    n.B_Roja = out.nodes.back();
    n.vidas = l.vidas;
    n.capturas = l.capturas;
    n.enemigo = l.enemigo;
    n.num_enemigos = l.num_enemigos;
    n.kills = l.kills;
    n.tiempo = l.tiempo;
    n.coins = l.coins;
    p.niveles.push_back(&o);
  }

  p.tanques = {&tank_template("PlayerTank"), &tank_template("RobotTank")};
  p.base_azul = &create_template("base_azul");
  p.base_roja = &create_template("base_roja");
  p.bandera_azul = &flag_template("bandera_azul");
  p.bandera_roja = &flag_template("bandera_roja");

  GameObject& arrow = create_object("flecha");
  LineRenderer& line = arrow.add_component<LineRenderer>();
  line.material = std::make_shared<Material>();
  p.lineRenderer = Ref<LineRenderer>(line);
}

// A fresh in-memory store, so no test sees another's saved game.
inline void fresh_store() {
  Prefs::close();
  Prefs::open_in_memory();
}

// Game time that covers the start routine and the home screen's transition.
constexpr double kSettle = 1.0;

// The scene on its first load, past the start routine, on the home screen.
class MatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language_override(language());
    fresh_store();
    prepare();
    ctx.build([this] { build_match_scene(s, options()); });
    ctx.run_for(kSettle);
  }
  void TearDown() override { set_language_override(""); }
  virtual std::string language() const { return "en"; }
  virtual MatchOptions options() const { return {}; }
  // Runs before the scene is built (a saved game to start from).
  virtual void prepare() {}

  // Plays level `n` as a level button does: the scene reloads into the
  // briefing. `s` then holds the new scene.
  void play(int n) {
    s.p->jugar(n);
    ctx.run_for(kSettle);
  }
  // The same, stopping in the frame the match set-up created the tanks
  // (before any physics step moved them).
  void play_until_tanks(int n) {
    const int loads = s.loads;
    s.p->jugar(n);
    for (int i = 0; i < 120 && (s.loads == loads || s.p->ftank.empty()); ++i) ctx.step();
    ASSERT_NE(s.loads, loads);
    ASSERT_FALSE(s.p->ftank.empty());
  }

  testing::TestContext ctx;
  MatchScene s;
};

}  // namespace tq::match_test
