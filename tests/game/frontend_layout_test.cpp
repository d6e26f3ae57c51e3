// The real game scene's layout at the screen shapes players have (4:3, 16:9,
// a tall phone's 19.5:9), in English and Spanish, with and without a banner:
// no shown button overlaps another or the banner, every label's text fits its
// box, and the head-up display follows the screen's edges.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/content.h"
#include "content/content_internal.h"
#include "engine/ads_sdk.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "match/principal.h"
#include "match/ui_util.h"
#include "test_context.h"

namespace tq {
namespace {

struct Shape {
  const char* name;
  glm::vec2 screen;
  const char* lang;
  bool banner;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

std::string shape_name(const ::testing::TestParamInfo<Shape>& info) {
  return info.param.name;
}

const Shape kShapes[] = {
    {"Wide_en", {1920, 1080}, "en", false},   {"Wide_es_Banner", {1920, 1080}, "es", true},
    {"Square_en_Banner", {800, 600}, "en", true}, {"Square_es", {1024, 768}, "es", false},
    {"Tall_en_Banner", {2340, 1080}, "en", true}, {"Tall_es_Banner", {2340, 1080}, "es", true},
};

class ScreenLayout : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    ads::reset_for_tests();
    set_language_override(GetParam().lang);
    Prefs::close();
    Prefs::open_in_memory();
    UiSystem::reset();
    ctx.emplace(1, GetParam().screen);
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    // The banner a briefing leaves up: it stays for the rest of the run.
    if (GetParam().banner) {
      banner_ = std::make_unique<ads::BannerView>("test", ads::AdSize::smart_banner(),
                                                  ads::AdPosition::kBottom);
      banner_->load_ad(ads::AdRequest{});
    }
    ctx->run_for(2.0);
    ASSERT_EQ(p().estoy_menu, 1);
    ASSERT_EQ(UiSystem::safe_insets().bottom > 0.0f, GetParam().banner);
  }
  void TearDown() override {
    banner_.reset();
    set_language_override("");
    ctx.reset();
    ads::reset_for_tests();
  }
  principal& p() { return *find("Camera")->get_component<principal>(); }
  static GameObject* child(const Ref<GameObject>& parent, const char* name) {
    for (int i = 0; GameObject* c = parent->transform().child(i); ++i)
      if (c->name == name) return c;
    return nullptr;
  }
  void press(GameObject* button, double settle = 1.2) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->get_component<Button>()->click()) << button->name;
    ctx->run_for(settle);
  }
  void expect_clean(const char* screen) {
    const std::vector<std::string> problems = layout_problems();
    EXPECT_TRUE(problems.empty()) << screen << ":\n" << ::testing::PrintToString(problems);
  }

  std::optional<testing::TestContext> ctx;
  std::unique_ptr<ads::BannerView> banner_;
};

TEST_P(ScreenLayout, EveryScreenKeepsItsButtonsApartAndClearOfTheBanner) {
  expect_clean("home");
  press(child(p().UI_Home, "ajustes"));
  expect_clean("settings");
  press(child(p().UI_Setting, "volver"));
  press(child(p().UI_Home, "tienda"));
  expect_clean("shop");
  press(child(p().UI_Shop, "volver"));
  press(child(p().UI_Home, "jugar"));
  expect_clean("garage");
  press(child(p().UI_Tanques, "siguiente"), 0.1);  // a tank to buy
  expect_clean("garage, a tank for sale");
  press(child(p().UI_selec_compra, "comprar"), 0.6);
  expect_clean("garage, not enough coins");
  p().sale_mensaje();
  ctx->run_for(0.6);
  press(child(p().UI_Tanques, "anterior"), 0.1);
  press(p().UI_selec_play.get());
  expect_clean("level select");
  press(child(p().UI_Levels, "pagina_siguiente"));
  expect_clean("level select, page 2");
}

TEST_P(ScreenLayout, TheHeadUpDisplayFollowsTheScreensEdges) {
  // The display's corners: health at the top left, pause at the top right,
  // the stick and the fire button at the bottom corners, above any banner.
  ui::hide(p().UI_Home);
  ui::show(p().UI_Juego);
  ui::show(p().UI_fuego);
  ui::show(p().UI_control2);
  ctx->step();
  const glm::vec2 half = Canvas::canvas_size_for(GetParam().screen) * 0.5f;
  const float floor = -half.y + UiSystem::safe_insets().bottom;
  auto rect = [](const GameObject* o) { return o->get_component<RectTransform>(); };
  const RectTransform* health = rect(p().UI_salud_text.get());
  const RectTransform* pause = rect(child(p().UI_Juego, "pausa"));
  const RectTransform* stick = rect(p().UI_control2.get());
  const RectTransform* fire = rect(p().UI_fuego.get());
  constexpr float kNear = 160.0f;  // canvas units from the edges
  EXPECT_LT(half.y - (health->canvas_center().y + health->canvas_size().y / 2), kNear);
  EXPECT_LT((health->canvas_center().x - health->canvas_size().x / 2) + half.x, 2 * kNear);
  EXPECT_LT(half.y - (pause->canvas_center().y + pause->canvas_size().y / 2), kNear);
  EXPECT_LT(half.x - (pause->canvas_center().x + pause->canvas_size().x / 2), kNear);
  EXPECT_LT((stick->canvas_center().y - stick->canvas_size().y / 2) - floor, kNear);
  EXPECT_GE((stick->canvas_center().y - stick->canvas_size().y / 2) - floor, 0.0f);
  EXPECT_LT((stick->canvas_center().x - stick->canvas_size().x / 2) + half.x, 2 * kNear);
  EXPECT_LT(half.x - (fire->canvas_center().x + fire->canvas_size().x / 2), 2 * kNear);
  EXPECT_GE((fire->canvas_center().y - fire->canvas_size().y / 2) - floor, 0.0f);
  expect_clean("head-up display");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenLayout, ::testing::ValuesIn(kShapes), shape_name);

// Every label of the scene, shown or not, with the text it has in each language.
class LabelText : public ::testing::TestWithParam<const char*> {};

TEST_P(LabelText, EveryLabelFitsItsBox) {
  set_language_override(GetParam());
  testing::TestContext ctx;
  Prefs::close();
  Prefs::open_in_memory();
  content::register_scenes();
  Scenes::load_now(content::kGameScene);
  ctx.run_for(0.6);
  // The purchase question with the dearest price it asks.
  principal& p = *find("Camera")->get_component<principal>();
  p.current_price = 12000;
  p.mycoins = 99999;
  p.go_confirma_buy();
  int measured = 0;
  for (GameObject* o : scene_objects()) {
    const Label* l = o->get_component<Label>();
    if (!l || l->text.empty() || l->world_space) continue;
    TextExtent e;
    ASSERT_TRUE(measure_label(*l, e)) << "no font to measure with";
    ++measured;
    std::string why;
    EXPECT_TRUE(label_fits(*l, why)) << o->name << ": " << why;
  }
  EXPECT_GT(measured, 40);
  set_language_override("");
}

INSTANTIATE_TEST_SUITE_P(Languages, LabelText, ::testing::Values("en", "es"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace tq
