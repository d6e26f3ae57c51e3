// What a player sees and hears of a fight, with the game's own templates: a shot
// is heard and flashes at the muzzle; a missile that strikes a tank throws sparks
// off it, makes it blink and rings out, where one that strikes a wall only
// bursts; and a hit on the player's tank points the display's cue to where the
// shot came from, then fades.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/content_internal.h"
#include "content/meshes.h"
#include "content/sound_bank.h"
#include "engine/audio.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "match/hit_direction.h"
#include "match/principal.h"
#include "tanks/hit_flash.h"
#include "tanks/missile.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

namespace slot = sound_slot;

// The controller on "Camera" with every slot of the bank as a one-second clip
// named "slot<N>", and the display's hit cue as the game scene makes it: four
// chevrons around the ring.
principal& make_controller(float sonido = 1.0f) {
  GameObject& cam = create_object("Camera");
  principal& p = cam.add_component<principal>();
  p.set_enabled(false);
  for (int i = 0; i < slot::kCount; ++i) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = "slot" + std::to_string(i);
    clip->samples.assign(44100, 0.0f);
    p.audio_fx.push_back(clip);
  }
  p.sonido = sonido;
  p.capturas = 99;  // no result in these tests

  GameObject& cue = create_object("UI_impacto");
  cue.add_component<RectTransform>().size = glm::vec2(0.0f);
  auto& hits = cue.add_component<HitDirection>();
  hits.arrows = content::meshes::hit_arrow_textures();
  for (int i = 0; i < 4; ++i) {
    GameObject& chevron = create_object("flecha", &cue);
    chevron.add_component<RectTransform>().size = glm::vec2(170.0f);
    chevron.add_component<Image>().color = glm::vec4(0.0f);
    hits.cues.push_back(chevron);
  }
  p.UI_impacto = cue;
  return p;
}

GameObject& ground() {
  GameObject& g = create_object("ground");
  g.transform().set_position({0.0f, -1.0f, 0.0f});
  Collider::add_box(g, {300.0f, 2.0f, 300.0f});
  return g;
}

MoveTank& tank_at(const glm::vec3& at, float yaw, bool robot) {
  GameObject& o = instantiate(*content::templates().tanks[0].get(), at,
                              quat_from_euler(glm::vec3(0.0f, yaw, 0.0f)));
  MoveTank& t = *o.get_component<MoveTank>();
  t.Es_Robot = robot;
  return t;
}

struct PointSound {
  int slot;
  glm::vec3 at;
  float volume;
};
std::vector<PointSound> point_sounds(int of_slot) {
  std::vector<PointSound> out;
  for (GameObject* o : scene_objects()) {
    if (o->name == "Camera" || o->is_being_destroyed()) continue;
    auto* s = o->get_component<AudioSource>();
    if (!s || !s->clip || s->clip->name.rfind("slot", 0) != 0 || !s->is_playing()) continue;
    const int n = std::stoi(s->clip->name.substr(4));
    if (n == of_slot) out.push_back({n, o->transform().position(), s->volume});
  }
  return out;
}

const ParticleSystem* child_particles(const GameObject& o, const std::string& name) {
  for (int i = 0; i < o.transform().child_count(); ++i) {
    const GameObject* c = o.transform().child(i);
    if (c->name == name) return c->get_component<ParticleSystem>();
  }
  return nullptr;
}

bool shows_blink(const MoveTank& t) {
  const MaterialPtr& blink = t.game_object().get_component<HitFlash>()->blink;
  for (const Ref<GameObject>& part : t.partes)
    if (part->get_component<MeshRenderer>()->shared_material() != blink) return false;
  return true;
}

// --- the shot -----------------------------------------------------------------------

TEST(Shot, IsHeardAndFlashesAtTheMuzzleAtTheEffectsVolume) {
  for (float sonido : {1.0f, 0.4f}) {
    SCOPED_TRACE(sonido);
    testing::TestContext ctx;
    Ref<MoveTank> tank;
    ctx.build([&] {
      make_controller(sonido);
      ground();
      tank = &tank_at({0.0f, 0.7f, 0.0f}, 0.0f, true);
    });
    ctx.step(3);
    EXPECT_TRUE(point_sounds(slot::kShot).empty());
    const glm::vec3 muzzle = tank->disparo->transform().position();
    tank->start_routine(tank->fuego());
    ctx.step(1);

    const std::vector<PointSound> shots = point_sounds(slot::kShot);
    ASSERT_EQ(shots.size(), 1u) << "one gun, one report";
    EXPECT_LT(glm::length(shots[0].at - muzzle), 0.5f) << "heard where it was fired";
    EXPECT_FLOAT_EQ(shots[0].volume, 0.2f * sonido) << "a positional effect at the effects volume";

    // The flash is thrown from the muzzle and stays there as the missile flies on.
    GameObject* missile = find("misil(Clone)");
    ASSERT_NE(missile, nullptr);
    const ParticleSystem* flash = child_particles(*missile, "fogonazo");
    ASSERT_NE(flash, nullptr);
    ASSERT_GE(flash->particles().size(), 8u);
    ctx.step(3);
    EXPECT_GT(glm::length(missile->transform().position() - muzzle), 2.0f);
    for (const auto& p : flash->particles()) EXPECT_LT(glm::length(p.position - muzzle), 1.6f);
    // And it is brief.
    ctx.run_for(0.2);
    EXPECT_TRUE(flash->particles().empty());
  }
}

// --- the hit ----------------------------------------------------------------------------

TEST(Hit, OnATankThrowsSparksOffItMakesItBlinkAndRingsOutWhereItStruck) {
  testing::TestContext ctx;
  Ref<MoveTank> shooter, target;
  ctx.build([&] {
    make_controller();
    ground();
    shooter = &tank_at({0.0f, 0.7f, 0.0f}, 0.0f, true);
    target = &tank_at({0.0f, 0.7f, 20.0f}, 0.0f, true);
  });
  ctx.run_for(0.5);
  EXPECT_FALSE(shows_blink(*target));
  std::vector<MaterialPtr> paint;
  for (const Ref<GameObject>& part : target->partes)
    paint.push_back(part->get_component<MeshRenderer>()->shared_material());
  shooter->start_routine(shooter->fuego());
  int frames = 0;
  while (target->salud == 100 && frames++ < 60) ctx.step();
  ASSERT_LT(target->salud, 100) << "the missile struck";

  // Sparks at the tank's face that took it, flying back the way the shot came.
  const ParticleSystem* sparks = target->game_object().get_component<HitFlash>()->sparks.get();
  ASSERT_NE(sparks, nullptr);
  ASSERT_GE(sparks->particles().size(), 10u);
  const glm::vec3 face = target->transform().position() - glm::vec3(0.0f, 0.0f, 1.5f);
  for (const auto& p : sparks->particles()) {
    EXPECT_LT(glm::length(p.position - face), 2.5f);
    EXPECT_LT(p.velocity.z, 0.0f) << "towards the shooter";
  }
  // The whole tank blinks, then shows its own paint again.
  EXPECT_TRUE(shows_blink(*target));
  EXPECT_FALSE(shows_blink(*shooter));
  ctx.run_for(0.2);
  for (size_t i = 0; i < paint.size(); ++i)
    EXPECT_EQ(target->partes[i]->get_component<MeshRenderer>()->shared_material(), paint[i]);

  // The armour rings out at the tank, over the burst.
  const std::vector<PointSound> rings = point_sounds(slot::kArmourHit);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_LT(glm::length(rings[0].at - face), 1.5f);
  EXPECT_EQ(point_sounds(slot::kBurst).size(), 1u);
}

TEST(Hit, OnAWallOnlyBurstsThere) {
  testing::TestContext ctx;
  Ref<MoveTank> shooter;
  ctx.build([&] {
    make_controller();
    ground();
    shooter = &tank_at({0.0f, 0.7f, 0.0f}, 0.0f, true);
    GameObject& wall = create_object("muro");
    wall.transform().set_position({0.0f, 1.5f, 15.0f});
    Collider::add_box(wall, {10.0f, 3.0f, 1.0f});
  });
  ctx.run_for(0.5);
  shooter->start_routine(shooter->fuego());
  ctx.run_for(0.5);
  ASSERT_EQ(point_sounds(slot::kBurst).size(), 1u);
  EXPECT_NEAR(point_sounds(slot::kBurst)[0].at.z, 14.5f, 0.7f);
  EXPECT_TRUE(point_sounds(slot::kArmourHit).empty());
  EXPECT_TRUE(shooter->game_object().get_component<HitFlash>()->sparks->particles().empty());
}

// --- where a hit on the player came from ------------------------------------------------

struct CueCase {
  const char* name;
  float tank_yaw;  // degrees; 0 faces +z
  glm::vec3 from;  // where the missile starts, from the tank
  float bearing;   // degrees clockwise from the tank's ahead
  glm::vec2 side;  // the way the cue lies from the ring's centre on screen
};

class HitCue : public ::testing::TestWithParam<CueCase> {};

TEST_P(HitCue, PointsWhereTheShotCameFromThenFades) {
  const CueCase& c = GetParam();
  testing::TestContext ctx;
  Ref<MoveTank> player;
  Ref<principal> p;
  ctx.build([&] {
    p = &make_controller();
    ground();
    player = &tank_at({0.0f, 0.7f, 0.0f}, c.tank_yaw, false);
  });
  ctx.run_for(0.5);
  const glm::vec3 at = player->transform().position();
  const glm::vec3 start = at + c.from;
  const glm::vec3 to = glm::normalize(at - start);
  instantiate(*content::templates().missile.get(), start,
              quat_from_euler({0.0f, glm::degrees(std::atan2(to.x, to.z)), 0.0f}));
  int frames = 0;
  while (player->salud == 100 && frames++ < 60) ctx.step();
  ASSERT_LT(player->salud, 100);

  auto& cue = *p->UI_impacto->get_component<HitDirection>();
  EXPECT_FLOAT_EQ(cue.strength_towards(c.bearing), 1.0f);
  EXPECT_FLOAT_EQ(cue.strength_towards(c.bearing + 180.0f), 0.0f);
  // On screen: one chevron shows, on that side of the ring and drawn pointing that way.
  const GameObject* shown = nullptr;
  for (const Ref<GameObject>& chevron : cue.cues)
    if (chevron->get_component<Image>()->color.a > 0.0f) {
      EXPECT_EQ(shown, nullptr) << "one hit, one cue";
      shown = chevron.get();
    }
  ASSERT_NE(shown, nullptr);
  const glm::vec2 where = glm::normalize(glm::vec2(shown->transform().local_position()));
  EXPECT_GT(glm::dot(where, c.side), 0.95f) << where.x << ", " << where.y;
  const auto& arrows = content::meshes::hit_arrow_textures();
  const int k = static_cast<int>(std::lround(c.bearing / (360.0f / arrows.size()))) %
                static_cast<int>(arrows.size());
  EXPECT_EQ(shown->get_component<Image>()->texture, arrows[static_cast<size_t>(k)]);

  // It holds for a moment, fades, and is gone in under two seconds.
  ctx.run_for(0.3);
  EXPECT_FLOAT_EQ(cue.strength_towards(c.bearing), 1.0f);
  ctx.run_for(0.6);
  const float fading = cue.strength_towards(c.bearing);
  EXPECT_GT(fading, 0.1f);
  EXPECT_LT(fading, 0.9f);
  EXPECT_LT(shown->get_component<Image>()->color.a, 0.9f * cue.color.a);
  ctx.run_for(0.8);
  EXPECT_FLOAT_EQ(cue.strength_towards(c.bearing), 0.0f);
  EXPECT_EQ(shown->get_component<Image>()->color.a, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, HitCue,
    ::testing::Values(
        CueCase{"Left", 0.0f, {-15.0f, 0.0f, 0.0f}, 270.0f, {-1.0f, 0.0f}},
        CueCase{"Right", 0.0f, {15.0f, 0.0f, 0.0f}, 90.0f, {1.0f, 0.0f}},
        CueCase{"Behind", 0.0f, {0.0f, 0.0f, -15.0f}, 180.0f, {0.0f, -1.0f}},
        CueCase{"Ahead", 0.0f, {0.0f, 0.0f, 15.0f}, 0.0f, {0.0f, 1.0f}},
        // Facing east, a shot from the north is on the tank's left.
        CueCase{"LeftOfATankFacingEast", 90.0f, {0.0f, 0.0f, 15.0f}, 270.0f, {-1.0f, 0.0f}}),
    [](const ::testing::TestParamInfo<CueCase>& i) { return std::string(i.param.name); });

TEST(HitCue, EachSideKeepsItsOwnAndAHitFromTheSameSideRenewsIt) {
  testing::TestContext ctx;
  Ref<principal> p;
  ctx.build([&] { p = &make_controller(); });
  ctx.step();
  auto& cue = *p->UI_impacto->get_component<HitDirection>();
  cue.muestra(90.0f);
  ctx.run_for(0.5);
  cue.muestra(265.0f);
  cue.muestra(275.0f);  // about the same side: the same cue, renewed
  int shown = 0;
  for (const Ref<GameObject>& chevron : cue.cues)
    shown += chevron->get_component<Image>()->color.a > 0.0f;
  EXPECT_EQ(shown, 2);
  EXPECT_FLOAT_EQ(cue.strength_towards(270.0f), 1.0f);
  EXPECT_GT(cue.strength_towards(90.0f), 0.0f);
  EXPECT_LT(cue.strength_towards(90.0f), 1.0f);
}

// The world runs on behind the result panel: a missile still in flight strikes
// the player's tank and throws its sparks, but the panel shows no cue over it
// and the burst goes unheard over the result's tune.
TEST(HitCue, AHitAfterTheResultShowsNoCueAndIsNotHeard) {
  testing::TestContext ctx;
  Ref<principal> p;
  Ref<MoveTank> player;
  ctx.build([&] {
    p = &make_controller();
    ground();
    player = &tank_at({0.0f, 0.7f, 0.0f}, 0.0f, false);
  });
  ctx.run_for(0.5);
  instantiate(*content::templates().missile.get(), {-15.0f, 0.7f, 0.0f},
              quat_from_euler({0.0f, 90.0f, 0.0f}));
  ctx.step();
  p->resultado = true;  // the result came while the missile flew
  int frames = 0;
  while (player->salud == 100 && frames++ < 60) ctx.step();
  ASSERT_LT(player->salud, 100) << "the missile struck";

  EXPECT_FALSE(player->game_object().get_component<HitFlash>()->sparks->particles().empty());
  for (const Ref<GameObject>& chevron : p->UI_impacto->get_component<HitDirection>()->cues)
    EXPECT_EQ(chevron->get_component<Image>()->color.a, 0.0f);
  for (int s : {slot::kBurst, slot::kArmourHit, 0, 1, 2})
    EXPECT_TRUE(point_sounds(s).empty()) << "slot " << s;
}

TEST(HitCue, IsNotShownWhenARobotIsHit) {
  testing::TestContext ctx;
  Ref<principal> p;
  Ref<MoveTank> robot;
  ctx.build([&] {
    p = &make_controller();
    ground();
    robot = &tank_at({0.0f, 0.7f, 0.0f}, 0.0f, true);
  });
  ctx.run_for(0.5);
  instantiate(*content::templates().missile.get(), {-15.0f, 0.7f, 0.0f},
              quat_from_euler({0.0f, 90.0f, 0.0f}));
  ctx.run_for(0.5);
  ASSERT_LT(robot->salud, 100);
  for (const Ref<GameObject>& chevron : p->UI_impacto->get_component<HitDirection>()->cues)
    EXPECT_EQ(chevron->get_component<Image>()->color.a, 0.0f);
}

}  // namespace
}  // namespace tq
