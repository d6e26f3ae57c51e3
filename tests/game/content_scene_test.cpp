// The real game scene, built headless: every reference a component holds
// points at something (and a template's only at templates), every button and
// slider reaches a handler its target answers, the controller finds every
// object it looks up, and the labels translated on Spanish devices sit where
// its table expects them.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tuple>

#include "camera_input/joystick.h"
#include "content/content.h"
#include "content/content_internal.h"
#include "content/sound_bank.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/hit_direction.h"
#include "match/nivel.h"
#include "match/principal.h"
#include "tanks/adonde.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

// The game scene after the controller's start routine opened the home screen.
class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    ctx.run_for(0.5);
  }
  principal& controller() {
    GameObject* cam = find("Camera");
    EXPECT_NE(cam, nullptr);
    return *cam->get_component<principal>();
  }
  testing::TestContext ctx;
};

// References that stay empty until a match or a later frame sets them, by
// component type and field. Everything else must point at a live object.
bool may_be_empty(const Component& c, const std::string& field, bool in_template) {
  static const std::map<std::string, std::set<std::string>> kLater = {
      // Optional scene tanks; the route's ends, set by the route arrow in a match.
      {"principal", {"ntank", "ntank2", "objetivo", "inicio"}},
      // Written by the match set-up, or the robot's own planning.
      {"MoveTank",
       {"waypointContainer", "base_azul", "base_roja", "bandera_azul", "bandera_roja",
        "que_persigo", "inicio", "inicio2", "objetivo"}},
      {"CamSmoothFollow", {"target", "target_pos"}},
      // A panel without a main button (the fade), or a level page without a next level.
      {"Panel", {"main_button"}},
  };
  const std::string& type = c.type_info().name;
  // A level button finds "Camera" before its first frame; a template has none.
  if (in_template && type == "click" && field == "cam") return true;
  if (auto it = kLater.find(type); it != kLater.end() && it->second.count(field)) return true;
  // A control without a handler has no target either.
  if (auto* b = dynamic_cast<const Button*>(&c)) return b->on_click_message.empty();
  if (auto* s = dynamic_cast<const Slider*>(&c)) return s->on_change_message.empty();
  return false;
}

bool resolves(Handle h) {
  return Ref<GameObject>::from_handle(h).get() != nullptr ||
         Ref<Component>::from_handle(h).get() != nullptr;
}

GameObject* object_of(Handle h) {
  if (GameObject* o = Ref<GameObject>::from_handle(h).get()) return o;
  if (Component* c = Ref<Component>::from_handle(h).get()) return &c->game_object();
  return nullptr;
}

std::string path_of(const GameObject& o) {
  std::string p = o.name;
  for (const GameObject* a = o.transform().parent(); a; a = a->transform().parent())
    p = a->name + "/" + p;
  return p;
}

// Every unset or dangling reference of `o` and its descendants, as lines.
// The ads host is the advertising side's own template, checked by its tests.
void walk(GameObject& o, bool in_template, std::vector<std::string>& problems) {
  if (o.name == "GDPR" || o.name == "GDPR(Clone)") return;
  for (const auto& cp : o.components()) {
    Component& c = *cp;
    for (const FieldInfo& f : c.type_info().fields) {
      if (!f.visit_handles) continue;
      const std::string where = path_of(o) + " " + c.type_info().name + "." + f.name;
      f.visit_handles(c, [&](Handle& h) {
        if (h.is_null()) {
          if (!may_be_empty(c, f.name, in_template)) problems.push_back(where + " is not set");
        } else if (!resolves(h)) {
          problems.push_back(where + " points at something removed");
        } else if (in_template && !object_of(h)->is_template()) {
          // Templates outlive the scene: a reference into it would go stale.
          problems.push_back(where + " points into the scene");
        }
      });
    }
  }
  for (GameObject* ch : o.transform().children()) walk(*ch, in_template, problems);
}

TEST_F(GameScene, EveryReferenceOfEveryComponentPointsAtSomething) {
  std::vector<std::string> problems;
  for (GameObject* o : scene_objects())
    if (!o->transform().parent()) walk(*o, false, problems);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

TEST_F(GameScene, TemplatesReferOnlyToTemplates) {
  const content::Templates& t = content::templates();
  std::vector<Ref<GameObject>> all = t.tanks;
  for (const Ref<GameObject>& r :
       {t.missile, t.explosion, t.base_azul, t.base_roja, t.bandera_azul, t.bandera_roja, t.coin,
        t.wreck_azul, t.wreck_roja, t.fx_base_azul, t.fx_base_roja, t.level_button, t.gdpr})
    all.push_back(r);
  std::vector<std::string> problems;
  for (const Ref<GameObject>& r : all) {
    ASSERT_TRUE(r.get());
    EXPECT_TRUE(r->is_template()) << r->name;
    walk(*r, true, problems);
  }
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

// The handler a control sends must exist on its target, and take no argument.
void expect_answered(const Component& control, const Ref<GameObject>& target,
                     const std::string& message) {
  GameObject* t = target.get();
  ASSERT_NE(t, nullptr) << path_of(control.game_object()) << ": " << message << " has no target";
  const MessageInfo* found = nullptr;
  for (const auto& c : t->components())
    if (const MessageInfo* m = c->type_info().find_message(message)) found = m;
  ASSERT_NE(found, nullptr) << path_of(control.game_object()) << " sends " << message << " to "
                            << t->name << ", which does not answer it";
  EXPECT_EQ(found->arity, 0) << message;
}

TEST_F(GameScene, EveryButtonAndSliderReachesAHandlerItsTargetAnswers) {
  std::set<std::string> sent;
  for (GameObject* o : scene_objects()) {
    if (auto* b = o->get_component<Button>(); b && !b->on_click_message.empty()) {
      expect_answered(*b, b->on_click_target, b->on_click_message);
      sent.insert(b->on_click_message);
    }
    if (auto* s = o->get_component<Slider>(); s && !s->on_change_message.empty()) {
      expect_answered(*s, s->on_change_target, s->on_change_message);
      sent.insert(s->on_change_message);
    }
  }
  // Every handler the screens, the garage, the level select, the match and
  // the touch controls offer a player has a control.
  for (const char* h : {"go_home",
                        "go_home2",
                        "go_setting",
                        "go_shop",
                        "go_pausa2",
                        "go_sale_pausa2",
                        "privacy",
                        "sale_mensaje",
                        "go_sel_tanques",
                        "go_levels",
                        "go_levels_derecha",
                        "go_levels_izquierda",
                        "go_selt_derecha",
                        "go_selt_izquierda",
                        "go_cambia_color",
                        "go_confirma_buy",
                        "compra_tankes",
                        "sale_confirma_buy",
                        "go_video",
                        "empieza",
                        "go_next",
                        "go_volver_a_jugar",
                        "fuego",
                        "actualiza_musica",
                        "actualiza_sonido",
                        "cambia_graficos",
                        "peo"})
    EXPECT_TRUE(sent.count(h)) << "no control calls " << h;
}

std::string graphics_caption(const principal& p) {
  for (GameObject* c : p.UI_Setting->transform().children())
    if (c->name == "graficos")
      for (GameObject* t : c->transform().children())
        if (t->name == "texto") return t->get_component<Label>()->text;
  return "<no graphics button>";
}

TEST_F(GameScene, TheGraphicsButtonGoesRoundTheLevelsAndTheStoreKeepsTheChoice) {
  principal& p = controller();
  EXPECT_EQ(Prefs::key_state("graficos"), Prefs::KeyState::kAbsent);
  EXPECT_EQ(graphics::level(), graphics::kAuto);
  EXPECT_EQ(graphics_caption(p), "Auto");
  const std::vector<std::pair<int, std::string>> round = {
      {graphics::kLow, "Low"}, {graphics::kMedium, "Medium"}, {graphics::kHigh, "High"},
      {graphics::kAuto, "Auto"}};
  for (const auto& [level, caption] : round) {
    p.cambia_graficos();
    EXPECT_EQ(Prefs::get_int("graficos"), level);
    EXPECT_EQ(graphics::level(), level);
    EXPECT_EQ(graphics_caption(p), caption);
  }
  // A start puts the stored choice in force; a value no level has reads as Auto.
  for (const auto& [stored, level, caption] :
       {std::tuple{2, int{graphics::kMedium}, std::string("Medium")},
        std::tuple{9, int{graphics::kAuto}, std::string("Auto")}}) {
    Prefs::set_int("graficos", stored);
    p.pon_graficos();
    EXPECT_EQ(graphics::level(), level) << stored;
    EXPECT_EQ(graphics_caption(p), caption) << stored;
  }
  graphics::set_level(graphics::kAuto);
}

TEST_F(GameScene, TheControllerFindsWhatItLooksUp) {
  principal& p = controller();
  GameObject* cam = find("Camera");
  EXPECT_NE(cam->get_component<Camera>(), nullptr);
  EXPECT_NE(cam->get_component<AudioSource>(), nullptr);
  EXPECT_NE(cam->get_component_by_type_name("CamSmoothFollow"), nullptr);
  // The music source is the camera's first sound source, playing the menu tune.
  EXPECT_TRUE(cam->get_component<AudioSource>()->loop);
  ASSERT_GE(p.audio_fx.size(), 30u);
  for (const auto& clip : p.audio_fx) EXPECT_TRUE(clip);
  // The ads host was made from the template named "GDPR".
  ASSERT_NE(find("GDPR(Clone)"), nullptr);
  EXPECT_EQ(p.empezo_clone.get(), find("GDPR(Clone)"));
  EXPECT_EQ(p.empezo->name, "GDPR");
  EXPECT_EQ(p.estoy_menu, 1);  // the home screen opened

  // Each field is an object of the kind its Part uses.
  for (const Ref<GameObject>* label :
       {&p.UI_capturas_text, &p.UI_salud_text, &p.UI_vidas_text, &p.UI_muertes_text,
        &p.UI_coins_text, &p.UI_tiempo_text, &p.UI_bazules_text, &p.UI_brojas_text,
        &p.UI_mission_text, &p.UI_total2_text, &p.UI_mycoins2, &p.UI_confirma_text,
        &p.UI_mycoins_text, &p.UI_tank_text, &p.htext})
    EXPECT_NE((*label)->get_component<Label>(), nullptr) << (*label)->name;
  for (const Ref<GameObject>* slider :
       {&p.UI_salud, &p.UI_vidas, &p.UI_muertes, &p.UI_coins, &p.UI_tiempo, &p.UI_music,
        &p.UI_sonido, &p.UI_speed, &p.UI_destruccion, &p.UI_shield, &p.UI_switch_color})
    EXPECT_NE((*slider)->get_component<Slider>(), nullptr) << (*slider)->name;
  for (const Ref<GameObject>* panel :
       {&p.UI_Shop, &p.UI_Setting, &p.UI_perdio, &p.UI_vencio, &p.UI_mission, &p.UI_mensaje,
        &p.UI_confirma, &p.UI_Pausa, &p.UI_Fade, &p.UI_Home, &p.UI_Tanques, &p.UI_Levels})
    EXPECT_NE((*panel)->get_component<Panel>(), nullptr) << (*panel)->name;
  EXPECT_NE(p.UI_selec_play->get_component<Button>(), nullptr);
  EXPECT_NE(p.UI_fuego->get_component_in_children<Button>(true), nullptr);
  EXPECT_NE(p.UI_control2->get_component_in_children<Joystick>(true), nullptr);

  ASSERT_EQ(p.juego_elem.size(), 3u);
  ASSERT_EQ(p.cam_posi.size(), 3u);
  ASSERT_EQ(p.sel_tankes.size(), 10u);
  ASSERT_EQ(p.tanques.size(), 5u);
  EXPECT_EQ(p.names.size(), 5u);
  EXPECT_EQ(p.speed.size(), 5u);
  EXPECT_EQ(p.destruccion.size(), 5u);
  EXPECT_EQ(p.shield.size(), 5u);
  EXPECT_EQ(p.niveles.size(), 30u);
  // Stars 1 to 3 are children 3 to 5 of the star display.
  EXPECT_GE(p.estrellas->transform().child_count(), 6);
  EXPECT_FALSE(p.privacy_url.empty());
  // Scene objects and tags other components look for.
  EXPECT_NE(find("zniveles"), nullptr);
  EXPECT_FALSE(find_with_tag("coin").empty());
  EXPECT_EQ(p.bandera_azul->tag, "bandera_azul");
  EXPECT_EQ(p.bandera_roja->tag, "bandera_roja");
}

// The display's cue of where a hit came from sits in the head-up display, and
// shows nothing until the player's tank is hit; every tank shows its own hits.
TEST_F(GameScene, TheDisplayCarriesTheHitCueAndEveryTankItsHitFlash) {
  principal& p = controller();
  ASSERT_TRUE(p.UI_impacto.get());
  EXPECT_EQ(p.UI_impacto->transform().parent()->name, "UI_Juego");
  const auto* cue = p.UI_impacto->get_component<HitDirection>();
  ASSERT_NE(cue, nullptr);
  EXPECT_GE(cue->cues.size(), 2u);
  EXPECT_FALSE(cue->arrows.empty());
  for (const Ref<GameObject>& chevron : cue->cues) {
    const auto* img = chevron->get_component<Image>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->color.a, 0.0f);
    EXPECT_FALSE(img->raycast_target) << "the cue never takes a finger from the stick";
  }
  ASSERT_GE(p.audio_fx.size(), static_cast<size_t>(sound_slot::kCount));
  for (const Ref<GameObject>& tank : p.tanques) {
    const auto* flash = tank->get_component_by_type_name("HitFlash");
    EXPECT_NE(flash, nullptr) << tank->name;
  }
}

TEST_F(GameScene, GarageModelsAreEveryTankInBothColoursHiddenUntilShown) {
  principal& p = controller();
  for (int i = 0; i < 10; ++i) {
    GameObject* m = p.sel_tankes[i].get();
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->active_self()) << i;
    EXPECT_TRUE(m->transform().is_child_of(*p.Selec_Tank.get()));
    auto* tank = m->get_component<MoveTank>();
    ASSERT_NE(tank, nullptr);
    EXPECT_TRUE(tank->bol_activa);
    EXPECT_EQ(tank->Soy_azul, i % 2 == 0) << i;
    // The model of index 2t + c is tank t.
    EXPECT_EQ(m->name, p.tanques[i / 2]->name + "(Clone)");
  }
}

TEST_F(GameScene, LevelPanelStartsWithItsTwoPageArrowsThenTheFifteenButtons) {
  principal& p = controller();
  const Transform& levels = p.UI_Levels->transform();
  ASSERT_GE(levels.child_count(), 17);
  EXPECT_EQ(levels.child(0)->get_component<Button>()->on_click_message, "go_levels_derecha");
  EXPECT_EQ(levels.child(1)->get_component<Button>()->on_click_message, "go_levels_izquierda");
  ASSERT_EQ(p.ni.size(), 15u);
  for (const Ref<GameObject>& b : p.ni) {
    ASSERT_TRUE(b.get());
    EXPECT_EQ(b->transform().parent(), p.UI_Levels.get());
  }
}

TEST_F(GameScene, WaypointsAreBareObjectsUnderTheContainer) {
  principal& p = controller();
  const GameObject& container = *p.waypointContainer.get();
  const content::MapData& map = content::game_data().map;
  ASSERT_EQ(container.transform().child_count(), static_cast<int>(map.waypoints.size()));
  for (int i = 0; i < container.transform().child_count(); ++i) {
    const GameObject& w = *container.transform().child(i);
    EXPECT_EQ(w.name, map.waypoints[i].id);
    // Anything under the container counts as a waypoint for the robots' scans.
    EXPECT_EQ(w.transform().child_count(), 0) << w.name;
    const auto* a = w.get_component<adonde>();
    ASSERT_NE(a, nullptr) << w.name;
    ASSERT_EQ(a->target.size(), map.waypoints[i].targets.size()) << w.name;
    for (size_t k = 0; k < a->target.size(); ++k)
      EXPECT_EQ(a->target[k]->name, map.waypoints[i].targets[k]) << w.name;
  }
}

// The English text of each translated entry, in the order of the start
// routine's table: a label put at the wrong entry gets the wrong Spanish.
const std::map<int, std::pair<std::string, std::string>> kTranslated = {
    {0, {"Game Over", "Fin del Juego"}},
    {1, {"Capture the Flag", "Captura la Bandera"}},
    {2, {"Shop", "Tienda"}},
    {3, {"Settings", "Ajustes"}},
    {4, {"Select Tank", "Seleccion Tanque"}},
    {5, {"Blue", "Azul"}},
    {6, {"Red", "Rojo"}},
    {7, {"Team", "Equipo"}},
    {8, {"Speed", "Rapidez"}},
    {9, {"Destruction", "Destruccion"}},
    {10, {"Shield", "Escudo"}},
    {11, {"Are you sure?", "Esta Ud. Seguro?"}},
    {12, {"YES", "SI"}},
    {13, {"NO", "NO"}},
    {14,
     {"Not enough coins to buy this tank", "No hay suficientes monedas para comprar este tanque"}},
    {15, {"Pause", "Pausa"}},
    {16, {"Select Level", "Selecciona Nivel"}},
    {17, {"Mission", "Mision"}},
    {18, {"Good luck, commander!", " "}},
    {19, {"Mission Complete", "Mision Complida"}},
    {20, {"Total coins:", "Total de monedas:"}},
    {21, {"Settings", "Ajustes"}},
    {22, {"Music", "Musica"}},
    {23, {"Sound Effects", "Efectos de Sonido"}},
    {33, {"Shop", "Tienda"}},
    {34, {"Rating", "Clasificacion"}},
    {35, {"Watch a video to unlock", "Mira un video para desbloquear"}},
};

std::string text_of(const Ref<GameObject>& o) {
  const Label* l = o.get() ? o->get_component<Label>() : nullptr;
  return l ? l->text : "<no label>";
}

TEST_F(GameScene, EnglishDevicesKeepTheSceneTextsOfTheTranslatedLabels) {
  principal& p = controller();
  ASSERT_GE(p.espanol.size(), 36u);
  for (const Ref<GameObject>& e : p.espanol) EXPECT_NE(e->get_component<Label>(), nullptr);
  for (const auto& [entry, texts] : kTranslated)
    EXPECT_EQ(text_of(p.espanol[entry]), texts.first) << entry;
}

TEST(GameSceneSpanish, TheStartRoutineTranslatesEveryEntryOfItsTable) {
  set_language_override("es");
  {
    testing::TestContext ctx;
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    ctx.run_for(0.5);
    const principal& p = *find("Camera")->get_component<principal>();
    ASSERT_TRUE(p.lengua);
    for (const auto& [entry, texts] : kTranslated)
      EXPECT_EQ(text_of(p.espanol[entry]), texts.second) << entry;
  }
  set_language_override("");
}

TEST(BuildList, BootLeadsThroughTheLoadingSceneToTheGameScene) {
  testing::TestContext ctx;
  content::register_scenes();
  EXPECT_EQ(Scenes::count(), 3);
  Scenes::load_now(content::first_scene());
  EXPECT_EQ(Scenes::active_name(), "boot");
  EXPECT_NE(find("carga"), nullptr);
  ctx.run_for(1.0);
  EXPECT_EQ(Scenes::active(), content::kLoadingScene);
  EXPECT_NE(find("loading")->get_component_by_type_name("loading"), nullptr);
  ctx.run_for(2.5);
  EXPECT_EQ(Scenes::active(), content::kGameScene);
  ASSERT_NE(find("Camera"), nullptr);
  EXPECT_NE(find("Camera")->get_component<principal>(), nullptr);
}

// The stored volumes reach the music source and the tanks' engines through
// the sliders' handlers, which run only when a value changes: the scene's
// sources must start where a slider at its starting value would put them.
class StoredVolumes : public ::testing::TestWithParam<float> {};

TEST_P(StoredVolumes, ReachTheMusicAndTheTankEnginesWhateverTheyAre) {
  testing::TestContext ctx;
  Prefs::set_int("recien", 1);
  Prefs::set_float("musica", GetParam());
  Prefs::set_float("sonido", GetParam());
  content::register_scenes();
  Scenes::load_now(content::kGameScene);
  ctx.run_for(0.5);
  const principal& p = *find("Camera")->get_component<principal>();
  EXPECT_FLOAT_EQ(find("Camera")->get_component<AudioSource>()->volume, GetParam());
  ASSERT_FALSE(p.prefabs.empty());
  for (const Ref<GameObject>& tank : p.prefabs)
    EXPECT_FLOAT_EQ(tank->get_component<AudioSource>()->volume, GetParam()) << tank->name;
  Prefs::set_int("recien", 0);
}

INSTANTIATE_TEST_SUITE_P(Volumes, StoredVolumes, ::testing::Values(0.0f, 0.5f, 1.0f),
                         [](const auto& info) {
                           return "Volume" + testing::gtest_number(info.param);
                         });

// A tap on a level button: an unlocked face starts the level of the button's
// name; the lock face swallows the tap even when the button still carries a
// level's name from the other page.
class JugarRecorder : public Behaviour {
  TQ_COMPONENT(JugarRecorder)
 public:
  JugarRecorder() = default;
  JugarRecorder(const JugarRecorder&) = default;
  std::vector<int> levels;
  void jugar(int n) { levels.push_back(n); }
};

TQ_TYPE(JugarRecorder) {
  return TypeBuilder<JugarRecorder>("JugarRecorder").message("jugar", &JugarRecorder::jugar);
}

void tap(const GameObject& button) {
  const glm::vec2 centre = button.get_component<RectTransform>()->canvas_center();
  const glm::vec2 px = Canvas::canvas_to_screen(centre, UiSystem::screen_size());
  UiSystem::pointer_down(0, px);
  UiSystem::pointer_up(0, px);
}

TEST(LevelButton, OnlyAnUnlockedFaceStartsTheLevelOfTheButtonsName) {
  testing::TestContext ctx;
  UiSystem::reset();
  Ref<JugarRecorder> rec;
  Ref<GameObject> open, locked;
  ctx.build([&] {
    rec = &create_object("Camera").add_component<JugarRecorder>();
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>().set_size(1920, 1080);
    const GameObject& tpl = *content::templates().level_button.get();
    GameObject& a = instantiate(tpl, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), &canvas);
    a.transform().set_local_position({-300, 0, 0});
    a.name = "3";
    a.transform().child(0)->set_active(false);  // as the level select shows level 4 to play
    a.transform().child(1)->set_active(true);
    GameObject& b = instantiate(tpl, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), &canvas);
    b.transform().set_local_position({300, 0, 0});
    b.name = "7";  // named on the other page, locked on this one
    open = a;
    locked = b;
  });
  ctx.step(2);
  tap(*locked);
  tap(*open);
  ctx.step(1);
  EXPECT_EQ(rec->levels, std::vector<int>{3});
}

}  // namespace
}  // namespace tq
