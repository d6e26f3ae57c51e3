// Flags, bases and coins: taking the enemy flag onto the mount, scoring at
// home, a capture refused while the own flag is away, returning a dropped
// flag, the ignore window, coins worth 100 that go when the tank leaves them,
// settling dropped coins and flags, and the coin's spin.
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

struct Ctf {
  Templates tpl;
  Field field;
  Ref<principal> p;
  Ref<MoveTank> blue, red;

  void make(bool blue_robot = false, bool red_robot = true) {
    p = &make_controller();
    ground();
    tpl.make();
    field.make();
    blue = &make_tank(
        tpl, {.name = "BlueTank", .azul = true, .robot = blue_robot, .at = {-10.0f, 0.6f, 0.0f}},
        field.refs());
    red = &make_tank(
        tpl, {.name = "RedTank", .azul = false, .robot = red_robot, .at = {10.0f, 0.6f, 0.0f}},
        field.refs());
  }
  // Both tanks started, as at the briefing's start button.
  void run(testing::TestContext& ctx) {
    ctx.step();
    start_tank(*blue);
    start_tank(*red);
    ctx.step(2);
  }
  static Collider& trigger(const Ref<GameObject>& o) { return *o->get_component<Collider>(); }
};

// --- taking and scoring, for either team ----------------------------------------

struct TeamCase {
  bool azul;
  int take_slot, capture_slot;
};

class FlagRun : public ::testing::TestWithParam<TeamCase> {};

TEST_P(FlagRun, TakesTheEnemyFlagAndScoresAtItsOwnFlag) {
  const TeamCase& c = GetParam();
  testing::TestContext ctx;
  Ctf m;
  // The player's tank is the one under test.
  ctx.build([&] { m.make(!c.azul, c.azul); });
  m.run(ctx);
  MoveTank& me = c.azul ? *m.blue : *m.red;
  const Ref<GameObject>& enemy_flag = c.azul ? m.field.bandera_roja : m.field.bandera_azul;
  const Ref<GameObject>& own_flag = c.azul ? m.field.bandera_azul : m.field.bandera_roja;
  const Ref<GameObject>& enemy_base = c.azul ? m.field.base_roja : m.field.base_azul;
  const Ref<GameObject>& own_base = c.azul ? m.field.base_azul : m.field.base_roja;
  const char* enemy_fx = c.azul ? "fx_roja(Clone)" : "fx_azul(Clone)";
  const char* own_fx = c.azul ? "fx_azul(Clone)" : "fx_roja(Clone)";
  m.p->direccion_flecha = c.azul ? -1 : 1;

  me.on_trigger_enter(Ctf::trigger(enemy_flag));
  EXPECT_EQ(flat_slots(), std::vector<int>{c.take_slot});
  EXPECT_TRUE(me.tengo_bandera);
  EXPECT_FALSE(state(enemy_flag).en_base);
  EXPECT_TRUE(state(enemy_flag).cogida);
  EXPECT_TRUE(me.pos_bandera->active_self());
  EXPECT_EQ(enemy_flag->transform().parent(), me.pos_bandera.get());
  EXPECT_EQ(enemy_flag->transform().local_position(), glm::vec3(0.0f));
  EXPECT_NEAR(std::fabs(enemy_flag->transform().local_rotation().w), 1.0f, 1e-6f);
  EXPECT_EQ(enemy_flag->transform().local_scale(), glm::vec3(0.7f));
  EXPECT_FALSE(me.pausa_trigger) << "taking a flag allows contacts again at once";
  EXPECT_EQ(me.que_persigo, own_flag) << "home";
  // The base effect at the flag's own base, gone 2 s later; the arrow home.
  ASSERT_EQ(count_named(enemy_fx), 1);
  EXPECT_EQ(find(enemy_fx)->transform().position(),
            enemy_base->transform().position() + glm::vec3(0.0f, 0.1f, 0.0f));
  EXPECT_EQ(m.p->direccion_flecha, c.azul ? 1 : -1);

  ctx.run_for(2.1);
  EXPECT_EQ(count_named(enemy_fx), 0);

  me.on_trigger_enter(Ctf::trigger(own_flag));
  EXPECT_EQ(flat_slots().back(), c.capture_slot);
  EXPECT_EQ(m.p->bazules, c.azul ? 1 : 0);
  EXPECT_EQ(m.p->brojas, c.azul ? 0 : 1);
  EXPECT_FALSE(me.tengo_bandera);
  EXPECT_FALSE(me.pos_bandera->active_self());
  EXPECT_EQ(me.que_persigo, enemy_flag);
  ASSERT_EQ(count_named(own_fx), 1);
  EXPECT_EQ(find(own_fx)->transform().position(),
            own_base->transform().position() + glm::vec3(0.0f, 0.1f, 0.0f));
  EXPECT_EQ(m.p->direccion_flecha, c.azul ? -1 : 1);
  // The enemy flag is back at its base at once, and counts as such 0.1 s later.
  EXPECT_EQ(enemy_flag->transform().parent(), nullptr);
  EXPECT_EQ(enemy_flag->transform().position(), enemy_base->transform().position());
  EXPECT_NEAR(enemy_flag->transform().local_scale().x, 0.66f, 1e-6f);
  EXPECT_FALSE(state(enemy_flag).en_base);
  ctx.run_for(0.12);
  EXPECT_TRUE(state(enemy_flag).en_base);
  EXPECT_FALSE(state(enemy_flag).cogida);
}

INSTANTIATE_TEST_SUITE_P(Teams, FlagRun,
                         ::testing::Values(TeamCase{true, 18, 17}, TeamCase{false, 14, 21}),
                         [](const ::testing::TestParamInfo<TeamCase>& i) {
                           return std::string(i.param.azul ? "Blue" : "Red");
                         });

// The capture that wins the match leaves the route arrow as the player last saw
// it, pointing home, behind the result panel: the match has ended, and the
// arrow does not turn round to an enemy base there is no more reason to reach.
TEST_P(FlagRun, TheWinningCaptureLeavesTheArrowPointingHome) {
  const TeamCase& c = GetParam();
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(!c.azul, c.azul); });
  m.p->Soy_azul = c.azul;
  m.p->capturas = 1;
  m.run(ctx);
  MoveTank& me = c.azul ? *m.blue : *m.red;
  m.p->direccion_flecha = c.azul ? -1 : 1;
  me.on_trigger_enter(Ctf::trigger(c.azul ? m.field.bandera_roja : m.field.bandera_azul));
  const int home = c.azul ? 1 : -1;
  ASSERT_EQ(m.p->direccion_flecha, home);
  ctx.run_for(1.1);
  me.on_trigger_enter(Ctf::trigger(c.azul ? m.field.bandera_azul : m.field.bandera_roja));
  ASSERT_TRUE(m.p->resultado) << "the capture won the match";
  EXPECT_EQ(m.p->direccion_flecha, home);
  ctx.run_for(1.0);
  EXPECT_EQ(m.p->direccion_flecha, home);
}

TEST(Flags, OwnFlagAtHomeDoesNothingForATankWithoutTheEnemyFlag) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(); });
  m.run(ctx);
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
  EXPECT_TRUE(flat_slots().empty());
  EXPECT_EQ(m.p->bazules, 0);
  EXPECT_TRUE(state(m.field.bandera_azul).en_base);
  EXPECT_TRUE(m.blue->pausa_trigger);
  // Only the 1 s ignore window.
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
  EXPECT_FALSE(m.blue->tengo_bandera);
  ctx.run_for(1.05);
  EXPECT_FALSE(m.blue->pausa_trigger);
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
  EXPECT_TRUE(m.blue->tengo_bandera);
}

TEST(Flags, NoCaptureWhileTheOwnFlagIsAwayThenReturnThenScore) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(); });
  m.run(ctx);
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
  m.red->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
  ASSERT_TRUE(m.blue->tengo_bandera);
  ASSERT_TRUE(m.red->tengo_bandera);
  // The blue flag rides on the red robot: its root is no flag.
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
  EXPECT_EQ(m.p->bazules, 0);
  EXPECT_TRUE(m.blue->tengo_bandera);
  EXPECT_FALSE(m.blue->pausa_trigger);

  // The red robot is destroyed: the blue flag drops (15) where it was.
  m.red->dano(100);
  EXPECT_EQ(flat_slots().back(), 15);
  EXPECT_FALSE(state(m.field.bandera_azul).cogida);
  EXPECT_FALSE(state(m.field.bandera_azul).en_base);
  EXPECT_EQ(m.field.bandera_azul->transform().parent(), nullptr);
  EXPECT_NEAR(m.field.bandera_azul->transform().local_scale().x, 0.66f, 1e-6f);
  EXPECT_NEAR(std::fabs(m.field.bandera_azul->transform().rotation().w), 1.0f, 1e-6f) << "upright";

  // Touching the dropped own flag returns it (16) and keeps the red one.
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
  EXPECT_EQ(flat_slots().back(), 16);
  EXPECT_EQ(m.p->bazules, 0);
  EXPECT_TRUE(m.blue->tengo_bandera);
  EXPECT_EQ(m.blue->que_persigo, m.field.bandera_azul) << "carrying: home";
  EXPECT_EQ(m.field.bandera_azul->transform().position(),
            m.field.base_azul->transform().position());
  ctx.run_for(0.12);
  EXPECT_TRUE(state(m.field.bandera_azul).en_base);
  EXPECT_FALSE(m.blue->pausa_trigger) << "the return clears it after its 0.1 s";
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
  EXPECT_EQ(flat_slots().back(), 17);
  EXPECT_EQ(m.p->bazules, 1);
}

TEST(Flags, ADroppedFlagIsTakenAgainByTheOtherTeamAndReturnedByItsOwn) {
  for (bool own_team_touches : {false, true}) {
    testing::TestContext ctx;
    Ctf m;
    Ref<MoveTank> red2;
    ctx.build([&] {
      m.make();
      red2 = &make_tank(
          m.tpl, {.name = "RedTank", .azul = false, .robot = true, .at = {20.0f, 0.6f, 0.0f}},
          m.field.refs());
    });
    m.run(ctx);
    start_tank(*red2);
    ctx.step(2);
    m.red->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
    m.red->dano(100);
    ASSERT_FALSE(state(m.field.bandera_azul).cogida);
    if (own_team_touches) {
      m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
      EXPECT_EQ(flat_slots().back(), 16);
      EXPECT_FALSE(m.blue->tengo_bandera);
      EXPECT_EQ(m.blue->que_persigo, m.field.bandera_roja) << "not carrying: the enemy flag";
    } else {
      red2->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
      EXPECT_EQ(flat_slots().back(), 14);
      EXPECT_TRUE(red2->tengo_bandera);
      EXPECT_EQ(m.field.bandera_azul->transform().parent(), red2->pos_bandera.get());
    }
  }
}

TEST(Flags, ADroppedFlagSettlesOnTheCarrierAtOnceAndOnTheGround3SecondsLater) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(); });
  m.run(ctx);
  ctx.run_for(0.5);  // the tanks rest on the ground
  m.red->on_trigger_enter(Ctf::trigger(m.field.bandera_azul));
  m.red->dano(100);
  // Raised by 2 above the mount (2.1 up), then down onto the red tank's hull
  // (its top at 1.2), which is still there when the drop starts.
  const float first = m.field.bandera_azul->transform().position().y;
  EXPECT_NEAR(first, 1.2f, 0.05f);
  ctx.run_for(3.1);
  EXPECT_NEAR(m.field.bandera_azul->transform().position().y, 0.0f, 0.05f);
}

TEST(Flags, AFlagThatFellOutOfTheLevelGoesHomeSilently) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(); });
  m.run(ctx);
  m.field.bandera_roja->transform().set_position(glm::vec3(0.0f, -3.0f, 200.0f));
  state(m.field.bandera_roja).en_base = false;
  ctx.step(3);
  EXPECT_EQ(m.field.bandera_roja->transform().position(),
            m.field.base_roja->transform().position());
  ctx.run_for(0.12);
  EXPECT_TRUE(state(m.field.bandera_roja).en_base);
  EXPECT_TRUE(flat_slots().empty());
  EXPECT_EQ(m.p->bazules + m.p->brojas, 0);
}

// The flag of a carrier that falls into a hole goes home with the fall, silently;
// the carrier's destruction then has no flag to drop and says nothing of one.
TEST(Flags, ACarrierThatFallsOutOfTheLevelAnnouncesNoDrop) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(); });
  m.run(ctx);
  m.red->fin = true;
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
  ASSERT_TRUE(m.blue->tengo_bandera);
  m.blue->transform().set_position(glm::vec3(0.0f, -3.0f, 200.0f));
  ctx.run_for(1.0);
  EXPECT_TRUE(m.blue->muerto);
  EXPECT_FALSE(m.blue->tengo_bandera);
  EXPECT_EQ(m.field.bandera_roja->transform().position(),
            m.field.base_roja->transform().position());
  EXPECT_TRUE(state(m.field.bandera_roja).en_base);
  EXPECT_FALSE(state(m.field.bandera_roja).cogida);
  const std::vector<int> slots = flat_slots();
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 19), 0)
      << "no \"red flag dropped\" for a flag standing at home";
}

TEST(Flags, ContactsAreIgnoredWhileDestroyedFrozenOrPaused) {
  const char* cases[] = {"muerto", "fin", "pausa_trigger"};
  for (const char* why : cases) {
    testing::TestContext ctx;
    Ctf m;
    ctx.build([&] { m.make(); });
    m.run(ctx);
    const std::string w = why;
    if (w == "muerto") m.blue->muerto = true;
    if (w == "fin") m.blue->fin = true;
    if (w == "pausa_trigger") m.blue->pausa_trigger = true;
    m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
    EXPECT_FALSE(m.blue->tengo_bandera) << why;
    EXPECT_TRUE(state(m.field.bandera_roja).en_base) << why;
    EXPECT_TRUE(flat_slots().empty()) << why;
  }
}

TEST(Flags, TheRobotsRepairSendsHomeAFlagThatWasTakenDuringAReturn) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(false, true); });
  m.run(ctx);
  // The red flag lies dropped; the red robot returns it, and the blue player
  // takes it at the base inside the return's 0.1 s.
  state(m.field.bandera_roja).en_base = false;
  m.red->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
  ASSERT_EQ(flat_slots().back(), 20);
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));
  ASSERT_EQ(flat_slots().back(), 18);
  ctx.run_for(0.12);
  ASSERT_TRUE(state(m.field.bandera_roja).en_base);
  ASSERT_EQ(m.field.bandera_roja->transform().root().name, "BlueTank");
  m.red->objective_check();
  EXPECT_EQ(m.field.bandera_roja->transform().parent(), nullptr);
  EXPECT_EQ(m.field.bandera_roja->transform().position(),
            m.field.base_roja->transform().position());
}

// A robot that took the flag inside a return's 0.1 s carries a flag marked at home:
// its own check sends the flag home, and the robot goes after it again.
TEST(Flags, ARobotWhoseFlagWasRepairedGoesAfterTheEnemyFlagAgain) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] { m.make(true, true); });
  m.run(ctx);
  state(m.field.bandera_roja).en_base = false;
  m.red->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));   // the red robot returns it
  m.blue->on_trigger_enter(Ctf::trigger(m.field.bandera_roja));  // the blue robot takes it
  ASSERT_EQ(m.blue->que_persigo, m.field.bandera_azul) << "home with it";
  ctx.run_for(0.12);
  ASSERT_TRUE(state(m.field.bandera_roja).en_base);
  ASSERT_EQ(m.field.bandera_roja->transform().root().name, "BlueTank");
  m.blue->objective_check();
  EXPECT_EQ(m.field.bandera_roja->transform().parent(), nullptr);
  EXPECT_FALSE(m.blue->tengo_bandera);
  EXPECT_EQ(m.blue->que_persigo, m.field.bandera_roja);
  EXPECT_FALSE(m.blue->pos_bandera->active_self()) << "the mount shows only while carrying";
}

// --- a capture driven through the physics -------------------------------------

TEST(Flags, ThePlayerDrivesToTheRedFlagAndBackHomeToScore) {
  testing::TestContext ctx;
  Ctf m;
  ctx.build([&] {
    m.make();
    m.red->game_object().transform().set_position(glm::vec3(40.0f, 0.6f, 0.0f));
    m.blue->transform().set_position(glm::vec3(0.0f, 0.6f, 25.0f));
  });
  m.run(ctx);
  m.red->fin = true;  // the red robot stays out of the way
  m.blue->joyy(1.0f);
  for (int i = 0; i < 600 && !m.blue->tengo_bandera; ++i) ctx.step();
  ASSERT_TRUE(m.blue->tengo_bandera) << "drove into the red flag's trigger";
  EXPECT_EQ(flat_slots().back(), 18);
  // Turned round, it drives home.
  m.blue->transform().set_euler_angles(glm::vec3(0.0f, 180.0f, 0.0f));
  for (int i = 0; i < 1200 && m.p->bazules == 0; ++i) ctx.step();
  EXPECT_EQ(m.p->bazules, 1);
  EXPECT_EQ(flat_slots().back(), 17);
  ctx.run_for(0.2);
  EXPECT_TRUE(state(m.field.bandera_roja).en_base);
}

// --- coins -------------------------------------------------------------------------

struct CoinRow {
  Ctf m;
  std::vector<Ref<GameObject>> coins;
  void make(int n) {
    m.make();
    for (int i = 0; i < n; ++i) {
      GameObject& c = instantiate(*m.tpl.moneda, glm::vec3(-10.0f, 1.0f, 5.0f + 2.0f * i),
                                  m.tpl.moneda->transform().rotation());
      coins.emplace_back(&c);
    }
  }
};

TEST(Coins, EachCoinAdds100BurstsAndGoesWhenTheTankLeavesIt) {
  for (bool robot : {false, true}) {
    testing::TestContext ctx;
    CoinRow r;
    ctx.build([&] { r.make(1); });
    r.m.run(ctx);
    r.m.blue->Es_Robot = robot;
    r.m.p->coins = 0;
    MoveTank& t = *r.m.blue;
    GameObject& coin = *r.coins[0];
    GameObject* burst = coin.get_component<rotate>()->exp.get();
    t.on_trigger_enter(*coin.get_component<Collider>());
    EXPECT_EQ(t.coins, 100);
    EXPECT_EQ(r.m.p->coins, robot ? 0 : 100) << "only the player's coins reach the display";
    EXPECT_TRUE(t.pausa_trigger);
    EXPECT_FALSE(coin.get_component<MeshRenderer>()->enabled());
    EXPECT_TRUE(burst->active_self());
    EXPECT_EQ(burst->transform().parent(), nullptr) << "the burst stays where it is";
    ASSERT_TRUE(r.coins[0]);
    t.on_trigger_exit(*coin.get_component<Collider>());
    EXPECT_FALSE(t.pausa_trigger);
    ctx.step();
    EXPECT_FALSE(r.coins[0]) << "removed when the tank left it";
  }
}

TEST(Coins, ASecondCoinTouchedInTheSameMovementIsLostButStillRemoved) {
  testing::TestContext ctx;
  CoinRow r;
  ctx.build([&] { r.make(2); });
  r.m.run(ctx);
  MoveTank& t = *r.m.blue;
  t.on_trigger_enter(*r.coins[0]->get_component<Collider>());
  t.on_trigger_enter(*r.coins[1]->get_component<Collider>());
  EXPECT_EQ(t.coins, 100);
  EXPECT_TRUE(r.coins[1]->get_component<MeshRenderer>()->enabled());
  t.on_trigger_exit(*r.coins[1]->get_component<Collider>());
  t.on_trigger_exit(*r.coins[0]->get_component<Collider>());
  ctx.step();
  EXPECT_FALSE(r.coins[0]);
  EXPECT_FALSE(r.coins[1]);
  EXPECT_EQ(t.coins, 100);
}

TEST(Coins, ATankDrivingThroughARowCollectsThemThroughThePhysics) {
  testing::TestContext ctx;
  CoinRow r;
  ctx.build([&] {
    r.make(0);
    for (int i = 0; i < 3; ++i) {
      GameObject& c = instantiate(*r.m.tpl.moneda, glm::vec3(-10.0f, 1.0f, 8.0f + 8.0f * i),
                                  r.m.tpl.moneda->transform().rotation());
      r.coins.emplace_back(&c);
    }
  });
  r.m.run(ctx);
  r.m.red->fin = true;
  r.m.blue->joyy(1.0f);
  ctx.run_for(4.0);
  EXPECT_EQ(r.m.blue->coins, 300);
  EXPECT_EQ(r.m.p->coins, 300);
  for (const auto& c : r.coins) EXPECT_FALSE(c);
}

TEST(Coins, ADroppedCoinSettles1AboveTheGroundAndAGoneCoinIsSkipped) {
  for (bool removed : {false, true}) {
    testing::TestContext ctx;
    CoinRow r;
    ctx.build([&] { r.make(1); });
    r.m.run(ctx);
    r.coins[0]->transform().set_position(glm::vec3(-30.0f, 7.0f, 0.0f));
    r.m.red->start_routine(r.m.red->repo_coin(r.coins[0]));
    ctx.run_for(0.2);
    if (removed) destroy(*r.coins[0]);
    EXPECT_NEAR(r.coins[0] ? r.coins[0]->transform().position().y : 7.0f, 7.0f, 1e-4f);
    ctx.run_for(0.2);
    if (!removed) {
      EXPECT_NEAR(r.coins[0]->transform().position().y, 1.0f, 1e-3f);
    }
    ctx.run_for(5.5);  // the second settle finds a removed coin gone: no crash
    EXPECT_EQ(static_cast<bool>(r.coins[0]), !removed);
  }
}

TEST(Coins, SpinsAtItsSpeedOnlyWhileRotaIsSetAndAquiShowsItAgain) {
  testing::TestContext ctx;
  Templates tpl;
  Ref<rotate> coin;
  ctx.build([&] {
    tpl.make();
    GameObject& c = instantiate(*tpl.moneda, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    coin = c.get_component<rotate>();
    coin->speed = 90.0f;
  });
  ctx.step();
  ctx.run_for(0.5);
  EXPECT_NEAR(coin->transform().euler_angles().y, 0.0f, 1e-3f);
  coin->explo();
  coin->aqui();
  EXPECT_TRUE(coin->rota);
  EXPECT_TRUE(coin->game_object().get_component<MeshRenderer>()->enabled());
  ctx.run_for(0.5);
  EXPECT_NEAR(coin->transform().euler_angles().y, 45.0f, 1.6f);
}

}  // namespace
}  // namespace tq
