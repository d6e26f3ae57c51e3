// A tank's start-up and driving: the player's throttle curve and its limits,
// engine pitch, keyboard over stick, the fire button, a robot's drive values,
// the display tank and the start routine.
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/time.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

// Step handed straight to drive_player and drive_robot. At the player's 5 per second it changes
// the speed by about 0.083 a call, which is the slack that the limit and coasting checks allow.
constexpr float kFrame = 1.0f / 60.0f;

// A tank object as the templates make it: body, collider, engine sound, the
// MoveTank; gravity off so the unit tests need no ground.
MoveTank& make_tank(const std::string& name, const glm::vec3& at = glm::vec3(0.0f)) {
  // Objects are made inside the ctx.build callback, so callers run this there and keep the
  // returned reference in a Ref for use afterwards.
  GameObject& o = create_object(name);
  o.transform().set_position(at);
  o.add_component<Rigidbody>().set_use_gravity(false);
  // The height of 1.2 matters to the start-up test, which expects distToGround to be 0.6, half of
  // it.
  Collider::add_box(o, glm::vec3(2.0f, 1.2f, 3.0f));
  o.add_component<AudioSource>();
  return o.add_component<MoveTank>();
}

// Counts objects by exact name, so "misil(Clone)" finds the fired shots and not the "misil"
// template they are made from.
int count_named(const std::string& name) {
  return static_cast<int>(find_all(name).size());
}

// --- the player's throttle ------------------------------------------------

struct ThrottleCase {
  // Doubles as the suffix of the generated test name, so two cases must still differ after every
  // character that is not a letter or digit has become an underscore.
  const char* name;
  float stick;      // jvertical
  float from;       // starting speed
  float seconds;    // frames of 1/60 s
  // Both ends are inclusive. Cases that land on a plain value leave 0.001 either side for float
  // error summed over the frames; cases at a limit allow one step beyond it.
  float low, high;  // the speed ends in [low, high]
};

class PlayerThrottle : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(PlayerThrottle, FollowsTheCurveAndPassesALimitByAtMostOneStep) {
  const ThrottleCase& c = GetParam();
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  tank->enelpiso = false;  // the curve alone: no body to drive
  tank->jvertical = c.stick;
  tank->currentVelocity = c.from;
  // Rounded rather than truncated: the division can land just below a whole number, and a cast
  // alone would then lose a frame. 10 s gives 600 calls.
  const int frames = static_cast<int>(std::lround(c.seconds / kFrame));
  // Calls the method directly instead of stepping the context, so the speed is changed by the
  // throttle curve and nothing else.
  for (int i = 0; i < frames; ++i) tank->drive_player(kFrame);
  EXPECT_GE(tank->currentVelocity, c.low) << c.name;
  EXPECT_LE(tank->currentVelocity, c.high) << c.name;
}

// acceleration 5, maxSpeed 25: +5/s forward, -10/s backwards, coasting -5/s.
INSTANTIATE_TEST_SUITE_P(
    Curve, PlayerThrottle,
    ::testing::Values(ThrottleCase{"full forward 1 s", 1.0f, 0.0f, 1.0f, 4.999f, 5.001f},
                      ThrottleCase{"half forward 1 s", 0.5f, 0.0f, 1.0f, 2.499f, 2.501f},
                      ThrottleCase{"full forward 10 s passes 25 once", 1.0f, 0.0f, 10.0f, 25.0f,
                                   25.0f + 5.0f * kFrame + 1e-4f},
                      ThrottleCase{"full back 0.5 s", -1.0f, 0.0f, 0.5f, -5.001f, -4.999f},
                      ThrottleCase{"full back 5 s passes -12.5 once", -1.0f, 0.0f, 5.0f,
                                   -12.5f - 10.0f * kFrame - 1e-4f, -12.5f},
                      ThrottleCase{"back from 20 brakes at 10/s", -1.0f, 20.0f, 1.0f, 9.999f,
                                   10.001f},
                      ThrottleCase{"coast 1 s from 10", 0.0f, 10.0f, 1.0f, 4.999f, 5.001f},
                      ThrottleCase{"coast from -10 rises", 0.0f, -10.0f, 1.0f, -5.001f, -4.999f},
                      ThrottleCase{"coast 10 s swings around 0 by one step", 0.0f, 10.0f, 10.0f,
                                   -5.0f * kFrame - 1e-4f, 5.0f * kFrame + 1e-4f}),
    [](const ::testing::TestParamInfo<ThrottleCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here: "full back 0.5 s" becomes
      // "full_back_0_5_s".
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      // The cast to unsigned char above is needed because isalnum is undefined for negative char
      // values.
      return n;
    });

TEST(PlayerDriving, StopsGrowingOnceItHasPassedTopSpeed) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  tank->enelpiso = false;
  tank->jvertical = 1.0f;
  // 600 frames would reach 50 without a limit. The limit of 25 is met after about 300, so the
  // second half already runs against it.
  for (int i = 0; i < 600; ++i) tank->drive_player(kFrame);
  const float top = tank->currentVelocity;
  // Strictly above 25: the limit is tested before a step is added, so the last step carries the
  // speed past it. After that full throttle adds nothing, which is why the value must stay the
  // same over 60 more calls.
  EXPECT_GT(top, 25.0f);
  for (int i = 0; i < 60; ++i) tank->drive_player(kFrame);
  EXPECT_FLOAT_EQ(tank->currentVelocity, top);
}

TEST(PlayerDriving, OnTheGroundDrivesAlongItsForwardAxisKeepingTheVerticalSpeed) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  // Facing +x (yaw 90).
  tank->transform().set_euler_angles(glm::vec3(0.0f, 90.0f, 0.0f));
  auto* rb = tank->game_object().get_component<Rigidbody>();
  // A falling speed that driving must leave alone; if the whole velocity were replaced by the
  // forward vector, y would come out as 0.
  rb->set_velocity(glm::vec3(0.0f, -3.0f, 0.0f));
  tank->enelpiso = true;
  tank->currentVelocity = 10.0f;
  tank->jvertical = 0.0f;
  tank->jhorizontal = 1.0f;
  tank->drive_player(kFrame);
  // The throttle is updated before the body is driven, so the body gets 9.917 and not the 10 set
  // above.
  const float v = 10.0f - 5.0f * kFrame;  // coasting
  EXPECT_NEAR(rb->velocity().x, v, 1e-4f);
  EXPECT_NEAR(rb->velocity().y, -3.0f, 1e-5f);
  EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-4f);
  EXPECT_NEAR(tank->moveDirection.x, v, 1e-4f);
  // Turning rate: rotationSpeed × physics step × stick, about world y.
  EXPECT_NEAR(rb->angular_velocity().y, 30.0f * Time::fixed_delta_time() * 1.0f, 1e-5f);
}

TEST(PlayerDriving, OffTheGroundKeepsItsVelocityButTheThrottleStillChanges) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  auto* rb = tank->game_object().get_component<Rigidbody>();
  // Three different non-zero components, so a change to any one of them shows. The comparison
  // below is exact because the body must not be written at all.
  rb->set_velocity(glm::vec3(1.0f, 2.0f, 3.0f));
  rb->set_angular_velocity(glm::vec3(0.0f, 0.25f, 0.0f));
  tank->enelpiso = false;
  tank->jvertical = 1.0f;
  // Full steering too, so that the unchanged spin of 0.25 shows that turning also needs the
  // ground.
  tank->jhorizontal = 1.0f;
  tank->drive_player(kFrame);
  EXPECT_EQ(rb->velocity(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(rb->angular_velocity(), glm::vec3(0.0f, 0.25f, 0.0f));
  EXPECT_NEAR(tank->currentVelocity, 5.0f * kFrame, 1e-6f);
}

// --- engine pitch, input, the fire button -----------------------------------

// A running tank without the physics-step work (it needs no ground here).
void run_without_physics_step(MoveTank& t) {
  // Call this after the first ctx.step: start-up sets fin to true, which would freeze the tank
  // again. With escaneo off the ground check does not run either, so enelpiso keeps the value it
  // has.
  t.fin = false;
  t.escaneo = false;
}

TEST(PlayerDriving, EnginePitchFollowsTheSpeed) {
  // Pitch is 0.8 plus half of |speed| / 25. For 12.5 that is 0.8 + 0.5 × 0.5 = 1.05, and reversing
  // at the same speed sounds the same.
  const struct {
    float speed, pitch;
  } cases[] = {{0.0f, 0.8f}, {25.0f, 1.3f}, {-12.5f, 1.05f}, {12.5f, 1.05f}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Ref<MoveTank> tank;
    ctx.build([&] { tank = &make_tank("PlayerTank"); });
    ctx.step();  // start-up
    run_without_physics_step(*tank);
    tank->currentVelocity = c.speed;
    ctx.step();
    // One frame of coasting would shift the pitch by about 0.0017, far more than this tolerance,
    // so the pitch has to come from the speed as set above, before the frame slows it.
    EXPECT_NEAR(tank->game_object().get_component<AudioSource>()->pitch, c.pitch, 1e-5f)
        << "speed " << c.speed;
  }
}

TEST(PlayerDriving, NoDrivingWhilePausedDestroyedOrFrozen) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  ctx.step();
  // Full throttle is held through all the stages, so a speed of 0 means the tank was held back and
  // not that nothing was asked of it.
  tank->jvertical = 1.0f;
  ctx.step(10);  // frozen after start-up
  EXPECT_EQ(tank->currentVelocity, 0.0f);
  // Lifts the start-up freeze, leaving muerto as the only thing that stops the tank in the next
  // stage.
  run_without_physics_step(*tank);
  tank->muerto = true;
  ctx.step(10);
  EXPECT_EQ(tank->currentVelocity, 0.0f);
  tank->muerto = false;
  Time::set_time_scale(0.0f);
  ctx.step(10);
  EXPECT_EQ(tank->currentVelocity, 0.0f);
  // With the last block gone a single frame must move the speed, which shows that the earlier
  // zeros came from the blocks and not from a tank that could not drive.
  Time::set_time_scale(1.0f);
  ctx.step(1);
  EXPECT_GT(tank->currentVelocity, 0.0f);
}

TEST(PlayerDriving, KeyboardAxesOverrideTheStickOnlyWhileNonZero) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  ctx.step();
  run_without_physics_step(*tank);
  // The stick values are set once and must survive several frames in which the key axes read 0.
  tank->joyx(0.3f);
  tank->joyy(0.6f);
  ctx.step(3);
  EXPECT_FLOAT_EQ(tank->jhorizontal, 0.3f);
  EXPECT_FLOAT_EQ(tank->jvertical, 0.6f);
  // One key axis moving writes both values, the other one as 0.
  InputFeed::hold_axis("Vertical", 1.0f);
  ctx.step(3);
  EXPECT_GT(tank->jvertical, 0.0f);
  EXPECT_EQ(tank->jhorizontal, 0.0f);
  InputFeed::hold_axis("Vertical", NAN);
  InputFeed::release_all();
  // Gives the key axis time to fall to 0. While it is still non-zero it would write 0 over the
  // value that joyx sets next.
  ctx.step(120);
  tank->joyx(-0.4f);
  ctx.step(3);
  EXPECT_FLOAT_EQ(tank->jhorizontal, -0.4f);
}

// Letting go of the keys lets go of the tank: the smoothed key reading falls to 0
// and the tank's own values follow it, while what the stick gave stays.
TEST(PlayerDriving, ReleasedKeysLetGoOfTheTank) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  ctx.step();
  run_without_physics_step(*tank);  // stays "on the ground": no ground ray

  // A tap on Left turns the tank a few degrees, and then no more.
  const float yaw0 = tank->transform().euler_angles().y;
  InputFeed::key(Key::kLeft, true);
  ctx.step(6);
  InputFeed::key(Key::kLeft, false);
  ctx.step(180);
  EXPECT_EQ(tank->jhorizontal, 0.0f);
  const float yaw1 = tank->transform().euler_angles().y;
  // remainder brings the difference into -180 to 180, so a turn across 0 counts as small: from 1
  // to 359 gives -2, not 358.
  const float turned = std::fabs(std::remainder(yaw1 - yaw0, 360.0f));
  EXPECT_GT(turned, 0.5f);
  EXPECT_LT(turned, 15.0f);
  // Another second with no key down; a leftover jhorizontal would go on turning the tank and show
  // here.
  ctx.step(60);
  EXPECT_NEAR(std::remainder(tank->transform().euler_angles().y - yaw1, 360.0f), 0.0f, 0.01f);

  // Up held for a second, then released: the tank coasts to rest at 5 per second.
  InputFeed::key(Key::kUp, true);
  ctx.step(60);
  InputFeed::key(Key::kUp, false);
  // A full second at 5 per second would give 5; the lower bound leaves room for the key axis to
  // build up gradually.
  EXPECT_GT(tank->currentVelocity, 3.0f);
  // Two seconds cover both the fall of the key axis and the coasting, which needs about one second
  // from a speed near 5. The speed then swings around 0, hence the one-step bound instead of an
  // exact 0.
  ctx.step(120);
  EXPECT_EQ(tank->jvertical, 0.0f);
  EXPECT_LE(std::fabs(tank->currentVelocity), 5.0f * kFrame + 1e-4f);

  // The stick's values are not the keys' to take back.
  tank->joyx(0.3f);
  tank->joyy(0.6f);
  ctx.step(30);
  EXPECT_FLOAT_EQ(tank->jhorizontal, 0.3f);
  EXPECT_FLOAT_EQ(tank->jvertical, 0.6f);
}

TEST(PlayerDriving, JumpButtonFiresFromEachMuzzle) {
  // One muzzle must give one shot and two muzzles two, each in a fresh context so that shots from
  // the first round are not counted in the second.
  for (bool twin : {false, true}) {
    testing::TestContext ctx;
    Ref<MoveTank> tank;
    ctx.build([&] {
      GameObject& missile = create_template("misil");
      MoveTank& t = make_tank("PlayerTank");
      GameObject& muzzle = create_object("disparo", &t.game_object());
      muzzle.transform().set_local_position(glm::vec3(0.0f, 1.0f, 2.0f));
      if (twin) {
        // The second muzzle is a child of the first, so its offset adds to the parent's: it sits
        // at x 0.5 and keeps z 2. The position check below therefore holds whichever shot find_all
        // returns first.
        GameObject& second = create_object("disparo2", &muzzle);
        second.transform().set_local_position(glm::vec3(0.5f, 0.0f, 0.0f));
      }
      t.misil = &missile;
      t.disparo = &muzzle;
      tank = &t;
    });
    ctx.step();
    run_without_physics_step(*tank);
    InputFeed::button_tap("Jump");
    ctx.step();
    EXPECT_EQ(count_named("misil(Clone)"), twin ? 2 : 1) << "twin " << twin;
    std::vector<GameObject*> shots = find_all("misil(Clone)");
    // ASSERT ends the test here, since indexing an empty list on the next line would be undefined.
    ASSERT_FALSE(shots.empty());
    EXPECT_NEAR(shots[0]->transform().position().z, 2.0f, 1e-4f);
    EXPECT_EQ(tank->currentVelocity, 0.0f) << "the button does not jump or drive";
  }
}

TEST(Firing, EveryCallFiresAndClearsTheRobotsShotFlagHalfASecondLater) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] {
    GameObject& missile = create_template("misil");
    MoveTank& t = make_tank("RobotTank");
    t.misil = &missile;
    t.disparo = &create_object("disparo", &t.game_object());
    tank = &t;
  });
  ctx.step();
  // Set by hand to stand for a robot that has just fired; fuego only has to clear it.
  tank->pausa_fuego = true;
  tank->start_routine(tank->fuego());
  tank->start_routine(tank->fuego());  // fuego itself does not look at the flag
  // Counted without a step in between: start_routine runs fuego up to its first wait, and the shot
  // is made before that wait.
  EXPECT_EQ(count_named("misil(Clone)"), 2);
  // 0.45 s and then 0.55 s in total bracket the half second, leaving 0.05 s either side for frame
  // rounding.
  ctx.run_for(0.45);
  EXPECT_TRUE(tank->pausa_fuego);
  ctx.run_for(0.1);
  EXPECT_FALSE(tank->pausa_fuego);
}

// --- robots -------------------------------------------------------------------

TEST(RobotDriving, DriveValuesAreProductsWithThePhysicsStep) {
  // A NAN steer must leave the turning rate as it was, while the torque still drives the tank
  // forward.
  const struct {
    float steer, torque;
    bool applied;
  } cases[] = {{1.0f, 65.0f, true}, {-2.0f, -30.0f, true}, {NAN, 65.0f, false}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Ref<MoveTank> tank;
    ctx.build([&] { tank = &make_tank("RobotTank"); });
    tank->Es_Robot = true;
    // The clock stays far below this time. A steering tick could otherwise replace the inputSteer
    // and inputTorque set below.
    tank->nextActionTime = 1e9f;  // no steering tick here
    tank->enelpiso = true;
    tank->inputSteer = c.steer;
    tank->inputTorque = c.torque;
    auto* rb = tank->game_object().get_component<Rigidbody>();
    // Non-zero on the other axes as well, because steering replaces only the y part; x must still
    // be 0.1 afterwards.
    rb->set_angular_velocity(glm::vec3(0.1f, 0.7f, 0.2f));
    tank->drive_robot(kFrame);
    // The expected values use the physics step, not the kFrame passed in. With a step of 0.02 s,
    // torque 65 gives 65 × 0.02 × 5 = 6.5 and steer 1 gives 30 × 0.02 = 0.6.
    const float step = Time::fixed_delta_time();
    EXPECT_NEAR(tank->currentVelocity, c.torque * step * 5.0f, 1e-5f);
    EXPECT_NEAR(rb->velocity().z, c.torque * step * 5.0f, 1e-4f);
    const float w = c.applied ? c.steer * 30.0f * step : 0.7f;
    EXPECT_NEAR(rb->angular_velocity().y, w, 1e-5f) << "steer " << c.steer;
    EXPECT_NEAR(rb->angular_velocity().x, 0.1f, 1e-6f);
  }
}

TEST(RobotDriving, SteeringTickRunsEveryPeriodAndCatchesUpWithTheClock) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("RobotTank"); });
  tank->Es_Robot = true;
  tank->enelpiso = false;
  ctx.run_for(2.0);  // the clock is at 2 s; the tick time still at 1
  tank->drive_robot(kFrame);
  // The tick time moves on by one period of 0.01 from its own old value, not from the clock, and
  // by one period per call. A tank that is 1 s behind thus needs about 100 calls to catch up.
  EXPECT_FLOAT_EQ(tank->nextActionTime, 1.0f + 0.01f);
  tank->drive_robot(kFrame);
  EXPECT_FLOAT_EQ(tank->nextActionTime, 1.0f + 0.02f);
}

// --- start-up -------------------------------------------------------------------

TEST(TankStartUp, RecordsTheStartFreezesAndColoursByTeam) {
  // body and trim are indexes into mate. The last case shows that a tank with neither team flag
  // gets the same materials as a red one.
  const struct {
    bool azul, rojo;
    int body, trim;
  } cases[] = {{true, false, 0, 2}, {false, true, 1, 3}, {false, false, 1, 3}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Ref<MoveTank> tank;
    std::vector<MaterialPtr> mats;
    ctx.build([&] {
      MoveTank& t = make_tank("PlayerTank", glm::vec3(4.0f, 1.0f, -2.0f));
      t.transform().set_euler_angles(glm::vec3(0.0f, 30.0f, 0.0f));
      // Start-up replaces only the height of the centre of mass with -0.5; x and z are odd values
      // here so that the check below can see them kept.
      t.game_object().get_component<Rigidbody>()->set_center_of_mass(glm::vec3(0.3f, 0.2f, 0.1f));
      for (int i = 0; i < 4; ++i) {
        // Four separate objects, because the check below compares pointers: the parts must hold
        // these very materials, not equal copies.
        mats.push_back(std::make_shared<Material>());
        mats.back()->name = "mate" + std::to_string(i);
      }
      t.mate = mats;
      for (int i = 0; i < 9; ++i) {
        GameObject& part = create_object("parte" + std::to_string(i), &t.game_object());
        part.add_component<MeshRenderer>();
        t.partes.emplace_back(&part);
      }
      t.Soy_azul = c.azul;
      t.Soy_rojo = c.rojo;
      tank = &t;
    });
    ctx.step();
    for (int i = 0; i < 9; ++i) {
      // Parts 0 to 7 take the body material and part 8 the trim.
      EXPECT_EQ(tank->partes[i]->get_component<MeshRenderer>()->shared_material(),
                mats[i < 8 ? c.body : c.trim])
          << "part " << i << " azul " << c.azul;
    }
    EXPECT_TRUE(tank->fin);
    EXPECT_EQ(tank->salida_pos, glm::vec3(4.0f, 1.0f, -2.0f));
    EXPECT_NEAR(tank->salida_euler.y, 30.0f, 1e-3f);
    EXPECT_NEAR(tank->distToGround, 0.6f, 1e-5f);
    EXPECT_EQ(tank->game_object().get_component<Rigidbody>()->center_of_mass(),
              glm::vec3(0.3f, -0.5f, 0.1f));
  }
}

TEST(TankStartUp, DisplayTankStandsAtItsStartWithTracksRunningOppositeWays) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] {
    MoveTank& t = make_tank("GarageTank", glm::vec3(1.0f, 0.0f, 1.0f));
    t.bol_activa = true;
    GameObject& smoke = create_object("humo", &t.game_object());
    t.humo = &smoke;
    // Both tracks start with the same material on purpose; otherwise the check at the end that
    // they differ would prove nothing.
    auto shared_track = std::make_shared<Material>();
    for (auto* side : {&t.leftTrack, &t.rightTrack}) {
      GameObject& track = create_object("track", &t.game_object());
      track.add_component<MeshRenderer>().materials.push_back(shared_track);
      *side = &track;
    }
    tank = &t;
  });
  ctx.step();
  EXPECT_TRUE(tank->bol_selec);
  EXPECT_FALSE(tank->humo->active_self());
  // Moved away so that the next frame has to put the tank back at the position recorded at
  // start-up.
  tank->transform().set_position(glm::vec3(9.0f, 9.0f, 9.0f));
  tank->jvertical = 1.0f;
  ctx.step();
  EXPECT_EQ(tank->transform().position(), glm::vec3(1.0f, 0.0f, 1.0f));
  // Sampled after a frame of scrolling, so the right track's jump from 0 up to skip is already
  // past and the next frame can be compared with a plain less-than.
  const float r1 = tank->uvOffsetR.x, l1 = tank->uvOffsetL.x;
  ctx.step();
  // Right wraps downwards from 0 to skip and keeps falling; left rises.
  EXPECT_LT(tank->uvOffsetR.x, r1);
  EXPECT_GT(tank->uvOffsetL.x, l1);
  EXPECT_EQ(tank->currentVelocity, 0.0f) << "a display tank never drives";
  // Each track scrolls its own material, even when the template shared one.
  MaterialPtr right = tank->rightTrack->get_component<MeshRenderer>()->materials[0];
  MaterialPtr left = tank->leftTrack->get_component<MeshRenderer>()->materials[0];
  EXPECT_NE(right, left);
  EXPECT_EQ(right->texture_offset("_MainTex"), tank->uvOffsetR);
  EXPECT_EQ(left->texture_offset("_MainTex"), tank->uvOffsetL);
}

TEST(TankStartUp, TrackOffsetsWrapInsideSkip) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  ctx.step();
  run_without_physics_step(*tank);
  // With track_x off the tracks scroll along y, so the x offset must still be 0 at the end.
  tank->track_x = false;
  tank->enelpiso = true;
  tank->currentVelocity = 20.0f;  // 20 × dt × 0.05 ≈ 0.0167 a frame
  // Throttle held so that the speed does not coast down. Thirty frames then add up to a little
  // over 0.5, which must exceed skip for a wrap to happen.
  tank->jvertical = 1.0f;
  float last = 0.0f;
  bool wrapped = false;
  for (int i = 0; i < 30; ++i) {
    ctx.step();
    EXPECT_GE(tank->uvOffsetL.y, 0.0f);
    EXPECT_LE(tank->uvOffsetL.y, tank->skip);
    // Driving forward only raises this offset, so a drop from one frame to the next can only be a
    // wrap.
    if (tank->uvOffsetL.y < last) wrapped = true;
    last = tank->uvOffsetL.y;
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(tank->uvOffsetL.x, 0.0f);
}

TEST(TankStart, EmpiezaSetsTheTeamAndStartsThePhysicsStepAFrameLater) {
  const struct {
    bool azul;
    const char *tag, *enemigo, *chases;
  } cases[] = {{true, "azul", "rojo", "bandera_roja(Clone)"},
               {false, "rojo", "azul", "bandera_azul(Clone)"}};
  for (const auto& c : cases) {
    testing::TestContext ctx;
    Ref<MoveTank> tank;
    ctx.build([&] {
      MoveTank& t = make_tank("PlayerTank");
      t.Soy_azul = c.azul;
      t.Soy_rojo = !c.azul;
      // The flags carry the "(Clone)" names because the chased flag is checked by name: each team
      // goes for the other's.
      t.bandera_azul = &create_object("bandera_azul(Clone)");
      t.bandera_roja = &create_object("bandera_roja(Clone)");
      GameObject& mount = create_object("pos_bandera", &t.game_object());
      t.pos_bandera = &mount;
      tank = &t;
    });
    // Start-up must come first, as it sets fin; empieza then has something to clear.
    ctx.step();
    // Any entry will do: it makes the later check that carrera is empty mean that empieza cleared
    // it.
    tank->carrera.emplace_back(tank->bandera_azul);
    tank->start_routine(tank->empieza());
    // These checks run before another frame, so they cover what empieza does before its first
    // wait. Only escaneo is left for the frame after.
    EXPECT_FALSE(tank->fin);
    EXPECT_FALSE(tank->escaneo);
    EXPECT_FALSE(tank->pos_bandera->active_self());
    EXPECT_EQ(tank->game_object().tag, c.tag);
    EXPECT_EQ(tank->enemigo, c.enemigo);
    EXPECT_EQ(tank->que_persigo->name, c.chases);
    EXPECT_TRUE(tank->carrera.empty());
    ctx.step();
    EXPECT_TRUE(tank->escaneo);
  }
}

TEST(TankStart, JumpsOnlyOnTheGroundAndOncePerSecond) {
  testing::TestContext ctx;
  Ref<MoveTank> tank;
  ctx.build([&] { tank = &make_tank("PlayerTank"); });
  ctx.step();
  tank->enelpiso = false;
  tank->start_routine(tank->salta());
  // Off the ground the call does nothing, and it must not use up the jump: the flag stays true for
  // the next try.
  EXPECT_TRUE(tank->puedo_saltar);
  tank->enelpiso = true;
  tank->start_routine(tank->salta());
  EXPECT_FALSE(tank->puedo_saltar);
  // 0.9 s and then 1.1 s in total bracket the one-second wait before the next jump.
  ctx.run_for(0.9);
  EXPECT_FALSE(tank->puedo_saltar);
  ctx.run_for(0.2);
  EXPECT_TRUE(tank->puedo_saltar);
}

}  // namespace
}  // namespace tq
