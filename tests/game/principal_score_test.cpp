// Scoring and the end of a match: deaths and captures, the result test at the
// end of every refresh, the win routine's stars, pay and unlock, the lose
// routine, one result per match, and next and replay.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "principal_fixture.h"

namespace tq::match_test {
namespace {

// A running match of two tanks; three captures decide it.
class Scoring : public MatchTest {
 protected:
  MatchOptions options() const override {
    MatchOptions o;
    // Three is low enough to reach with a few calls, and two captures a side still leave the match
    // open.
    o.levels[0].capturas = 3;
    return o;
  }
  void SetUp() override {
    MatchTest::SetUp();
    play(0);
    ctx.run_for(3.0);  // past the start-up's clicks
    s.p->empieza();
    ctx.step();
    // 3 is the state of a running match. The tests below rely on it, so a start that failed ends
    // the test here.
    ASSERT_EQ(s.p->estoy_menu, 3);
  }
  // A win is read from its panel on the screen, a loss from the line its routine logs. The two are
  // independent, so a test can also show that both did not happen.
  bool won() const { return ui::on_screen(s.p->UI_vencio); }
  bool lost() const { return ctx.log.contains("[info] perdio"); }
};

// The last two numbers are differences from the values set before the call: vidas starts at 0 and
// muertes at 1.
struct DeathCase {
  const char* what;
  bool player_blue, dead_blue, robot;
  int vidas, muertes;  // changes
};

class Death : public Scoring, public ::testing::WithParamInterface<DeathCase> {};

// A death on the other side adds one to muertes, whoever drove the tank. On the player's own side
// a tank that is no robot costs a life, and a robot changes nothing.
TEST_P(Death, CountsTheOtherSideAndThePlayersOwnTankOnly) {
  const DeathCase& c = GetParam();
  principal& p = *s.p;
  p.Soy_azul = c.player_blue;
  p.vidas = p.maxvidas = 0;  // no lives limit, so no result either
  p.muertes = 1;
  // At most two of the nine are reached, so the kills goal cannot be met here.
  p.kills = 9;
  p.muerte(c.dead_blue, c.robot);
  EXPECT_EQ(p.vidas, c.vidas);
  EXPECT_EQ(p.muertes, 1 + c.muertes);
  EXPECT_EQ(s.text(p.UI_muertes_text), std::to_string(1 + c.muertes) + "/9") << "refreshed";
  EXPECT_EQ(s.text(p.UI_vidas_text), std::to_string(c.vidas) + "/0");
  EXPECT_FALSE(won() || lost());
}

// The case red_tank_not_robot shows that the side is looked at first: a tank that is no robot
// costs the player a life just when it is on the player's side.
INSTANTIATE_TEST_SUITE_P(
    Sides, Death,
    ::testing::Values(DeathCase{"blue_player_dies", true, true, false, -1, 0},
                      DeathCase{"blue_ally_robot", true, true, true, 0, 0},
                      DeathCase{"red_robot", true, false, true, 0, 1},
                      DeathCase{"red_tank_not_robot", true, false, false, 0, 1},
                      DeathCase{"red_player_dies", false, false, false, -1, 0},
                      DeathCase{"red_ally_robot", false, false, true, 0, 0},
                      DeathCase{"blue_robot_for_red", false, true, true, 0, 1}),
    [](const auto& i) { return std::string(i.param.what); });

// The method names the flag that was taken, the counter the team that scores: captura_roja raises
// bazules and captura_azul raises brojas.
TEST_F(Scoring, CapturesCountForTheTeamThatDelivered) {
  principal& p = *s.p;
  p.captura_roja();
  p.captura_roja();
  p.captura_azul();
  EXPECT_EQ(p.bazules, 2);
  EXPECT_EQ(p.brojas, 1);
  EXPECT_EQ(s.text(p.UI_bazules_text), "2");
  EXPECT_EQ(s.text(p.UI_brojas_text), "1");
  // Two against one, with three needed: each call refreshed the display and tested the result
  // without finding one.
  EXPECT_FALSE(won() || lost());
  p.captura_roja();
  EXPECT_TRUE(won()) << "the third blue capture wins for a blue player";
}

// The counters work as for a blue player; Soy_azul decides which of them is the player's. At two
// each the match is open, and the third blue flag taken makes brojas 3, which wins for red.
TEST_F(Scoring, ARedPlayersCapturesComeThroughCapturaAzul) {
  principal& p = *s.p;
  p.Soy_azul = false;
  p.captura_roja();
  p.captura_roja();
  p.captura_azul();
  p.captura_azul();
  EXPECT_FALSE(won() || lost());
  p.captura_azul();
  EXPECT_TRUE(won());
  EXPECT_FALSE(lost());
}

// After the side and the two capture counters, each goal comes before its progress: kills then
// muertes, maxcoins then coins, maxvidas then vidas. A goal of 0 is not asked for.
struct ResultCase {
  const char* what;
  bool azul;
  int bazules, brojas;
  int kills, muertes;
  int maxcoins, coins;
  int maxvidas, vidas;
  const char* result;  // "won", "lost" or "none"
};

class Result : public Scoring, public ::testing::WithParamInterface<ResultCase> {};

// The state is written straight into the fields and one refresh judges it, so each case is decided
// without any events before it.
TEST_P(Result, FollowsTheGoalsOfBothSides) {
  const ResultCase& c = GetParam();
  principal& p = *s.p;
  p.Soy_azul = c.azul;
  p.bazules = c.bazules;
  p.brojas = c.brojas;
  p.kills = c.kills;
  p.muertes = c.muertes;
  p.maxcoins = c.maxcoins;
  p.coins = c.coins;
  p.maxvidas = c.maxvidas;
  p.vidas = c.vidas;
  p.actualiza_ui();
  const std::string got = won() ? "won" : lost() ? "lost" : "none";
  EXPECT_EQ(got, c.result);
  EXPECT_FALSE(won() && lost());
}

// A win needs every goal that is set, and more than enough counts too, as with 6 kills of 5. The
// other side needs just its captures. The win is tested first, so 3 against 3 is won; with 0 kills
// of 5 the win fails and the same 3 against 3 is lost. Zero lives lose when there is a limit,
// while -2 without one changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Goals, Result,
    ::testing::Values(ResultCase{"blue_captures", true, 3, 0, 0, 0, 0, 0, 0, 0, "won"},
                      ResultCase{"red_captures_against_blue", true, 0, 3, 0, 0, 0, 0, 0, 0, "lost"},
                      ResultCase{"red_player_captures", false, 0, 3, 0, 0, 0, 0, 0, 0, "won"},
                      ResultCase{"blue_against_red", false, 3, 0, 0, 0, 0, 0, 0, 0, "lost"},
                      ResultCase{"two_of_three", true, 2, 2, 0, 0, 0, 0, 0, 0, "none"},
                      ResultCase{"kills_met_captures_not", true, 2, 0, 5, 5, 0, 0, 0, 0, "none"},
                      ResultCase{"captures_met_kills_not", true, 3, 0, 5, 4, 0, 0, 0, 0, "none"},
                      ResultCase{"kills_and_captures", true, 4, 0, 5, 6, 0, 0, 0, 0, "won"},
                      ResultCase{"coins_short", true, 3, 0, 0, 0, 10, 9, 0, 0, "none"},
                      ResultCase{"coins_met", true, 3, 0, 0, 0, 10, 10, 0, 0, "won"},
                      ResultCase{"last_life", true, 0, 0, 0, 0, 0, 0, 3, 0, "lost"},
                      ResultCase{"no_lives_limit", true, 0, 0, 0, 0, 0, 0, 0, -2, "none"},
                      ResultCase{"both_at_once", true, 3, 3, 0, 0, 0, 0, 0, 0, "won"},
                      ResultCase{"goals_short_but_lost", true, 3, 3, 5, 0, 0, 0, 0, 0, "lost"}),
    [](const auto& i) { return std::string(i.param.what); });

// reloj is the limit in minutes, and minu and segu are the time left of it.
struct StarsCase {
  const char* what;
  int reloj, minu, segu;
  int stars;
};

class Stars : public Scoring, public ::testing::WithParamInterface<StarsCase> {};

// The rating depends on the limit divided by the time left: below 1.35 gives three stars, up to 2
// gives two, and more gives one.
TEST_P(Stars, RateTheMatchByTheTimeLeft) {
  const StarsCase& c = GetParam();
  principal& p = *s.p;
  p.reloj = c.reloj;
  p.minu = c.minu;
  p.segu = c.segu;
  p.bazules = 3;
  p.actualiza_ui();
  const Transform& stars = p.estrellas->transform();
  // Children 3 to 5 are the stars, and a win shows the first whatever the time.
  EXPECT_TRUE(stars.child(3)->active_self());
  EXPECT_EQ(stars.child(4)->active_self(), c.stars >= 2);
  EXPECT_EQ(stars.child(5)->active_self(), c.stars >= 3);
  // A level stores 1 plus its stars, and the sound's slot is 2 plus the stars: three stars store 4
  // and play slot 5.
  EXPECT_EQ(Prefs::get_int("nivel0"), 1 + c.stars);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{2 + c.stars}));
}

// In seconds, 600/480 is 1.25 and 600/420 is 1.43. The bound lies between 600/445 = 1.348, three
// stars, and 600/444 = 1.351, two. 600/300 is exactly 2 and still earns two. With no time left, or
// no limit at all, there is nothing to divide by and one star remains.
INSTANTIATE_TEST_SUITE_P(Left, Stars,
                         ::testing::Values(StarsCase{"eight_of_ten", 10, 8, 0, 3},
                                           StarsCase{"seven_of_ten", 10, 7, 0, 2},
                                           StarsCase{"exactly_half", 10, 5, 0, 2},
                                           StarsCase{"four_of_ten", 10, 4, 0, 1},
                                           StarsCase{"r_below_1_35", 10, 7, 25, 3},
                                           StarsCase{"r_above_1_35", 10, 7, 24, 2},
                                           StarsCase{"nothing_left", 10, 0, 0, 1},
                                           StarsCase{"no_time_limit", 0, 0, 0, 1}),
                         [](const auto& i) { return std::string(i.param.what); });

TEST_F(Scoring, AWinFreezesTheMatchPaysAndUnlocks) {
  principal& p = *s.p;
  // The purse and the match's coins are separate until the win adds them: 1500 + 250 = 1750, shown
  // with a thousands mark and stored without one.
  p.mycoins = 1500;
  p.coins = 250;
  p.bazules = 3;
  p.actualiza_ui();
  EXPECT_FALSE(p.juego_iniciado);
  EXPECT_EQ(p.estoy_menu, 6);
  EXPECT_FALSE(ui::is_shown(p.UI_fuego));
  EXPECT_FALSE(ui::is_shown(p.UI_control2));
  EXPECT_FALSE(s.music().is_playing());
  // fin holds a tank still. It must reach the robots as well, or they would go on fighting behind
  // the result panel.
  for (const Ref<MoveTank>& t : p.ftank) {
    EXPECT_TRUE(t->fin);
    EXPECT_FALSE(t->game_object().get_component<AudioSource>()->is_playing());
  }
  EXPECT_FALSE(p.ftank[0]->transform().child(0)->active_self()) << "the player's body hidden";
  EXPECT_TRUE(p.ftank[1]->transform().child(0)->active_self());
  EXPECT_EQ(p.mycoins, 1750);
  EXPECT_EQ(s.text(p.UI_total2_text), "1,750");
  EXPECT_EQ(Prefs::get_int("mycoins"), 1750);
  // 1 is an open level without stars, so the next level can now be played.
  EXPECT_EQ(Prefs::get_int("nivel1"), 1);
  EXPECT_TRUE(ui::on_screen(p.UI_vencio));
  EXPECT_FALSE(lost());
}

// The win condition still holds after the win, so any refresh would find it again. The match has
// to remember that it has a result.
TEST_F(Scoring, ALaterRefreshStartsNoSecondResult) {
  principal& p = *s.p;
  p.coins = 250;
  p.bazules = 3;
  p.actualiza_ui();
  ASSERT_EQ(Prefs::get_int("mycoins"), 250);
  // A missile in flight destroys a tank after the win, and the other side
  // then scores too.
  p.muerte(false, true);
  // Three captures would meet the other side's goal too, so this also tries for a loss after the
  // win.
  p.captura_azul();
  p.captura_azul();
  p.captura_azul();
  ctx.run_for(2.0);
  EXPECT_EQ(p.mycoins, 250);
  EXPECT_EQ(Prefs::get_int("mycoins"), 250) << "the match's coins were paid twice";
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{5})) << "one result sound (three stars)";
  EXPECT_FALSE(lost());
}

// The reverse order: the loss comes first, and then the player's own goal is met. The 250 coins
// must stay unpaid.
TEST_F(Scoring, ALostMatchCannotBeWonAfterwards) {
  principal& p = *s.p;
  p.coins = 250;
  p.brojas = 3;
  p.actualiza_ui();
  ASSERT_TRUE(lost());
  p.bazules = 3;
  p.actualiza_ui();
  ctx.run_for(2.0);
  EXPECT_FALSE(won());
  EXPECT_EQ(Prefs::get_int("mycoins"), 0);
  EXPECT_EQ(ctx.log.count("[info] perdio"), 1);
}

TEST_F(Scoring, ALossFreezesTheTanksLeftAndStoresNothing) {
  principal& p = *s.p;
  p.coins = 400;
  destroy(p.ftank[1]->game_object());
  // The tank is gone after the next frame. Its place in ftank stays, holding null, so the lose
  // routine has to pass over it when it freezes the others.
  ctx.step();
  ASSERT_EQ(p.ftank[1].get(), nullptr);
  p.brojas = 3;
  p.actualiza_ui();
  EXPECT_TRUE(lost());
  EXPECT_EQ(p.estoy_menu, 6);
  EXPECT_FALSE(p.juego_iniciado);
  EXPECT_TRUE(ui::on_screen(p.UI_perdio));
  EXPECT_FALSE(ui::is_shown(p.UI_fuego));
  EXPECT_FALSE(ui::is_shown(p.UI_control2));
  EXPECT_FALSE(s.music().is_playing());
  // Slot 6 is the sound of a loss; wins use slots 3 to 5.
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{6}));
  EXPECT_TRUE(p.ftank[0]->fin);
  EXPECT_FALSE(p.ftank[0]->game_object().get_component<AudioSource>()->is_playing());
  EXPECT_TRUE(p.ftank[0]->transform().child(0)->active_self()) << "only a win hides the body";
  EXPECT_EQ(Prefs::get_int("mycoins"), 0);
  // Still open without stars, and the next level stays locked at 0.
  EXPECT_EQ(Prefs::get_int("nivel0"), 1);
  EXPECT_EQ(Prefs::get_int("nivel1"), 0);
}

// --- what a win stores ---------------------------------------------------------

struct StoreCase {
  const char* what;
  int level;
  int stored, next_stored;  // before the win
  int minu;                 // left of 10 minutes
  int stored_after, next_after;
};

class WinStore : public Scoring, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(WinStore, ReplacesTheStarsAndUnlocksOnlyALockedNextLevel) {
  const StoreCase& c = GetParam();
  principal& p = *s.p;
  const std::string key = "nivel" + std::to_string(c.level);
  const std::string next = "nivel" + std::to_string(c.level + 1);
  Prefs::set_int(key, c.stored);
  Prefs::set_int(next, c.next_stored);
  // The level is changed without a reload, since the win routine takes its keys from this field.
  // The goals are still those of the level that was loaded.
  p.current_nivel = c.level;
  p.reloj = 10;
  p.minu = c.minu;
  p.segu = 0;
  p.bazules = 3;
  p.actualiza_ui();
  EXPECT_EQ(Prefs::get_int(key), c.stored_after);
  EXPECT_EQ(Prefs::get_int(next), c.next_after);
}

// Nine minutes of ten earn three stars and store 4; six earn two and store 3; one earns a single
// star and stores 2, even over an earlier 4. The next level goes from 0 to 1, but a 3 stays, or
// winning again would erase its stars. After level 29 the key nivel30 is opened as well.
INSTANTIATE_TEST_SUITE_P(Levels, WinStore,
                         ::testing::Values(StoreCase{"first_win", 0, 1, 0, 9, 4, 1},
                                           StoreCase{"fewer_stars_lower_it", 0, 4, 1, 1, 2, 1},
                                           StoreCase{"next_already_won", 3, 2, 3, 6, 3, 3},
                                           StoreCase{"next_already_open", 3, 1, 1, 9, 4, 1},
                                           StoreCase{"last_level_opens_thirty", 29, 1, 0, 9, 4, 1}),
                         [](const auto& i) { return std::string(i.param.what); });

// --- next and replay -----------------------------------------------------------

TEST_F(Scoring, NextGoesToTheFollowingLevelAndAfterTheLastToTheFirst) {
  principal& p = *s.p;
  p.estoy_menu = 6;
  p.current_nivel = 3;
  p.go_next();
  EXPECT_EQ(Prefs::get_int("nivel"), 4);
  ctx.run_for(kSettle);
  // The reload has made a new principal, so s.p is read again; the reference p belongs to the one
  // before it.
  s.p->estoy_menu = 6;
  s.p->current_nivel = 29;
  s.p->go_next();
  // After 29 comes 0, not 30.
  EXPECT_EQ(Prefs::get_int("nivel"), 0);
  ctx.run_for(kSettle);
  EXPECT_EQ(s.p->current_nivel, 0);
  EXPECT_EQ(s.p->estoy_menu, 6) << "the first level's briefing";
}

TEST_F(Scoring, ReplayStartsTheLevelLastStarted) {
  principal& p = *s.p;
  p.estoy_menu = 6;
  // The replay takes its level from this stored value, which the log line repeats.
  Prefs::set_int("nivel", 0);
  const int loads = s.loads;
  p.go_volver_a_jugar();
  EXPECT_TRUE(ctx.log.contains("[info] volver 0"));
  ctx.run_for(kSettle);
  EXPECT_EQ(s.loads, loads + 1);
  EXPECT_EQ(s.p->current_nivel, 0);
  EXPECT_EQ(s.p->estoy_menu, 6);
  // One sum for four counters. vidas is left out, since it starts at the level's number of lives
  // and not at 0.
  EXPECT_EQ(s.p->bazules + s.p->brojas + s.p->muertes + s.p->coins, 0) << "a fresh match";
}

}  // namespace
}  // namespace tq::match_test
