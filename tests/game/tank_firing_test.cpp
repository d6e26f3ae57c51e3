// Firing, damage and destruction: dano's truncation, the collision thresholds,
// missiles that hit a tank, a wall or a thing named like a tank, the explosion
// push, a robot's shots at an enemy straight ahead, the destruction with its
// coin, wreck and dropped flag, the return 5.01 s later, and fuck.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/time.h"
#include "tank_fixture.h"
#include "test_context.h"

namespace tq {
namespace {

using namespace tank_test;

// --- dano ------------------------------------------------------------------

struct DamageCase {
  int salud;
  // Scales the hit before it is subtracted: 1 lets all of it through, 0 none of it.
  float escudo;
  int hit;
  // Health expected after one call of dano: salud - escudo x hit, cut to a whole number and never
  // below 0. For 100, 0.5 and 50 that is 100 - 25 = 75.
  int after;
  bool destroyed;
};

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, TakesEscudoTimesTheHitTruncatedAndIsDestroyedAtZero) {
  const DamageCase& c = GetParam();
  // The same numbers must hold for the player's tank and for a robot; what differs is whether the
  // controller's copy of the health follows. Each pass builds a fresh context, so no state carries
  // over.
  for (bool robot : {false, true}) {
    testing::TestContext ctx;
    Templates tpl;
    Ref<MoveTank> tank;
    Ref<principal> p;
    ctx.build([&] {
      p = &make_controller();
      tpl.make();
      tank = &make_tank(tpl, {.name = "BlueTank", .robot = robot, .gravity = false});
    });
    ctx.step();
    // A marker that no case has as its result. If a robot's damage were written to the display,
    // 555 would be gone.
    p->salud = 555;
    tank->salud = c.salud;
    tank->escudo = c.escudo;
    tank->dano(c.hit);
    EXPECT_EQ(tank->salud, c.after) << c.salud << " - " << c.escudo << " x " << c.hit;
    EXPECT_EQ(tank->muerto, c.destroyed);
    // Only the player's health reaches the display.
    EXPECT_EQ(p->salud, robot ? 555 : c.after);
  }
}

// In the last case 2147483647 becomes 2147483648 as a float, and taking 50 away rounds back to
// 2147483648, because floats just below that are 128 apart. That value does not fit an int, so the
// expected result is 2147483520, the largest float that does.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damage,
    ::testing::Values(DamageCase{100, 1.0f, 50, 50, false},   // a missile
                      DamageCase{50, 1.0f, 50, 0, true},      // the second one
                      DamageCase{100, 0.5f, 50, 75, false},   // a shield halves it
                      DamageCase{10, 0.9f, 3, 7, false},      // 7.3 truncated
                      DamageCase{2, 1.0f, 3, 0, true},        // below 0 reads 0
                      DamageCase{100, 1.0f, 3, 97, false},    // a hard collision
                      DamageCase{100, 0.0f, 50, 100, false},  // no damage at all
                      // Past a float's whole numbers: the conversion stays in the ints.
                      DamageCase{2147483647, 1.0f, 50, 2147483520, false}),
    [](const ::testing::TestParamInfo<DamageCase>& i) {
      // Test names must be unique and may not contain a decimal point, so escudo is written times
      // ten: 100, 0.5 and 50 give From100Escudo5Hit50.
      return "From" + std::to_string(i.param.salud) + "Escudo" +
             std::to_string(static_cast<int>(i.param.escudo * 10)) + "Hit" +
             std::to_string(i.param.hit);
    });

// Repeated hits work on the health left by the one before: 100, 75, 50, 25, then 0. The tank must
// still stand at 25 and fall exactly on the fourth hit.
TEST(Damage, FourHitsWithHalfAShield) {
  testing::TestContext ctx;
  Templates tpl;
  Ref<MoveTank> tank;
  ctx.build([&] {
    make_controller();
    tpl.make();
    tank = &make_tank(tpl, {.robot = true, .gravity = false});
  });
  ctx.step();
  tank->escudo = 0.5f;
  for (int i = 0; i < 3; ++i) tank->dano(50);
  EXPECT_EQ(tank->salud, 25);
  EXPECT_FALSE(tank->muerto);
  tank->dano(50);
  EXPECT_TRUE(tank->muerto);
}

// --- hard collisions ---------------------------------------------------------

TEST(HardCollision, SoundAbove8AndDamageAbove12BothStrict) {
  // The speeds sit on and around both limits: 8 itself is silent and 12 itself costs nothing. 13
  // and 60 both cost 3, so the damage is a fixed amount and does not grow with the speed.
  const struct {
    float speed;
    bool sound;
    int salud;
  } cases[] = {{7.0f, false, 100}, {8.0f, false, 100}, {10.0f, true, 100},
               {12.0f, true, 100}, {13.0f, true, 97},  {60.0f, true, 97}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Templates tpl;
    Ref<MoveTank> tank;
    Ref<GameObject> wall;
    ctx.build([&] {
      make_controller();
      tpl.make();
      tank = &make_tank(tpl, {.robot = true, .gravity = false});
      wall = &create_object("wall");
      wall->transform().set_position(glm::vec3(3.0f, 0.0f, 7.0f));
      Collider::add_box(*wall, glm::vec3(1.0f));
    });
    ctx.step();
    Collision hit;
    hit.collider = wall->get_component<Collider>();
    hit.game_object = wall.get();
    // The direction is slanted so that the length of the velocity has to be measured, not one
    // axis. At speed 10 the parts are about 3.3, 6.7 and -6.7, all under 8, yet the sound is due.
    hit.relative_velocity = glm::normalize(glm::vec3(1.0f, 2.0f, -2.0f)) * c.speed;
    // The handler is called directly with a hand-made collision, so the speed is exact and no
    // physics contact adds a second hit.
    tank->on_collision_enter(hit);
    const std::vector<PointSound> sounds = point_sounds();
    ASSERT_EQ(sounds.size(), c.sound ? 1u : 0u) << c.speed;
    if (c.sound) {
      EXPECT_GE(sounds[0].slot, 0);
      EXPECT_LE(sounds[0].slot, 2);
      EXPECT_EQ(sounds[0].at, glm::vec3(3.0f, 0.0f, 7.0f)) << "at the object hit";
    }
    EXPECT_EQ(tank->salud, c.salud) << c.speed;
  }
}

TEST(HardCollision, ImpactSoundsUseTheThreeSlotsAlike) {
  testing::TestContext ctx(3);
  Templates tpl;
  Ref<MoveTank> tank;
  ctx.build([&] {
    make_controller();
    tpl.make();
    tank = &make_tank(tpl, {.robot = true, .gravity = false});
  });
  ctx.step();
  int seen[3] = {0, 0, 0};
  // This collision names no object and no collider, so the handler has to cope with both being
  // unset. Speed 9 lies between the two limits: it makes a sound but costs no health, and the tank
  // survives all 300 calls.
  Collision hit;
  hit.relative_velocity = glm::vec3(9.0f, 0.0f, 0.0f);
  for (int i = 0; i < 300; ++i) tank->on_collision_enter(hit);
  for (const PointSound& s : point_sounds()) {
    ASSERT_GE(s.slot, 0);
    ASSERT_LE(s.slot, 2);
    ++seen[s.slot];
  }
  // An even choice gives about 100 per slot with a spread of about 8, so 60 is low enough not to
  // fail by chance and high enough to catch a slot that is hardly used.
  for (int n : seen) EXPECT_GT(n, 60) << "each slot about a third of the time";
}

// --- missiles ----------------------------------------------------------------

// A tank standing on the ground 20 ahead of a muzzle that fires along +z.
struct Range {
  Templates tpl;
  Ref<principal> p;
  Ref<MoveTank> shooter, target;
  Ref<GameObject> crate_near, crate_far;

  // Call it inside ctx.build. The templates come before the tanks, which are made from them. Both
  // tanks are robots but neither is started here, so the shooter fires just when a test runs
  // fuego.
  void make(const std::string& target_name = "RedTank") {
    p = &make_controller();
    ground();
    tpl.make();
    shooter = &make_tank(tpl, {.name = "BlueTank", .robot = true, .at = {0.0f, 0.6f, 0.0f}});
    target = &make_tank(
        tpl, {.name = target_name, .azul = false, .robot = true, .at = {0.0f, 0.6f, 20.0f}});
    // Boxes beside the target: one inside the push radius, one outside.
    crate_near = &create_object("crate_near");
    // A burst near z 18.5 is about 3 away from this box and about 12 from the far one, so the
    // reach of the push has to end between the two.
    crate_near->transform().set_position(glm::vec3(3.0f, 0.5f, 18.0f));
    Collider::add_box(*crate_near, glm::vec3(1.0f));
    crate_near->add_component<Rigidbody>().set_mass(1.0f);
    crate_far = &create_object("crate_far");
    crate_far->transform().set_position(glm::vec3(12.0f, 0.5f, 18.0f));
    Collider::add_box(*crate_far, glm::vec3(1.0f));
    crate_far->add_component<Rigidbody>().set_mass(1.0f);
  }
};

TEST(Missile, HitsTheTankAheadOnceBurstsAndPushesWhatIsNear) {
  testing::TestContext ctx;
  Range r;
  ctx.build([&] { r.make(); });
  ctx.run_for(0.5);  // everything settles on the ground
  // The missile is counted with no step in between: fuego creates it as soon as the routine
  // starts, before its first wait.
  r.shooter->start_routine(r.shooter->fuego());
  ASSERT_EQ(count_named("misil(Clone)"), 1);
  // At 60 units a second the missile could cover 36 units in this time, well over the 20 to the
  // target, so the hit has surely happened when the checks run.
  ctx.run_for(0.6);
  // 50 from the missile, 3 more because it struck at 60 units a second.
  EXPECT_EQ(r.target->salud, 47);
  EXPECT_EQ(r.shooter->salud, 100);
  EXPECT_EQ(count_named("misil(Clone)"), 0);
  ASSERT_EQ(count_named("explosion(Clone)"), 1);
  GameObject* blast = find("explosion(Clone)");
  // The burst stands on its own in the scene, since the missile that made it is already gone.
  EXPECT_EQ(blast->transform().parent(), nullptr);
  EXPECT_NEAR(blast->transform().position().z, 18.5f, 0.7f) << "where the missile burst";
  EXPECT_GT(glm::length(r.crate_near->get_component<Rigidbody>()->velocity()), 0.5f);
  EXPECT_LT(glm::length(r.crate_far->get_component<Rigidbody>()->velocity()), 0.01f);
}

// The first missile leaves 47, as in the test above. The second takes more than that, so health
// stops at 0 instead of going negative.
TEST(Missile, TwoHitsDestroyATankWithFullShield) {
  testing::TestContext ctx;
  Range r;
  ctx.build([&] { r.make(); });
  ctx.run_for(0.5);
  r.shooter->start_routine(r.shooter->fuego());
  ctx.run_for(1.0);
  EXPECT_FALSE(r.target->muerto);
  // Both tanks go back to their starting places with no rotation (glm takes w first), so that the
  // second shot flies along the same straight line as the first.
  r.shooter->transform().set_position(glm::vec3(0.0f, 0.6f, 0.0f));  // the push may move it
  r.shooter->transform().set_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  r.target->transform().set_position(glm::vec3(0.0f, 0.6f, 20.0f));
  r.target->transform().set_rotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  ctx.step();
  r.shooter->start_routine(r.shooter->fuego());
  ctx.run_for(1.0);
  EXPECT_TRUE(r.target->muerto);
  EXPECT_EQ(r.target->salud, 0);
}

// The name alone must not be enough: the dummy has no MoveTank, so the lookup on contact finds
// none and the missile still has to burst and be removed. Its near face is at about z 9.5, which
// is where the burst is expected.
TEST(Missile, ANameWithTankButNoTankComponentTakesNoDamageAndTheMissileStillBursts) {
  testing::TestContext ctx;
  Range r;
  Ref<GameObject> dummy;
  ctx.build([&] {
    r.make();
    dummy = &create_object("DummyTank");
    dummy->transform().set_position(glm::vec3(0.0f, 0.6f, 10.0f));
    Collider::add_box(*dummy, glm::vec3(2.0f, 1.2f, 1.0f));
  });
  ctx.run_for(0.5);
  r.shooter->start_routine(r.shooter->fuego());
  ctx.run_for(0.6);
  EXPECT_EQ(count_named("explosion(Clone)"), 1);
  EXPECT_EQ(r.target->salud, 100) << "the dummy stopped the shot";
  EXPECT_NEAR(find("explosion(Clone)")->transform().position().z, 9.3f, 0.7f);
}

TEST(Missile, AHitOnAPartOfTheTankCountsForTheTank) {
  testing::TestContext ctx;
  Range r;
  ctx.build([&] {
    r.make();
    // A turret collider on a child of the target, in the line of fire.
    GameObject& turret = create_object("torreta", &r.target->game_object());
    // Two units towards the shooter, so the missile meets this part before the body. The part's
    // own name says nothing of a tank, so the damage has to reach the tank it belongs to.
    turret.transform().set_local_position(glm::vec3(0.0f, 0.0f, -2.0f));
    Collider::add_box(turret, glm::vec3(1.0f, 1.0f, 1.0f));
  });
  ctx.run_for(0.5);
  r.shooter->start_routine(r.shooter->fuego());
  ctx.run_for(0.6);
  EXPECT_EQ(r.target->salud, 47);
}

// Runs the contact routine twice in the same frame, as when a missile touches two colliders at
// once. The first run sets pausa, and the second must then do nothing.
TEST(Missile, OnlyItsFirstContactCounts) {
  testing::TestContext ctx;
  Range r;
  ctx.build([&] { r.make(); });
  ctx.step();
  GameObject& m =
      instantiate(*r.tpl.misil, glm::vec3(0.0f, 10.0f, 0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  // This points into the missile, so it must not be used after the step below, by which the
  // missile is gone.
  auto* contact = m.get_component<MGE_rocketExplosionOnContact>();
  Ref<GameObject> target_obj(&r.target->game_object());
  contact->start_routine(contact->contacto(target_obj));
  contact->start_routine(contact->contacto(target_obj));
  // 50 and not 47: the routine is called by hand, so there is no physical impact to cost the extra
  // 3. A second count would have left 0.
  EXPECT_EQ(r.target->salud, 50);
  EXPECT_TRUE(contact->pausa);
  EXPECT_EQ(count_named("explosion(Clone)"), 1);
  ctx.step();
  EXPECT_EQ(count_named("misil(Clone)"), 0);
}

TEST(Missile, FliesOnAndIsRemovedWhenItHitsNothing) {
  testing::TestContext ctx;
  Templates tpl;
  ctx.build([&] {
    tpl.make();
    // A yaw of 90 turns the nose from +z to +x, so the flight shows on x. The height of 50 keeps
    // it clear of everything, and an unchanged y shows that it does not fall.
    instantiate(*tpl.misil, glm::vec3(0.0f, 50.0f, 0.0f), quat_from_euler(glm::vec3(0, 90, 0)));
  });
  ctx.run_for(1.0);
  GameObject* m = find("misil(Clone)");
  ASSERT_NE(m, nullptr);
  EXPECT_NEAR(m->transform().position().x, 60.0f, 3.0f) << "60 units a second along its nose";
  EXPECT_NEAR(m->transform().position().y, 50.0f, 0.01f);
  // 4.5 s in all: the missile must still be flying after 1 s and have removed itself by now,
  // without any contact.
  ctx.run_for(3.5);
  EXPECT_EQ(count_named("misil(Clone)"), 0);
}

// --- a robot's shots ---------------------------------------------------------

TEST(RobotShots, FiresEveryHalfSecondAtAnEnemyAheadButNotThroughAWallOrAtAMate) {
  // With one shot each half second, 2 s hold shots at 0, 0.5, 1 and 1.5 s, plus perhaps one at the
  // very end, hence 4 or 5. The other two cases must give no shot at all.
  const struct {
    const char* between;  // what stands between, or ""
    bool enemy;
    int shots_in_2s_low, shots_in_2s_high;
  } cases[] = {{"", true, 4, 5}, {"wall", true, 0, 0}, {"", false, 0, 0}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Templates tpl;
    Ref<MoveTank> robot, other;
    ctx.build([&] {
      make_controller();
      tpl.make();
      // No missiles flying: shots are counted at the muzzle.
      tpl.misil->get_component<MissileFlight>()->speed = 0.0f;
      robot = &make_tank(tpl, {.name = "BlueTank", .robot = true, .gravity = false});
      other = &make_tank(tpl, {.name = "OtherTank",
                               .azul = !c.enemy,
                               .robot = true,
                               .at = {0.0f, 0.6f, 30.0f},
                               .gravity = false});
      if (std::string(c.between) == "wall") {
        GameObject& w = create_object("wall");
        w.transform().set_position(glm::vec3(0.0f, 0.6f, 15.0f));
        Collider::add_box(w, glm::vec3(6.0f, 4.0f, 1.0f));
      }
    });
    ctx.step();
    robot->fin = false;  // the sight check runs inside the steering tick
    // start_tank is not called in this test, so the state that the sight check reads is set by
    // hand. The robot fires at what carries the tag held in enemigo; a mate has the robot's own
    // tag and is spared.
    robot->game_object().tag = "azul";
    robot->enemigo = "rojo";
    other->game_object().tag = c.enemy ? "rojo" : "azul";
    robot->enelpiso = false;
    robot->nextActionTime = static_cast<float>(Time::time());
    // The goal lies straight ahead on +z, beyond the other tank at z 30, so steering towards it
    // keeps the robot facing that tank.
    robot->punto = glm::vec3(0.0f, 0.0f, 100.0f);
    int shots = 0;
    // 120 ticks of 1/60 s make the 2 s. Steering is called directly, and the step that follows
    // moves the clock on, which the pause between shots depends on.
    for (int i = 0; i < 120; ++i) {
      robot->drive_robot(1.0f / 60.0f);
      // Missiles that stand still at the muzzle: count and clear them.
      for (GameObject* m : find_all("misil(Clone)")) {
        // Each missile has to go in the tick in which it is counted, or the next pass would count
        // it again.
        ++shots;
        destroy(*m);
      }
      ctx.step();
    }
    EXPECT_GE(shots, c.shots_in_2s_low) << c.between << " enemy " << c.enemy;
    EXPECT_LE(shots, c.shots_in_2s_high) << c.between << " enemy " << c.enemy;
    // In the case that fires, the robot's stored ray hit must name the other tank itself, which
    // shows that the shots came from seeing it.
    if (c.enemy && !*c.between) {
      EXPECT_EQ(robot->rchit.transform_object(), &other->game_object());
    }
  }
}

TEST(Firing, TwinMuzzlesFireTwoMissilesWithTheMuzzlesRotation) {
  testing::TestContext ctx;
  Templates tpl;
  Ref<MoveTank> tank;
  ctx.build([&] {
    // No controller is made here, so firing must work without one.
    tpl.make();
    tpl.misil->get_component<MissileFlight>()->speed = 0.0f;
    tank = &make_tank(tpl, {.yaw = 90.0f, .gravity = false});
    // The second muzzle is a child of the first, and fuego fires from both. The tank's yaw and the
    // muzzle's tilt are both set, so a missile that took just the tank's rotation would fail the
    // check.
    GameObject& second = create_object("disparo2", tank->disparo.get());
    second.transform().set_local_position(glm::vec3(0.5f, 0.0f, 0.0f));
    tank->disparo->transform().set_local_euler_angles(glm::vec3(-10.0f, 0.0f, 0.0f));
  });
  ctx.step();
  tank->start_routine(tank->fuego());
  std::vector<GameObject*> shots = find_all("misil(Clone)");
  ASSERT_EQ(shots.size(), 2u);
  const glm::quat want = tank->disparo->transform().rotation();
  for (GameObject* s : shots) {
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(glm::dot(s->transform().rotation(), want)), 1.0f, 1e-5f);
  }
  EXPECT_NEAR(
      glm::distance(shots[0]->transform().position(), tank->disparo->transform().position()), 0.0f,
      1e-4f);
  EXPECT_NEAR(glm::distance(shots[1]->transform().position(),
                            tank->disparo->transform().child(0)->transform().position()),
              0.0f, 1e-4f);
}

// --- destruction and return ------------------------------------------------------

struct Battle {
  Templates tpl;
  Field field;
  Ref<principal> p;
  Ref<MoveTank> tank;

  // Call it inside ctx.build. The field must exist before the tank, which is given its bases and
  // flags through field.refs(). The player is blue by default; tests that play as red change
  // Soy_azul afterwards.
  void make(bool robot, bool azul, const glm::vec3& at = {5.0f, 0.6f, 3.0f}) {
    p = &make_controller();
    p->Soy_azul = true;  // the player is blue
    p->vidas = p->maxvidas = 3;
    ground();
    tpl.make();
    field.make();
    tank = &make_tank(tpl,
                      {.name = azul ? "BlueTank" : "RedTank",
                       .azul = azul,
                       .robot = robot,
                       .at = at,
                       .yaw = 30.0f},
                      field.refs());
  }
};

// Follows one robot through the whole cycle: hidden and counted at once, wreck 0.01 s later, wreck
// gone and tank back after 5 s more. The steps and waits below are fitted to that timeline, so
// changing one delay shifts the later checks.
TEST(Destruction, ARobotLeavesACoinAWreckAndComesBackWholeAfter501Seconds) {
  testing::TestContext ctx;
  Battle b;
  ctx.build([&] { b.make(true, false); });
  ctx.step();
  start_tank(*b.tank);
  ctx.run_for(0.5);
  const glm::vec3 where = b.tank->transform().position();
  const glm::quat facing = b.tank->transform().rotation();
  // Without this move, a tank that came back where it was destroyed could not be told from one
  // that went back to its start.
  b.tank->transform().set_position(where +
                                   glm::vec3(7.0f, 0.0f, 0.0f));  // moved away from its start
  ctx.step();
  // Read after the step and before the damage, because dano sends the tank up to y 5000 at once.
  // The coin and the wreck are measured from this point.
  const glm::vec3 P = b.tank->transform().position();

  b.tank->dano(50);
  b.tank->dano(50);
  const double destroyed_at = Time::time();
  EXPECT_TRUE(b.tank->muerto);
  EXPECT_EQ(b.p->muertes, 1) << "a red robot is a kill for the blue player";
  EXPECT_EQ(b.p->vidas, 3);
  EXPECT_FALSE(b.tank->tanque->active_self());
  EXPECT_FALSE(b.tank->pos_bandera->active_self());
  // Just the height changes; x and z stay, which takes the tank out of play above the place where
  // it was hit.
  EXPECT_FLOAT_EQ(b.tank->transform().position().y, 5000.0f);
  EXPECT_FLOAT_EQ(b.tank->transform().position().x, P.x);
  EXPECT_FLOAT_EQ(b.tank->transform().position().z, P.z);
  // The coin, 1 above where the robot was, with the template's own rotation.
  GameObject* coin = find("moneda(Clone)");
  ASSERT_NE(coin, nullptr);
  EXPECT_NEAR(glm::distance(coin->transform().position(), P + glm::vec3(0, 1, 0)), 0.0f, 1e-4f);
  EXPECT_NEAR(
      std::fabs(glm::dot(coin->transform().rotation(), b.tpl.moneda->transform().rotation())), 1.0f,
      1e-5f);
  EXPECT_EQ(count_named("wreck_roja(Clone)"), 0) << "the wreck comes 0.01 s later";

  // A frame lasts about 0.017 s, so two of them are enough to pass the 0.01 s wait.
  ctx.step(2);
  ASSERT_EQ(count_named("wreck_roja(Clone)"), 1);
  EXPECT_EQ(count_named("wreck_azul(Clone)"), 0);
  GameObject* wreck = find("wreck_roja(Clone)");
  EXPECT_NEAR(glm::distance(wreck->transform().position(), P), 0.0f, 1e-3f);
  // The coin settles 1 above the ground after 0.3 s.
  ctx.run_for(0.4);
  EXPECT_NEAR(coin->transform().position().y, 1.0f, 0.05f);

  // About 4.93 s have passed after this, just short of the return, so wreck and destroyed tank
  // must both still be there.
  ctx.run_for(4.5);
  EXPECT_EQ(count_named("wreck_roja(Clone)"), 1) << "a wreck stands for 5 s";
  EXPECT_TRUE(b.tank->muerto);
  // Back 5.01 s after the destruction (give or take a frame).
  while (b.tank->muerto && Time::time() < destroyed_at + 6.0) ctx.step();
  EXPECT_NEAR(Time::time() - destroyed_at, 5.01, 1.5 / 60.0);
  EXPECT_EQ(count_named("wreck_roja(Clone)"), 0);
  EXPECT_FALSE(b.tank->muerto);
  EXPECT_EQ(b.tank->salud, 100);
  EXPECT_TRUE(b.tank->tanque->active_self());
  // The tank returns to the start it had stored, with the facing it had before, not to the place
  // of its destruction.
  EXPECT_NEAR(glm::distance(b.tank->transform().position(), b.tank->salida_pos), 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(glm::dot(b.tank->transform().rotation(), facing)), 1.0f, 1e-4f);
  EXPECT_FALSE(b.tank->fin);
  ctx.step(2);
  EXPECT_TRUE(b.tank->escaneo) << "running again";
}

TEST(Destruction, ThePlayerLosesALifeShowsZeroAndTheArrowTurnsToTheEnemyBase) {
  for (bool azul : {true, false}) {
    testing::TestContext ctx;
    Battle b;
    ctx.build([&] { b.make(false, azul); });
    b.p->Soy_azul = azul;
    ctx.step();
    start_tank(*b.tank);
    ctx.run_for(0.3);
    // Set by hand, with no flag picked up, since this test looks at the arrow. Destruction has to
    // clear it.
    b.tank->tengo_bandera = true;
    b.p->direccion_flecha = azul ? 1 : -1;  // pointing home with the flag
    b.tank->dano(100);
    EXPECT_EQ(b.p->salud, 0);
    EXPECT_EQ(b.p->vidas, 2);
    EXPECT_EQ(b.p->muertes, 0);
    EXPECT_EQ(count_named("moneda(Clone)"), 0) << "only robots leave coins";
    EXPECT_FALSE(b.tank->tengo_bandera);
    // The arrow turns together with the wreck and not inside dano, so it is read after the 0.01 s
    // wait.
    ctx.step(2);
    EXPECT_EQ(b.p->direccion_flecha, azul ? -1 : 1);
    EXPECT_EQ(count_named(azul ? "wreck_azul(Clone)" : "wreck_roja(Clone)"), 1);
    ctx.run_for(5.1);
    EXPECT_EQ(b.p->salud, 100);
    EXPECT_EQ(b.tank->salud, 100);
  }
}

// Counterpart of the test before: same tank and same arrow, but with resultado set. The wreck
// still appears, while the arrow must keep pointing home.
TEST(Destruction, AfterTheResultThePlayersWreckLeavesTheArrowAsItWas) {
  for (bool azul : {true, false}) {
    testing::TestContext ctx;
    Battle b;
    ctx.build([&] { b.make(false, azul); });
    b.p->Soy_azul = azul;
    ctx.step();
    start_tank(*b.tank);
    ctx.run_for(0.3);
    b.tank->tengo_bandera = true;
    const int home = azul ? 1 : -1;
    b.p->direccion_flecha = home;
    b.p->resultado = true;  // a missile still in flight destroys it behind the panel
    b.tank->dano(100);
    ctx.step(2);
    EXPECT_EQ(count_named(azul ? "wreck_azul(Clone)" : "wreck_roja(Clone)"), 1);
    EXPECT_EQ(b.p->direccion_flecha, home);
  }
}

TEST(Destruction, ACarrierDropsTheFlagAtOnceWhereItWas) {
  testing::TestContext ctx;
  Battle b;
  ctx.build([&] { b.make(true, false); });
  ctx.step();
  start_tank(*b.tank);
  ctx.run_for(0.5);
  // The pick-up goes through the tank's own trigger handler, so flag and tank are both in the
  // carried state before the damage.
  b.tank->on_trigger_enter(*b.field.bandera_azul->get_component<Collider>());
  ASSERT_TRUE(b.tank->tengo_bandera);
  // Must be read before dano, which moves the tank and its flag holder far up. A flag let go after
  // that move would end up at the wrong place.
  const glm::vec3 P = b.tank->pos_bandera->transform().position();
  b.tank->dano(100);
  EXPECT_FALSE(b.tank->tengo_bandera);
  EXPECT_EQ(b.field.bandera_azul->transform().parent(), nullptr);
  // Neither carried nor at its base: this pair of values is what marks a flag lying in the field.
  // No step has run, so the drop happens within dano itself.
  EXPECT_FALSE(state(b.field.bandera_azul).cogida);
  EXPECT_FALSE(state(b.field.bandera_azul).en_base);
  EXPECT_NEAR(b.field.bandera_azul->transform().position().x, P.x, 0.01f);
  EXPECT_NEAR(b.field.bandera_azul->transform().position().z, P.z, 0.01f);
  EXPECT_EQ(flat_slots().back(), 15);
}

TEST(Destruction, ATankAlreadyDestroyedIsNotDestroyedAgain) {
  testing::TestContext ctx;
  Battle b;
  ctx.build([&] { b.make(true, false); });
  ctx.step();
  start_tank(*b.tank);
  ctx.run_for(0.5);
  b.tank->dano(100);
  ctx.step();
  // Health is already 0 and the tank is waiting to return. A second pass through the destruction
  // would add a kill, a coin and another wreck, and the counts below rule out each of these.
  b.tank->dano(50);
  EXPECT_EQ(b.tank->salud, 0);
  EXPECT_EQ(b.p->muertes, 1);
  EXPECT_EQ(count_named("moneda(Clone)"), 1);
  ctx.step(2);
  EXPECT_EQ(count_named("wreck_roja(Clone)"), 1);
}

TEST(Destruction, WhenTheMatchEndsMeanwhileTheTankStaysOutOfPlay) {
  testing::TestContext ctx;
  Battle b;
  ctx.build([&] { b.make(true, false); });
  ctx.step();
  start_tank(*b.tank);
  ctx.run_for(0.5);
  b.tank->dano(100);
  ctx.run_for(2.0);
  // Set while the tank is waiting. The total of 6 s goes past the 5.01 s at which it would have
  // returned, so the routine has to look at fin after its wait and not just before.
  b.tank->fin = true;  // the match ended
  ctx.run_for(4.0);
  EXPECT_TRUE(b.tank->muerto);
  EXPECT_GT(b.tank->transform().position().y, 1000.0f);
  EXPECT_FALSE(b.tank->tanque->active_self());
}

TEST(Destruction, ATankThatFallsOffTheLevelIsDestroyedOnceAndItsFlagSentHome) {
  testing::TestContext ctx;
  Battle b;
  Ref<MoveTank> mate;
  ctx.build([&] {
    b.make(true, false, glm::vec3(100.0f, 0.6f, 0.0f));  // off the ground
    // A second tank that keeps running on the ground. The fallen carrier is out of play, so
    // another tank's physics step has to bring the flag home.
    mate = &make_tank(
        b.tpl, {.name = "MateTank", .azul = false, .robot = true, .at = {-10.0f, 0.6f, 0.0f}},
        b.field.refs());
  });
  ctx.step();
  start_tank(*b.tank);
  start_tank(*mate);
  ctx.step(2);
  b.tank->on_trigger_enter(*b.field.bandera_azul->get_component<Collider>());
  ASSERT_TRUE(b.tank->tengo_bandera);
  int frames = 0;
  // At most 600 frames, about 10 s, so a tank that is never destroyed fails the assertion below
  // instead of looping for good.
  while (!b.tank->muerto && frames < 600) {
    ctx.step();
    ++frames;
  }
  ASSERT_TRUE(b.tank->muerto);
  EXPECT_EQ(b.p->muertes, 1);
  // Leaves time for the height check to run again on the destroyed tank, and for the mate to find
  // the flag.
  ctx.run_for(1.0);
  EXPECT_EQ(b.p->muertes, 1) << "only the first destruction counts";
  EXPECT_EQ(count_named("moneda(Clone)"), 1);
  // Dropped where the tank was, below the level: the next running tank's
  // physics step sends it home, without a sound.
  EXPECT_TRUE(state(b.field.bandera_azul).en_base);
  EXPECT_FALSE(state(b.field.bandera_azul).cogida);
  EXPECT_NEAR(glm::distance(b.field.bandera_azul->transform().position(),
                            b.field.base_azul->transform().position()),
              0.0f, 1e-3f);
  const std::vector<int> slots = flat_slots();
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 16), 0);
}

TEST(Destruction, ATemplateWithMoreHealthComesBackWith100) {
  testing::TestContext ctx;
  Battle b;
  ctx.build([&] {
    b.make(true, false);
    // Set before the first step, to show that starting up keeps a health above 100. The hits then
    // go 150, 50, 0, and the return gives 100, not the 150 it began with.
    b.tank->salud = 150;
  });
  ctx.step();
  EXPECT_EQ(b.tank->salud, 150);
  start_tank(*b.tank);
  ctx.run_for(0.3);
  b.tank->dano(100);
  EXPECT_EQ(b.tank->salud, 50);
  b.tank->dano(100);
  ctx.run_for(5.2);
  EXPECT_FALSE(b.tank->muerto);
  EXPECT_EQ(b.tank->salud, 100);
}

TEST(Destruction, FuckHidesThePlayersFirstChild) {
  testing::TestContext ctx;
  Battle b;
  ctx.build([&] { b.make(false, true); });
  ctx.step();
  // Hides child 0 by its position in the tank, so tanque has to stay the first child; another
  // object put before it would be hidden instead. The muzzle's own switch is left on.
  b.tank->fuck();
  EXPECT_FALSE(b.tank->transform().child(0)->active_self());
  EXPECT_EQ(b.tank->transform().child(0), b.tank->tanque.get());
  EXPECT_TRUE(b.tank->disparo->active_self());
}

}  // namespace
}  // namespace tq
