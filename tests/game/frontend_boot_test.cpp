// The boot and loading scenes' components: carga's wait and load, the removal
// of a kept-alive "Empezo(Clone)", loading's 2 s, loading2's language, and
// temporal's text line.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "frontend/carga.h"
#include "frontend/loading.h"
#include "frontend/loading2.h"
#include "frontend/temporal.h"
#include "test_context.h"

namespace tq {
namespace {

using testing::TestContext;

// Scene 0 carries carga; scenes 1 and 2 only say they were built.
class Boot : public ::testing::Test {
 protected:
  // Scenes 1 and 2 are registered before the boot scene is built, so whichever number que holds
  // has a builder by the time carga loads it. Each builder leaves an object named after its
  // number, such as "built2", which a test can look up.
  void build(float tiempo, int que) {
    for (int n : {1, 2})
      Scenes::register_scene(n, "scene" + std::to_string(n),
                             [n] { create_object("built" + std::to_string(n)); });
    ctx.build([&] {
      carga& c = create_object("carga").add_component<carga>();
      c.tiempo = tiempo;
      c.que = que;
    });
  }
  TestContext ctx;
};

struct WaitCase {
  float tiempo;
  int que;
  // Both counts run from the start of the scene. At 60 frames a second a 0.5 s wait is 30 frames,
  // so 29 is still before the load and 33 leaves a little slack after it.
  int frames_before;  // frames that surely still show the boot scene
  int frames_after;   // and the frames by which the next scene is surely there
};

class BootWait : public Boot, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(BootWait, LoadsTheSceneItIsGivenAfterItsTime) {
  const WaitCase& c = GetParam();
  build(c.tiempo, c.que);
  ctx.step(c.frames_before);
  EXPECT_EQ(Scenes::active(), 0);
  // Steps only the remainder, so the total is frames_after: 29 frames, then 4 more, make 33.
  ctx.step(c.frames_after - c.frames_before);
  EXPECT_EQ(Scenes::active(), c.que);
  EXPECT_NE(find("built" + std::to_string(c.que)), nullptr);
}

// At 60 frames a second. With no time to wait the scene goes in the next
// frame: the routine starts in the first and resumes in the second.
INSTANTIATE_TEST_SUITE_P(Times, BootWait,
                         ::testing::Values(WaitCase{0.0f, 2, 1, 2}, WaitCase{0.5f, 2, 29, 33},
                                           WaitCase{1.0f, 1, 59, 63}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so a time
                           // such as 0.5 can't go in as it is printed.
                           return "After" + testing::gtest_number(info.param.tiempo) + "sScene" +
                                  std::to_string(info.param.que);
                         });

TEST_F(Boot, RemovesAKeptAliveEmpezoButNothingElseKeptAlive) {
  GameObject* kept = nullptr;
  GameObject* host = nullptr;
  Scenes::register_scene(0, "before", [&] {
    kept = &create_object("Empezo(Clone)");
    keep_alive(*kept);
    host = &create_object("GDPR(Clone)");
    keep_alive(*host);
  });
  Scenes::load_now(0);
  // Taken while both objects are alive. The checks below rely on a Ref reading null once its
  // object is destroyed, which a raw pointer would not do.
  Ref<GameObject> kept_ref = kept, host_ref = host;
  Scenes::register_scene(1, "scene1", [] { create_object("built1"); });
  Scenes::register_scene(3, "boot", [] {
    carga& c = create_object("carga").add_component<carga>();
    c.tiempo = 0.2f;
    c.que = 1;
  });
  Scenes::load_now(3);
  // Outliving the scene change shows that keep_alive worked, so the removal seen after the next
  // step is carga's doing.
  ASSERT_FALSE(kept_ref.get() == nullptr);
  // One frame is about 0.017 s, far short of the 0.2 s wait, so the object must go at the start
  // and not with the load.
  ctx.step();
  EXPECT_EQ(kept_ref.get(), nullptr) << "removed before the wait";
  ctx.run_for(0.5);
  EXPECT_EQ(Scenes::active(), 1);
  EXPECT_NE(host_ref.get(), nullptr) << "the ads host lives on";
}

TEST_F(Boot, TheLoadingSceneOpensTheGameSceneAfterTwoSeconds) {
  Scenes::register_scene(1, "game", [] { create_object("built1"); });
  // Built as scene 2, so that the change to scene 1 can be seen.
  ctx.build([] { create_object("loading").add_component<loading>(); }, 2);
  // 1.9 s and then 2.1 s in all bracket the two-second wait.
  ctx.run_for(1.9);
  EXPECT_EQ(Scenes::active(), 2);
  ctx.run_for(0.2);
  EXPECT_EQ(Scenes::active(), 1);
}

struct LanguageCase {
  const char* lang;
  bool spanish;
  const char* text;
  const char* material;
};

class LoadingLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LoadingLanguage, TextAndLogoFollowTheDevice) {
  const LanguageCase& c = GetParam();
  // Set before the scene is built, so the component finds it whenever it reads the language. It is
  // cleared before the checks because a failing ASSERT returns at once and would leave it set for
  // later tests.
  set_language_override(c.lang);
  TestContext ctx;
  loading2* l = nullptr;
  MeshRenderer* logo = nullptr;
  Label* text = nullptr;
  ctx.build([&] {
    GameObject& lg = create_object("logo");
    logo = &lg.add_component<MeshRenderer>();
    GameObject& t = create_object("texto");
    text = &t.add_component<Label>();
    // A placeholder that matches neither expected text, so the check passes only if the label was
    // really written.
    text->text = "...";
    l = &create_object("loading").add_component<loading2>();
    l->logo = &lg;
    l->UI_textos = &t;
    // The materials differ only by name, which is how the test tells which entry ended up on the
    // logo.
    for (const char* name : {"es", "other"}) {
      auto m = std::make_shared<Material>();
      m->name = name;
      l->mate_lengua.push_back(m);
    }
  });
  ctx.step();
  set_language_override("");
  EXPECT_EQ(l->lengua, c.spanish);
  EXPECT_EQ(text->text, c.text);
  ASSERT_NE(logo->shared_material(), nullptr);
  EXPECT_EQ(logo->shared_material()->name, c.material);
}

INSTANTIATE_TEST_SUITE_P(Devices, LoadingLanguage,
                         ::testing::Values(LanguageCase{"es", true, "Cargando...", "es"},
                                           LanguageCase{"es_MX", true, "Cargando...", "es"},
                                           LanguageCase{"en", false, "Loading...", "other"},
                                           LanguageCase{"fr", false, "Loading...", "other"}),
                         [](const auto& i) { return std::string(i.param.lang); });

TEST(Temporal, WritesItsLine) {
  TestContext ctx;
  temporal* t = nullptr;
  Label* label = nullptr;
  ctx.build([&] {
    GameObject& l = create_object("htext");
    label = &l.add_component<Label>();
    t = &create_object("temporal").add_component<temporal>();
    t->htext = &l;
  });
  t->hlog("hola");
  EXPECT_EQ(label->text, "hola");
  // Only the reference is dropped. The label itself stays in the scene, so it can still be read to
  // show that its text did not change.
  t->htext = nullptr;
  t->hlog("nadie");  // no label: nothing to write, nothing breaks
  EXPECT_EQ(label->text, "hola");
}

}  // namespace
}  // namespace tq
