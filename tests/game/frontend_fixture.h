// A small game scene for the front-end tests: the controller on "Camera" with
// its follow camera, a canvas with every panel the menus slide, labels and
// sliders, three viewpoints, the garage's ten models, the level button
// template with its faces, and an ads host template whose stand-in writes
// every message it gets to the log as "ads: NAME".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "camera_input/cam_smooth_follow.h"
#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "tanks/move_tank.h"
#include "controller_panels.h"
#include "test_context.h"

namespace tq::front_test {

// The ads host's stand-in: logs the messages the game sends it.
class AdsHostStandIn : public Behaviour {
  TQ_COMPONENT(AdsHostStandIn)
 public:
  AdsHostStandIn() = default;
  AdsHostStandIn(const AdsHostStandIn&) = default;
  void inicia();
  void ensena_video();
  void pide_publi1();
  void ensena_publi2();
  void ajustesdeprivacidad();
};

// Receives "jugar" in the tap tests.
class JugarRecorder : public Behaviour {
  TQ_COMPONENT(JugarRecorder)
 public:
  JugarRecorder() = default;
  JugarRecorder(const JugarRecorder&) = default;
  std::vector<int> niveles;
  void jugar(int n) { niveles.push_back(n); }
};

inline GameObject& panel(const std::string& name, GameObject& parent) {
  return testing::make_panel(name, parent);
}

inline GameObject& label(const std::string& name, GameObject& parent) {
  GameObject& o = create_object(name, &parent);
  o.add_component<RectTransform>();
  o.add_component<Label>();
  return o;
}

inline GameObject& slider(const std::string& name, GameObject& parent, float max = 1.0f) {
  GameObject& o = create_object(name, &parent);
  o.add_component<RectTransform>();
  o.add_component<Slider>().max_value = max;
  return o;
}

// The level button: lock face, next face (its child 1 the label), won face
// (child 0 the label, children 4 to 6 the stars).
inline GameObject& level_button_template() {
  GameObject& b = create_template("UI_base_nivel");
  b.add_component<RectTransform>().set_size(200.0f, 200.0f);
  create_object("cerrada", &b);
  GameObject& next = create_object("siguiente", &b);
  create_object("fondo", &next);
  label("numero", next);
  GameObject& won = create_object("ganada", &b);
  label("numero", won);
  for (int i = 1; i <= 3; ++i) create_object("adorno" + std::to_string(i), &won);
  for (int i = 1; i <= 3; ++i) create_object("estrella" + std::to_string(i), &won);
  return b;
}

struct FrontScene {
  principal* p = nullptr;
  GameObject* camera = nullptr;

  GameObject& face(int slot, int child) const { return *p->ni[slot]->transform().child(child); }
  GameObject& star(int slot, int n) const { return *face(slot, 2).transform().child(3 + n); }
  std::string text(const Ref<GameObject>& l) const { return ui::text(l); }
  GameObject& viewpoint(int i) const { return *p->cam_posi[i]; }
  CamSmoothFollow& follow() const { return *camera->get_component<CamSmoothFollow>(); }
  // The flat effects the controller started, by slot.
  std::vector<int> flat_slots() const {
    std::vector<int> out;
    for (AudioSource* s : camera->get_components<AudioSource>())
      if (s->clip && s->clip->name.rfind("slot", 0) == 0 &&
          s != camera->get_component<AudioSource>())
        out.push_back(std::stoi(s->clip->name.substr(4)));
    return out;
  }
};

// Builds the scene into `out`; principal's own start-up runs at the first
// frames (first-run defaults, level buttons, then the home screen).
inline void build_front_scene(FrontScene& out) {
  GameObject& cam = create_object("Camera");
  cam.add_component<Camera>().is_main = true;
  cam.add_component<AudioSource>();  // the music source comes first
  principal& p = cam.add_component<principal>();
  cam.add_component<CamSmoothFollow>();
  out.p = &p;
  out.camera = &cam;

  for (int i = 0; i < 30; ++i) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "slot" + std::to_string(i);
    clip->samples.assign(4410, 0.0f);
    p.audio_fx.push_back(clip);
  }

  GameObject& host = create_template("GDPR");
  host.add_component<AdsHostStandIn>();
  p.empezo = &host;

  GameObject& canvas = create_object("Canvas");
  canvas.add_component<Canvas>();
  canvas.add_component<RectTransform>();
  testing::add_controller_panels(p, canvas);

  for (auto [field, name] :
       std::initializer_list<std::pair<Ref<GameObject> principal::*, const char*>>{
           {&principal::UI_mycoins2, "UI_mycoins2"},
           {&principal::UI_confirma_text, "UI_confirma_text"},
           {&principal::UI_mycoins_text, "UI_mycoins_text"},
           {&principal::UI_tank_text, "UI_tank_text"},
           {&principal::UI_tiempo_text, "UI_tiempo_text"},
           {&principal::UI_capturas_text, "UI_capturas_text"},
           {&principal::UI_precio_text, "UI_precio_text"},
           {&principal::UI_aviso, "UI_aviso"}})
    p.*field = &label(name, canvas);
  p.UI_aviso->set_active(false);  // shown only after a purchase
  p.UI_selec_play = &create_object("UI_selec_play", p.UI_Tanques.get());
  p.UI_selec_compra = &create_object("UI_selec_compra", p.UI_Tanques.get());
  p.UI_speed = &slider("UI_speed", *p.UI_Tanques, 100.0f);
  p.UI_destruccion = &slider("UI_destruccion", *p.UI_Tanques, 100.0f);
  p.UI_shield = &slider("UI_shield", *p.UI_Tanques, 100.0f);
  GameObject& sw = slider("UI_switch_color", *p.UI_Tanques);
  sw.get_component<Slider>()->whole_numbers = true;
  sw.get_component<Slider>()->bind(cam, "go_cambia_color");
  p.UI_switch_color = &sw;
  GameObject& music = slider("UI_music", *p.UI_Setting);
  music.get_component<Slider>()->bind(cam, "actualiza_musica");
  p.UI_music = &music;
  GameObject& sound = slider("UI_sonido", *p.UI_Setting);
  sound.get_component<Slider>()->bind(cam, "actualiza_sonido");
  p.UI_sonido = &sound;

  p.negro = &create_object("negro", &canvas);
  p.UI_tapon = &create_object("UI_tapon", &canvas);

  const glm::vec3 spots[3] = {{0, 10, -20}, {30, 5, 0}, {-30, 8, 10}};
  const float yaws[3] = {0.0f, 90.0f, 200.0f};
  for (int i = 0; i < 3; ++i) {
    GameObject& v = create_object("cam_posi" + std::to_string(i));
    v.transform().set_position(spots[i]);
    v.transform().set_euler_angles(glm::vec3(15.0f, yaws[i], 0.0f));
    p.cam_posi.push_back(&v);
  }

  GameObject& garage = create_object("Selec_Tank");
  p.Selec_Tank = &garage;
  for (int i = 0; i < 10; ++i) {
    GameObject& m = create_object("modelo" + std::to_string(i), &garage);
    m.set_active(false);
    p.sel_tankes.push_back(&m);
  }
  p.names = {"Cobra", "Toro", "Lince", "Oso", "Rayo"};
  p.speed = {10, 20, 30, 40, 50};
  p.destruccion = {15, 25, 35, 45, 55};
  p.shield = {12, 22, 32, 42, 52};

  p.UI_base_nivel = &level_button_template();
}

// A fresh in-memory store, so no test sees another's saved game.
inline void fresh_store() {
  Prefs::close();
  Prefs::open_in_memory();
}

// Steps until the routines that wait 0.33 s (and a slide) are surely done.
inline void settle(testing::TestContext& ctx, double seconds = 0.5) {
  ctx.run_for(seconds);
}

// A scene past its start-up, on the home screen.
class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_store();
    prepare();
    ctx.build([this] { build_front_scene(s); });
    settle(ctx);
    ASSERT_EQ(s.p->estoy_menu, 1);
  }
  // Runs before the scene is built (a saved game to start from).
  virtual void prepare() {}

  // Tanks of a match that never started: their component gets no calls.
  void add_tanks(int n) {
    principal& p = *s.p;
    p.ftank.clear();
    for (int i = 0; i < n; ++i) {
      GameObject& t = create_object("Tank" + std::to_string(i));
      MoveTank& m = t.add_component<MoveTank>();
      m.set_enabled(false);
      p.ftank.push_back(&m);
    }
    p.num_enemigos = n;
  }
  // The screen of a running match, as the briefing's start button leaves it.
  void running_match() {
    add_tanks(2);
    s.p->estoy_menu = 3;
    s.p->juego_iniciado = true;
    s.follow().comienza = true;
  }
  int tanks_left() const {
    return static_cast<int>(find_all("Tank0").size() + find_all("Tank1").size());
  }

  testing::TestContext ctx;
  FrontScene s;
};

inline bool at(const GameObject& obj, const GameObject& viewpoint) {
  return glm::length(obj.transform().position() - viewpoint.transform().position()) < 1e-4f &&
         std::abs(glm::dot(obj.transform().rotation(), viewpoint.transform().rotation())) > 0.9999f;
}

}  // namespace tq::front_test
