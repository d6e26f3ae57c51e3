// The game's templates as the match uses them: every tank type carries what its
// component expects and stands, sees and fires as a tank should; the missile
// flies and bursts; flags and coins are the triggers the tanks look for; the
// effects remove themselves; the route arrow's texture points the right way.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/content_internal.h"
#include "content/meshes.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "tanks/bandera.h"
#include "tanks/missile.h"
#include "tanks/move_tank.h"
#include "tanks/rotate.h"
#include "test_context.h"

namespace tq {
namespace {

const glm::quat kNoTurn(1.0f, 0.0f, 0.0f, 0.0f);

GameObject& ground() {
  GameObject& g = create_object("ground");
  g.transform().set_position({0.0f, -1.0f, 0.0f});
  Collider::add_box(g, {200.0f, 2.0f, 200.0f});
  return g;
}

GameObject& spawn(const Ref<GameObject>& tpl, const glm::vec3& at, const glm::quat& rot = kNoTurn) {
  return instantiate(*tpl.get(), at, rot);
}

int count_prefixed(const std::string& prefix) {
  int n = 0;
  for (GameObject* o : scene_objects())
    if (o->name.rfind(prefix, 0) == 0 && !o->is_being_destroyed()) ++n;
  return n;
}

class TankTemplate : public ::testing::TestWithParam<int> {
 protected:
  const content::TankType& type() const { return content::game_data().tanks[GetParam()]; }
  testing::TestContext ctx;
};

TEST_P(TankTemplate, CarriesEverythingItsComponentReads) {
  const GameObject& t = *content::templates().tanks[GetParam()].get();
  EXPECT_EQ(t.name, type().template_name);
  EXPECT_NE(t.name.find("Tank"), std::string::npos);  // missiles damage only "Tank"s
  EXPECT_NE(t.get_component<Rigidbody>(), nullptr);
  EXPECT_NE(t.get_component<Collider>(), nullptr);
  const auto* engine = t.get_component<AudioSource>();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->clip && engine->loop);
  const auto* tank = t.get_component<MoveTank>();
  ASSERT_NE(tank, nullptr);

  // The body is the first child: the camera watches it, the win hides it.
  ASSERT_GT(t.transform().child_count(), 0);
  EXPECT_EQ(tank->tanque.get(), t.transform().child(0));
  EXPECT_FALSE(tank->pos_bandera->active_self());
  ASSERT_EQ(tank->partes.size(), 9u);
  for (const auto& p : tank->partes) EXPECT_NE(p->get_component<MeshRenderer>(), nullptr);
  ASSERT_EQ(tank->mate.size(), 4u);
  for (const auto& m : tank->mate) EXPECT_TRUE(m);
  // Blue and red bodies differ the way the teams do.
  EXPECT_GT(tank->mate[0]->color.b, tank->mate[0]->color.r);
  EXPECT_GT(tank->mate[1]->color.r, tank->mate[1]->color.b);
  for (const Ref<GameObject>* track : {&tank->leftTrack, &tank->rightTrack}) {
    const auto* r = (*track)->get_component<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->shared_material()->texture("_MainTex"));
  }
  EXPECT_NE(tank->leftTrack.get(), tank->rightTrack.get());
  ASSERT_TRUE(tank->anima_canon.get());
  EXPECT_TRUE(tank->anima_canon->clip && !tank->anima_canon->clip->keys.empty());
  EXPECT_NE(tank->humo->get_component<ParticleSystem>(), nullptr);
  EXPECT_EQ(tank->disparo->transform().child_count() > 0, type().twin_guns);
  EXPECT_FALSE(tank->myLayerMask.empty());
  EXPECT_TRUE(tank->misil.get() && tank->moneda.get());
  ASSERT_EQ(tank->tank_explotado.size(), 2u);
  ASSERT_EQ(tank->fx_base.size(), 2u);
  EXPECT_FLOAT_EQ(tank->maxSpeed, type().maxSpeed);
  EXPECT_FLOAT_EQ(tank->escudo, type().escudo);
  EXPECT_EQ(tank->Es_captura, type().Es_captura);
}

TEST_P(TankTemplate, SettlesOnTheGroundWithinReachOfItsGroundRay) {
  Ref<GameObject> tank;
  ctx.build([&] {
    ground();
    tank = spawn(content::templates().tanks[GetParam()], {0.0f, 1.0f, 0.0f});
  });
  ctx.run_for(2.0);
  const Collider& col = *tank->get_component<Collider>();
  const float half = col.bounds().extents.y;
  // Resting flat on the floor, upright.
  EXPECT_NEAR(tank->transform().position().y, half, 0.05f);
  EXPECT_GT(tank->transform().up().y, 0.99f);
  // The tank's ground ray: from its position, half its height and 1 more.
  RaycastHit hit;
  ASSERT_TRUE(raycast(tank->transform().position(), -tank->transform().up(), half + 1.0f,
                      kDefaultRaycastLayers, hit));
  EXPECT_EQ(hit.transform_object()->name, "ground");
}

TEST_P(TankTemplate, ItsSightRaySeesTheTankAheadNotItself) {
  Ref<GameObject> a, b;
  ctx.build([&] {
    ground();
    a = spawn(content::templates().tanks[GetParam()], {0.0f, 0.7f, 0.0f});
    b = spawn(content::templates().tanks[0], {0.0f, 0.7f, 20.0f});
  });
  ctx.step(3);
  RaycastHit hit;
  ASSERT_TRUE(raycast(a->transform().position(), a->transform().forward(), hit));
  EXPECT_EQ(hit.transform_object(), b.get());
}

TEST_P(TankTemplate, FiresMissilesThatClearItsOwnBody) {
  Ref<MoveTank> tank;
  ctx.build([&] {
    ground();
    tank =
        spawn(content::templates().tanks[GetParam()], {0.0f, 0.7f, 0.0f}).get_component<MoveTank>();
  });
  ctx.step(3);
  tank->start_routine(tank->fuego());
  ctx.step(1);
  EXPECT_EQ(count_prefixed("misil(Clone)"), type().twin_guns ? 2 : 1);
  ctx.run_for(0.3);
  // Out in the open: nothing to burst on, least of all its own tank.
  EXPECT_EQ(count_prefixed("explosion(Clone)"), 0);
  for (GameObject* o : find_all("misil(Clone)"))
    EXPECT_GT(tank->transform().inverse_transform_point(o->transform().position()).z, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(EveryType, TankTemplate, ::testing::Range(0, content::kTankTypeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Tank" + std::to_string(info.param);
                         });

TEST(MissileTemplate, FliesStraightAndGoesWhenItHitsNothing) {
  testing::TestContext ctx;
  Ref<GameObject> m;
  ctx.build([&] { m = spawn(content::templates().missile, glm::vec3(0.0f)); });
  const auto* flight = m->get_component<MissileFlight>();
  ASSERT_NE(flight, nullptr);
  EXPECT_NE(m->get_component<MGE_rocketExplosionOnContact>(), nullptr);
  EXPECT_TRUE(m->get_component<Rigidbody>()->continuous());
  ctx.run_for(1.0);
  ASSERT_TRUE(m.get());
  EXPECT_NEAR(m->transform().position().z, flight->speed * 1.0f, flight->speed * 0.05f);
  EXPECT_NEAR(m->transform().position().y, 0.0f, 1e-3f);
  ctx.run_for(flight->lifetime);
  EXPECT_FALSE(m.get());
}

TEST(MissileTemplate, BurstsOnAWallAndItsExplosionClearsItselfAway) {
  testing::TestContext ctx;
  Ref<GameObject> m;
  ctx.build([&] {
    GameObject& wall = create_object("wall");
    wall.transform().set_position({0.0f, 0.0f, 10.0f});
    Collider::add_box(wall, {10.0f, 10.0f, 1.0f});
    m = spawn(content::templates().missile, glm::vec3(0.0f));
  });
  ctx.run_for(0.5);
  EXPECT_FALSE(m.get());
  ASSERT_EQ(count_prefixed("explosion(Clone)"), 1);
  EXPECT_LT(find("explosion(Clone)")->transform().position().z, 10.0f);
  ctx.run_for(2.5);
  EXPECT_EQ(count_prefixed("explosion(Clone)"), 0);
}

struct FlagCase {
  const char* name;
  bool blue;
};

class FlagTemplate : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagTemplate, IsATriggerTaggedWithItsColourThatATankBodyReaches) {
  testing::TestContext ctx;
  const content::Templates& t = content::templates();
  const GameObject& f = *(GetParam().blue ? t.bandera_azul : t.bandera_roja).get();
  EXPECT_EQ(f.name, GetParam().name);
  EXPECT_EQ(f.tag, GetParam().name);
  EXPECT_NE(f.get_component<bandera>(), nullptr);
  const Collider* c = f.get_component<Collider>();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->is_trigger);
  EXPECT_EQ(f.layer, kIgnoreRaycastLayer);  // rays (ground, sight) pass through flags
  EXPECT_FLOAT_EQ(f.transform().local_scale().x, 0.66f);

  // Placed at a base, it reaches from the ground to above a tank's hull.
  Ref<GameObject> flag;
  ctx.build([&] { flag = spawn(GetParam().blue ? t.bandera_azul : t.bandera_roja, {5, 0, 5}); });
  const Bounds b = flag->get_component<Collider>()->bounds();
  EXPECT_LE(b.min().y, 0.1f);
  EXPECT_GE(b.max().y, 1.5f);
  EXPECT_NEAR(b.center.x, 5.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(BothTeams, FlagTemplate,
                         ::testing::Values(FlagCase{"bandera_azul", true},
                                           FlagCase{"bandera_roja", false}),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                           return std::string(info.param.name);
                         });

// The mesh names of an object's children of that name, in child order.
std::vector<std::string> child_meshes(const GameObject& root, const std::string& name) {
  std::vector<std::string> out;
  for (int i = 0; i < root.transform().child_count(); ++i) {
    const GameObject* c = root.transform().child(i);
    if (c->name != name) continue;
    const auto* r = c->get_component<MeshRenderer>();
    out.push_back(r && r->mesh ? r->mesh->name : "");
  }
  return out;
}

TEST(TeamShapes, RedFlagsAndBasesDifferFromBlueOnesByShapeNotOnlyColour) {
  testing::TestContext ctx;
  const content::Templates& t = content::templates();
  const auto blue_cloth = child_meshes(*t.bandera_azul.get(), "tela");
  const auto red_cloth = child_meshes(*t.bandera_roja.get(), "tela");
  ASSERT_EQ(blue_cloth.size(), 1u);
  ASSERT_EQ(red_cloth.size(), 1u);
  EXPECT_NE(blue_cloth, red_cloth);
  const auto blue_posts = child_meshes(*t.base_azul.get(), "poste");
  const auto red_posts = child_meshes(*t.base_roja.get(), "poste");
  ASSERT_FALSE(blue_posts.empty());
  ASSERT_EQ(blue_posts.size(), red_posts.size());
  EXPECT_NE(blue_posts.front(), red_posts.front());
  // The display's two flag icons are different pictures too.
  const TexturePtr square = content::meshes::flag_icon_texture(false);
  const TexturePtr pennant = content::meshes::flag_icon_texture(true);
  ASSERT_EQ(square->pixels.size(), pennant->pixels.size());
  EXPECT_NE(square->pixels, pennant->pixels);
}

TEST(CoinTemplate, IsATaggedTriggerWhoseBurstGoesSoonAfterItIsReleased) {
  testing::TestContext ctx;
  Ref<GameObject> coin;
  ctx.build([&] { coin = spawn(content::templates().coin, {0, 1, 0}); });
  EXPECT_EQ(coin->tag, "coin");
  ASSERT_NE(coin->get_component<Collider>(), nullptr);
  EXPECT_TRUE(coin->get_component<Collider>()->is_trigger);
  auto* spin = coin->get_component<rotate>();
  ASSERT_NE(spin, nullptr);
  EXPECT_TRUE(spin->rota);
  ASSERT_TRUE(spin->exp.get());
  EXPECT_TRUE(spin->exp->transform().is_child_of(*coin));
  EXPECT_FALSE(spin->exp->active_self());

  const float yaw0 = coin->transform().euler_angles().y;
  ctx.run_for(0.25);
  EXPECT_GT(std::fabs(coin->transform().euler_angles().y - yaw0), 10.0f);  // it spins

  Ref<GameObject> burst = spin->exp;
  spin->explo();
  destroy(*coin);  // as a tank leaving the coin removes it
  ctx.step(2);
  ASSERT_TRUE(burst.get());
  EXPECT_TRUE(burst->active_in_hierarchy());
  ctx.run_for(1.5);
  EXPECT_FALSE(burst.get());
}

TEST(EffectTemplates, WrecksAndBaseEffectsAreLooksOnly) {
  // The tank removes them itself (wrecks after 5 s, base effects after 2 s);
  // a collider in either would block a tank on its way.
  testing::TestContext ctx;
  const content::Templates& t = content::templates();
  for (const Ref<GameObject>* r : {&t.wreck_azul, &t.wreck_roja, &t.fx_base_azul, &t.fx_base_roja,
                                   &t.base_azul, &t.base_roja}) {
    ASSERT_TRUE(r->get());
    EXPECT_EQ((*r)->get_component_in_children<Collider>(true), nullptr) << (*r)->name;
    EXPECT_NE((*r)->get_component_in_children<MeshRenderer>(true), nullptr) << (*r)->name;
  }
}

// Mean u of the opaque pixels in row y (0 at the top).
float mean_opaque_u(const Texture& t, int y) {
  float sum = 0.0f;
  int n = 0;
  for (int x = 0; x < t.width; ++x) {
    if (t.pixels[(static_cast<size_t>(y) * t.width + x) * 4 + 3] > 128) {
      sum += (static_cast<float>(x) + 0.5f) / static_cast<float>(t.width);
      ++n;
    }
  }
  return n ? sum / static_cast<float>(n) : -1.0f;
}

TEST(RouteArrowTexture, ItsArrowsPointTowardsLowU) {
  // Drawn with a negative scale (a blue player) the arrows must point at the
  // line's last point, the red base: u then falls along the line, so the tips
  // face u = 0. The chevron's tip is in the middle row, its arms trail to +u.
  const TexturePtr t = content::meshes::arrow_texture();
  ASSERT_TRUE(t && t->repeat);
  const int mid = t->height / 2;
  const float tip = mean_opaque_u(*t, mid);
  const float arm_top = mean_opaque_u(*t, t->height / 6);
  const float arm_bottom = mean_opaque_u(*t, t->height - 1 - t->height / 6);
  ASSERT_GT(tip, 0.0f);
  EXPECT_GT(arm_top, tip + 0.1f);
  EXPECT_GT(arm_bottom, tip + 0.1f);
}

TEST(TreadTexture, RepeatsWithinTheTracksScrollWrap) {
  // The tank wraps a track's offset at 0.1: the tread must look the same
  // shifted by a tenth of the texture.
  const TexturePtr t = content::meshes::tread_texture();
  ASSERT_EQ(t->width % content::meshes::kTreadBars, 0);
  const int shift = t->width / content::meshes::kTreadBars;
  for (int y = 0; y < t->height; ++y)
    for (int x = 0; x < t->width; ++x)
      for (int k = 0; k < 4; ++k)
        ASSERT_EQ(t->pixels[(static_cast<size_t>(y) * t->width + x) * 4 + k],
                  t->pixels[(static_cast<size_t>(y) * t->width + (x + shift) % t->width) * 4 + k]);
}

// The icons painted once hand every caller a texture of its own with the
// pixels as painted: one screen writing into its copy changes no other's.
TEST(IconTextures, EachCallGetsATextureOfItsOwnWithTheSamePixels) {
  using namespace content::meshes;
  struct Case {
    const char* what;
    TexturePtr (*make)();
  } cases[] = {{"star", star_texture},
               {"circle", circle_texture},
               {"coin icon", coin_icon_texture},
               {"logo", logo_texture},
               {"flag icon", [] { return flag_icon_texture(false); }},
               {"pennant icon", [] { return flag_icon_texture(true); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TexturePtr first = c.make();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->pixels.size(), static_cast<size_t>(first->width) * first->height * 4);
    const std::vector<uint8_t> painted = first->pixels;
    std::fill(first->pixels.begin(), first->pixels.end(), uint8_t{7});
    first->version = 99;
    const TexturePtr second = c.make();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->pixels, painted);
    EXPECT_EQ(second->version, 1u);
    EXPECT_EQ(second->width, first->width);
    EXPECT_EQ(second->name, first->name);
  }
  EXPECT_NE(flag_icon_texture(false)->pixels, flag_icon_texture(true)->pixels);
}

}  // namespace
}  // namespace tq
