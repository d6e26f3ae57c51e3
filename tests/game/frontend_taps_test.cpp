// Taps a player can land while a screen changes, in the real game scene: a
// second tap on a button before its screen change is done, or a tap on the
// screen that is sliding away, is ignored until the change is done.
#include <gtest/gtest.h>

#include "content/content.h"
#include "content/content_internal.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "test_context.h"

namespace tq {
namespace {

class ScreenChangeTaps : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::close();
    Prefs::open_in_memory();
    UiSystem::reset();
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    ctx.run_for(0.6);
    ASSERT_EQ(p().estoy_menu, 1);
  }
  principal& p() { return *find("Camera")->get_component<principal>(); }
  static GameObject* child(const Ref<GameObject>& parent, const char* name) {
    for (int i = 0; GameObject* c = parent->transform().child(i); ++i)
      if (c->name == name) return c;
    return nullptr;
  }
  // A finger down and up on the object's centre, as a player taps it.
  static void tap(const GameObject* button) {
    ASSERT_NE(button, nullptr);
    const glm::vec2 centre = button->get_component<RectTransform>()->canvas_center();
    const glm::vec2 px = Canvas::canvas_to_screen(centre, UiSystem::screen_size());
    UiSystem::pointer_down(0, px);
    UiSystem::pointer_up(0, px);
  }
  // Whether panel is what the screen variable says is up.
  bool shows(const Ref<GameObject>& panel) { return ui::on_screen(panel); }

  testing::TestContext ctx;
};

TEST_F(ScreenChangeTaps, ASecondTapOnPlayCannotUncoverTheCamerasJump) {
  tap(child(p().UI_Home, "jugar"));
  ctx.run_for(1.0);
  ASSERT_EQ(p().estoy_menu, 2);
  const glm::vec3 garage = find("Camera")->transform().position();
  tap(p().UI_selec_play.get());
  ctx.step(2);
  tap(p().UI_selec_play.get());
  // The camera moves only behind the full fade.
  const Panel& fade = *p().UI_Fade->get_component<Panel>();
  for (int frame = 0; frame < 90; ++frame) {
    if (glm::length(find("Camera")->transform().position() - garage) > 1e-3f) {
      EXPECT_GE(fade.amount_in(), 0.999f) << "the camera jumped uncovered at frame " << frame;
      break;
    }
    ctx.step();
  }
  ctx.run_for(1.0);
  EXPECT_EQ(p().estoy_menu, 5);
  EXPECT_TRUE(shows(p().UI_Levels));
}

TEST_F(ScreenChangeTaps, SettingsTappedWhileItsBackButtonHidesItIsIgnored) {
  tap(child(p().UI_Home, "ajustes"));
  ctx.run_for(1.0);
  ASSERT_EQ(p().estoy_menu, 7);
  tap(child(p().UI_Setting, "volver"));
  ctx.run_for(0.28);  // the settings panel still slides out; home slides in
  tap(child(p().UI_Home, "ajustes"));
  ctx.run_for(1.0);
  EXPECT_EQ(p().estoy_menu, 1);
  EXPECT_TRUE(shows(p().UI_Home));
  // Once the change is done, the same tap works.
  tap(child(p().UI_Home, "ajustes"));
  ctx.run_for(1.0);
  EXPECT_EQ(p().estoy_menu, 7);
  EXPECT_TRUE(shows(p().UI_Setting));
}

TEST_F(ScreenChangeTaps, ATapOnRedOrBlueSetsTheColourSwitch) {
  tap(child(p().UI_Home, "jugar"));
  ctx.run_for(1.0);
  ASSERT_EQ(p().estoy_menu, 2);
  GameObject* card = child(p().UI_Tanques, "ficha");
  ASSERT_NE(card, nullptr);
  const Ref<GameObject> ficha(*card);
  tap(child(ficha, "rojo"));
  EXPECT_FLOAT_EQ(ui::slider_value(p().UI_switch_color), 1.0f);
  EXPECT_EQ(p().pref_color, 1);
  EXPECT_EQ(Prefs::get_int("pref_color"), 1);
  tap(child(ficha, "azul"));
  EXPECT_EQ(p().pref_color, 0);
  EXPECT_TRUE(p().Soy_azul);
}

}  // namespace
}  // namespace tq
