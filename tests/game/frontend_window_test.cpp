// The menus from the keyboard and the gamepad, in the real game scene drawn in
// an off-screen window: keys go into SDL's own queue as a keyboard would put
// them, so they take the window's way (Tab, Return and the arrows reach the
// menus before the game). Skips where no window can be opened at all.
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "content/content.h"
#include "content/content_internal.h"
#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "test_context.h"

namespace tq {
namespace {

// Beside the controller on its object: counts the runs of the music slider's
// change handler.
class MusicChanges : public Behaviour {
  TQ_COMPONENT(MusicChanges)
 public:
  int runs = 0;
  void actualiza_musica() { ++runs; }
};

TQ_TYPE(MusicChanges) {
  return TypeBuilder<MusicChanges>("MusicChanges")
      .message("actualiza_musica", &MusicChanges::actualiza_musica);
}

class MenuWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Prefs::close();
    Prefs::open_in_memory();
    EngineOptions opt;
    opt.headless = false;
    opt.width = 480;
    opt.height = 270;
    opt.vsync = false;
    std::string error;
    if (!Engine::init(opt, error)) GTEST_SKIP() << "no window on this machine: " << error;
    Scenes::clear_registry();
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    run_for(0.6);
    ASSERT_EQ(controller().estoy_menu, 1);
  }
  void TearDown() override {
    UiFocus::clear();
    if (!Engine::is_initialized()) return;
    Scenes::clear_registry();
    Engine::shutdown();
  }

  principal& controller() { return *find("Camera")->get_component<principal>(); }
  void run_for(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) Engine::frame(1.0 / 60);
  }
  // A tap on the button at `path` (parent/child names), then time for the screen to change.
  void tap(const std::string& parent, const std::string& child) {
    GameObject* p = find(parent);
    ASSERT_NE(p, nullptr) << parent;
    GameObject* b = nullptr;
    for (int i = 0; GameObject* c = p->transform().child(i); ++i)
      if (c->name == child) b = c;
    ASSERT_NE(b, nullptr) << parent << "/" << child;
    ASSERT_TRUE(b->get_component<Button>()->click()) << parent << "/" << child;
    run_for(1.0);
  }
  static void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = sym;
      e.key.keysym.mod = mod;
      SDL_PushEvent(&e);
    }
    Engine::frame(1.0 / 60);
  }
  std::vector<std::string> stops() {
    std::vector<std::string> out;
    for (GameObject* o : UiFocus::focusable()) out.push_back(o->name);
    return out;
  }
  void to_level_select() {
    tap("UI_Home", "jugar");
    ASSERT_EQ(controller().estoy_menu, 2);
    tap("UI_Tanques", "UI_selec_play");
    ASSERT_EQ(controller().estoy_menu, 5);
  }
};

TEST_F(MenuWindow, ALockedLevelStartsNothingFromTheKeyboard) {
  to_level_select();
  tap("UI_Levels", "pagina_siguiente");  // page 2: every level locked, slot 0 named "0" from page 1
  ASSERT_EQ(controller().pagniveles, 15);
  // Only the back button and the page arrow are stops.
  EXPECT_EQ(stops(), (std::vector<std::string>{"volver", "pagina_anterior"}));
  for (int i = 0; i < 3; ++i) key(SDLK_TAB);
  key(SDLK_RETURN);
  run_for(3.0);
  EXPECT_NE(controller().estoy_menu, 6);
  EXPECT_EQ(Prefs::key_state("nivel"), Prefs::KeyState::kAbsent) << "a locked level was started";
  // Nor does a tap on its lock face.
  ASSERT_EQ(controller().pagniveles, 15);
  EXPECT_FALSE(controller().ni[0]->get_component<Button>()->click());
}

TEST_F(MenuWindow, EachOpenLevelIsOneTabStopAndReturnPlaysTheNextLevel) {
  Prefs::set_int("nivel1", 1);  // level 2 open as well
  to_level_select();
  // The next level leads; the rest follow in reading order.
  EXPECT_EQ(stops(), (std::vector<std::string>{"1", "volver", "0", "pagina_siguiente"}));
  key(SDLK_RETURN);  // nothing chosen: the next level
  run_for(0.2);
  EXPECT_EQ(Prefs::get_int("nivel"), 1);
}

TEST_F(MenuWindow, TheBriefingsStartComesFirstAndTheDisplayBehindIsNoStop) {
  to_level_select();
  key(SDLK_RETURN);  // level 1
  run_for(4.0);
  ASSERT_EQ(controller().estoy_menu, 6);
  ASSERT_TRUE(ui::on_screen(controller().UI_mission));
  const std::vector<std::string> s = stops();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front(), "empezar");
  for (const std::string& name : s) {
    EXPECT_NE(name, "pausa");
    EXPECT_NE(name, "UI_fuego");
  }
}

TEST_F(MenuWindow, TheSlidersAndTheColourSwitchTakeTabAndTheArrows) {
  tap("UI_Home", "ajustes");
  ASSERT_EQ(controller().estoy_menu, 7);
  const std::vector<std::string> s = stops();
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s[0], "volver");  // the main button leads
  key(SDLK_TAB);
  key(SDLK_TAB);
  ASSERT_NE(UiFocus::focused(), nullptr);
  EXPECT_EQ(UiFocus::focused()->name, "UI_music");
  const float music = ui::slider_value(controller().UI_music);
  key(SDLK_LEFT);
  EXPECT_NEAR(ui::slider_value(controller().UI_music), music - 0.1f, 1e-4f);
  EXPECT_NEAR(Prefs::get_float("musica"), music - 0.1f, 1e-4f);

  key(SDLK_RETURN);  // a slider chosen: Return presses nothing
  EXPECT_EQ(controller().estoy_menu, 7);
  UiFocus::clear();
  key(SDLK_RETURN);  // nothing chosen: the back button
  run_for(1.0);
  EXPECT_EQ(controller().estoy_menu, 1);

  tap("UI_Home", "jugar");
  ASSERT_EQ(controller().estoy_menu, 2);
  for (int i = 0; i < 12 && (!UiFocus::focused() || UiFocus::focused()->name != "UI_switch_color");
       ++i)
    key(SDLK_TAB);
  ASSERT_NE(UiFocus::focused(), nullptr);
  ASSERT_EQ(UiFocus::focused()->name, "UI_switch_color");
  key(SDLK_RIGHT);
  EXPECT_EQ(controller().pref_color, 1);
  EXPECT_EQ(Prefs::get_int("pref_color"), 1);
  key(SDLK_LEFT);
  EXPECT_EQ(controller().pref_color, 0);
}

// A drag of the music slider with the mouse, its moves in SDL's queue as a
// fast mouse reports them: every frame is one change of the slider (each
// change clicks once on the camera and writes the setting once), and the
// store holds where the slider was let go.
TEST_F(MenuWindow, DraggingTheMusicSliderChangesTheSettingOnceAFrame) {
  tap("UI_Home", "ajustes");
  ASSERT_EQ(controller().estoy_menu, 7);
  GameObject* music = controller().UI_music.get();
  ASSERT_NE(music, nullptr);
  const glm::vec2 screen = Engine::screen_size();
  auto* rt = music->get_component<RectTransform>();
  const glm::vec2 centre = Canvas::canvas_to_screen(rt->canvas_center(), screen);
  const float half =
      0.5f * (Canvas::canvas_to_screen(rt->canvas_center() + rt->canvas_size(), screen) - centre).x;
  auto& changes = controller().game_object().add_component<MusicChanges>();
  auto mouse = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.state = SDL_BUTTON_LMASK;
      e.motion.x = static_cast<int>(x);
      e.motion.y = static_cast<int>(y);
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(x);
      e.button.y = static_cast<int>(y);
    }
    SDL_PushEvent(&e);
  };
  mouse(SDL_MOUSEBUTTONDOWN, centre.x - 0.8f * half, centre.y);
  Engine::frame(1.0 / 60);
  const int after_press = changes.runs;
  const float pressed = ui::slider_value(controller().UI_music);
  // Each frame the mouse reports ten steps of a fifth of the half width in all.
  for (int frame = 1; frame <= 3; ++frame) {
    for (int k = 1; k <= 10; ++k) {
      const float at = -0.8f + 0.2f * static_cast<float>(frame - 1) + 0.02f * static_cast<float>(k);
      mouse(SDL_MOUSEMOTION, centre.x + at * half, centre.y);
    }
    Engine::frame(1.0 / 60);
    EXPECT_EQ(changes.runs, after_press + frame) << "frame " << frame;
  }
  mouse(SDL_MOUSEBUTTONUP, centre.x - 0.2f * half, centre.y);
  Engine::frame(1.0 / 60);
  const float let_go = ui::slider_value(controller().UI_music);
  EXPECT_GT(let_go, pressed);
  EXPECT_FLOAT_EQ(Prefs::get_float("musica"), let_go);
}

}  // namespace
}  // namespace tq
