// The end of a match with a missile still in flight: the shot was fired just
// before the result, and it lands while the result panel is up. The tank it
// hits still takes it, but the match's figures stay those of the moment it
// ended: lives, kills, captures, the health shown, the coins paid.
#include <string>

#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "engine/ui.h"
#include "match/ui_util.h"
#include "tank_fixture.h"
#include "test_context.h"

namespace tq {
namespace {

using namespace tank_test;

// The blue player at z 0 facing +z, a red robot at z 20 facing it, the
// controller with its display labels, three lives and one capture to decide
// (no kills goal, so a capture alone wins).
struct Duel {
  Templates tpl;
  Ref<principal> p;
  Ref<MoveTank> player, robot;

  void make() {
    p = &make_controller();
    p->Soy_azul = true;
    p->capturas = 1;
    p->vidas = p->maxvidas = 3;
    for (auto [field, name] :
         std::initializer_list<std::pair<Ref<GameObject> principal::*, const char*>>{
             {&principal::UI_salud_text, "UI_salud_text"},
             {&principal::UI_vidas_text, "UI_vidas_text"},
             {&principal::UI_muertes_text, "UI_muertes_text"},
             {&principal::UI_bazules_text, "UI_bazules_text"},
             {&principal::UI_brojas_text, "UI_brojas_text"}}) {
      GameObject& label = create_object(name);
      label.add_component<Label>();
      p.get()->*field = &label;
    }
    ground();
    tpl.make();
    player = &make_tank(tpl, {.name = "BlueTank", .at = {0.0f, 0.6f, 0.0f}});
    robot = &make_tank(tpl, {.name = "RedTank",
                             .azul = false,
                             .robot = true,
                             .at = {0.0f, 0.6f, 20.0f},
                             .yaw = 180.0f});
    p->ftank = {player, robot};
    p->num_enemigos = 2;
  }
};

struct EndCase {
  const char* what;
  bool won;           // the match ends won (a blue capture) or lost (a red one)
  bool at_player;     // the robot's shot at the player, else the player's at the robot
};

class MissileAfterTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(MissileAfterTheEnd, ChangesNoneOfTheMatchesFigures) {
  const EndCase& c = GetParam();
  testing::TestContext ctx;
  Duel d;
  ctx.build([&] { d.make(); });
  ctx.run_for(0.5);  // both settle on the ground
  principal& p = *d.p;
  MoveTank& shooter = c.at_player ? *d.robot : *d.player;
  MoveTank& target = c.at_player ? *d.player : *d.robot;
  // One missile is enough to destroy the tank it is fired at.
  target.salud = 10;
  p.salud = d.player->salud;
  p.coins = 200;
  p.mycoins = 1000;
  const int stored = Prefs::get_int("mycoins");
  p.actualiza_ui();
  ASSERT_EQ(ui::text(p.UI_salud_text), c.at_player ? "10%" : "100%");

  shooter.start_routine(shooter.fuego());
  ctx.step();
  ASSERT_EQ(count_named("misil(Clone)"), 1) << "in flight";
  if (c.won)
    p.captura_roja();
  else
    p.captura_azul();
  ASSERT_TRUE(p.resultado);
  const int mycoins = Prefs::get_int("mycoins");
  EXPECT_EQ(mycoins, c.won ? 1200 : stored) << "a win pays, a loss stores nothing";
  const std::string salud = ui::text(p.UI_salud_text);
  const std::string vidas = ui::text(p.UI_vidas_text);
  const std::string muertes = ui::text(p.UI_muertes_text);
  const int shown_salud = p.salud;

  ctx.run_for(1.0);
  ASSERT_EQ(count_named("misil(Clone)"), 0) << "the missile has landed";
  EXPECT_TRUE(target.muerto) << "the hit still destroys the tank";

  EXPECT_EQ(p.vidas, 3);
  EXPECT_EQ(p.muertes, 0);
  EXPECT_EQ(p.bazules, c.won ? 1 : 0);
  EXPECT_EQ(p.brojas, c.won ? 0 : 1);
  EXPECT_EQ(p.salud, shown_salud);
  EXPECT_EQ(ui::text(p.UI_salud_text), salud);
  EXPECT_EQ(ui::text(p.UI_vidas_text), vidas);
  EXPECT_EQ(ui::text(p.UI_muertes_text), muertes);
  EXPECT_EQ(Prefs::get_int("mycoins"), mycoins);

  // Nor does the destroyed tank come back while the result panel is up.
  ctx.run_for(6.0);
  EXPECT_TRUE(target.muerto);
  EXPECT_EQ(p.vidas, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MissileAfterTheEnd,
    ::testing::Values(EndCase{"lost_then_the_player_is_destroyed", false, true},
                      EndCase{"won_then_the_player_is_destroyed", true, true},
                      EndCase{"won_then_a_robot_is_destroyed", true, false},
                      EndCase{"lost_then_a_robot_is_destroyed", false, false}),
    testing::NameFromWhat{});

// A report that reaches the controller after the result, whatever sent it,
// counts for nothing and leaves the display as it was.
TEST(MatchEnd, ReportsAfterTheResultCountForNothing) {
  testing::TestContext ctx;
  Duel d;
  ctx.build([&] { d.make(); });
  ctx.step();
  principal& p = *d.p;
  p.captura_azul();
  ASSERT_TRUE(p.resultado);
  const std::string brojas = ui::text(p.UI_brojas_text);
  p.muerte(true, false);
  p.muerte(false, true);
  p.captura_azul();
  p.captura_roja();
  EXPECT_EQ(p.vidas, 3);
  EXPECT_EQ(p.muertes, 0);
  EXPECT_EQ(p.brojas, 1);
  EXPECT_EQ(p.bazules, 0);
  EXPECT_EQ(ui::text(p.UI_brojas_text), brojas);
  EXPECT_EQ(ui::text(p.UI_vidas_text), "3/3");
}

}  // namespace
}  // namespace tq
