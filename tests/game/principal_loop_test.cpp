// The running match: the head-up display refresh, the match clock, the route
// arrow and its greedy walk over the waypoint network.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log.h"
#include "principal_fixture.h"

namespace tq::match_test {
namespace {

// The display of a match that never ends in these tests.
class Display : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    // Every refresh of the display also tests for a result, so the captures goal is put out of
    // reach: the two blue captures set below stay far short of 99.
    s.p->capturas = 99;
  }
};

// Each bar takes the share of its goal and each label the raw numbers: health 57 of 100 gives
// 0.57, lives 3/5 give 0.6, kills 2/4 give 0.5 and coins 1500/3000 give 0.5. The coin label alone
// groups its thousands. Every value differs from the 0.25 that the bars start with, so a bar that
// was not written would show.
TEST_F(Display, WritesEveryCounterAndBar) {
  principal& p = *s.p;
  p.salud = 57;
  p.vidas = 3;
  p.maxvidas = 5;
  p.muertes = 2;
  p.kills = 4;
  p.coins = 1500;
  p.maxcoins = 3000;
  p.bazules = 2;
  p.brojas = 1;
  p.actualiza_ui();
  EXPECT_EQ(s.text(p.UI_salud_text), "57%");
  EXPECT_FLOAT_EQ(s.bar(p.UI_salud), 0.57f);
  EXPECT_EQ(s.text(p.UI_vidas_text), "3/5");
  EXPECT_FLOAT_EQ(s.bar(p.UI_vidas), 0.6f);
  EXPECT_EQ(s.text(p.UI_muertes_text), "2/4");
  EXPECT_FLOAT_EQ(s.bar(p.UI_muertes), 0.5f);
  EXPECT_EQ(s.text(p.UI_coins_text), "1,500");
  EXPECT_FLOAT_EQ(s.bar(p.UI_coins), 0.5f);
  EXPECT_EQ(s.text(p.UI_bazules_text), "2");
  EXPECT_EQ(s.text(p.UI_brojas_text), "1");
  // Three lives of five are left, so the lose routine must not have started.
  EXPECT_FALSE(ctx.log.contains("perdio"));
}

// A goal of 0 means that there is none, and a share of it would be a division by zero. The labels
// are still written, with the 0 as the goal, while the bars keep their old value.
TEST_F(Display, ABarWithoutAGoalIsLeftAlone) {
  principal& p = *s.p;
  const int runs = s.bars->runs;
  p.salud = 25;  // the health bar stays at its 0.25 too: no handler runs at all
  p.vidas = -1;  // no lives limit: the count goes below 0
  p.maxvidas = 0;
  p.muertes = 2;
  p.kills = 0;
  p.coins = 7;
  p.maxcoins = 0;
  p.actualiza_ui();
  EXPECT_EQ(s.text(p.UI_vidas_text), "-1/0");
  EXPECT_EQ(s.text(p.UI_muertes_text), "2/0");
  EXPECT_EQ(s.text(p.UI_coins_text), "7");
  for (const Ref<GameObject>& bar : {p.UI_vidas, p.UI_muertes, p.UI_coins})
    EXPECT_FLOAT_EQ(s.bar(bar), 0.25f) << bar->name;
  // Comparing values would miss a bar rewritten with its own 0.25; the count of handler runs
  // catches that too.
  EXPECT_EQ(s.bars->runs, runs) << "a bar was given a value";
}

// hlog writes to the label htext and peo to the log at info level. vacio has nothing to check: the
// test just needs the call to return.
TEST_F(Display, FreeTextAndNumbersForTheScene) {
  s.p->hlog("hola");
  EXPECT_EQ(s.text(s.p->htext), "hola");
  s.p->peo(42);
  EXPECT_TRUE(ctx.log.contains("[info] 42"));
  s.p->vacio();
}

TEST_F(Display, TheRouteArrowCrawlsWithTheGameClock) {
  ctx.run_for(2.0);
  const glm::vec2 o = s.p->lineRenderer->material->texture_offset("_MainTex");
  // The offset follows the absolute game time at 0.3 a second, not the two seconds run here, so
  // start-up time counts as well.
  EXPECT_NEAR(o.x, Time::time() * 0.3, 1e-4);
  EXPECT_EQ(o.y, 1.0f);
  // At scale 0 frames still run but game time stands still, so the offset must stay exactly equal,
  // with no tolerance.
  Time::set_time_scale(0.0f);
  ctx.run_for(1.0);
  EXPECT_EQ(s.p->lineRenderer->material->texture_offset("_MainTex"), o) << "paused";
  // The time scale is a static setting and not part of the scene, so the test puts it back itself.
  Time::set_time_scale(1.0f);
}

// --- the clock ---------------------------------------------------------------

class Clock : public MatchTest {
 protected:
  MatchOptions options() const override {
    MatchOptions o;
    o.nodes = 3;  // 1 × 3 ÷ 2.5 = 1.2: a one-minute limit
    // No robots: the match has just the player's tank, and its end is left to the clock.
    o.levels[0].num_enemigos = 0;
    return o;
  }
  void SetUp() override {
    MatchTest::SetUp();
    play(0);
    // Without a limit the label would never change and each wait below would run to its end, so a
    // wrong set-up stops here.
    ASSERT_TRUE(s.p->btiempo);
    ASSERT_EQ(s.p->reloj, 1);
    s.p->empieza();
  }
  // Frames until the label changes (at most `seconds`); the new text.
  std::string next_tick(double seconds = 1.5) {
    // Waits frame by frame, counting 60 frames to a second, so 1.5 seconds are at most 90 frames.
    // When nothing changes it returns the old text, and the caller's comparison fails instead of
    // the loop hanging.
    const std::string before = s.text(s.p->UI_tiempo_text);
    for (int i = 0; i < static_cast<int>(seconds * 60) && s.text(s.p->UI_tiempo_text) == before;
         ++i)
      ctx.step();
    return s.text(s.p->UI_tiempo_text);
  }
};

TEST_F(Clock, CountsAMinuteDownOnceASecondAndLosesAtZero) {
  principal& p = *s.p;
  EXPECT_EQ(s.text(p.UI_tiempo_text), "01:00");
  EXPECT_FLOAT_EQ(s.bar(p.UI_tiempo), 1.0f) << "the set-up's value";
  ctx.step();
  EXPECT_EQ(s.text(p.UI_tiempo_text), "01:00") << "the first tick, at the next frame";
  // The set-up fills the bar with 1, but from the first tick on it holds the seconds left: 60, 59
  // and so on down to 0.
  EXPECT_FLOAT_EQ(s.bar(p.UI_tiempo), 60.0f);
  // A tick shows the time and then takes a second off, so the fields run one second ahead of the
  // label: 01:00 is on screen while they already hold 0:59.
  EXPECT_EQ(p.minu, 0);
  EXPECT_EQ(p.segu, 59);
  const double start = Time::time();
  EXPECT_EQ(next_tick(), "00:59");
  EXPECT_NEAR(Time::time() - start, 1.0, 0.05);
  EXPECT_FLOAT_EQ(s.bar(p.UI_tiempo), 59.0f);
  // An ASSERT, so that one missed second ends the loop instead of failing for each of the 58
  // labels.
  for (int left = 58; left >= 1; --left) ASSERT_EQ(next_tick(), ui::format_clock(0, left));
  EXPECT_FALSE(ctx.log.contains("perdio"));
  // The loss belongs to the tick that writes 00:00; it does not wait for one more second.
  EXPECT_EQ(next_tick(), "00:00");
  EXPECT_FLOAT_EQ(s.bar(p.UI_tiempo), 0.0f);
  EXPECT_EQ(ctx.log.count("[info] perdio"), 1) << "the last tick starts the lose routine";
  EXPECT_EQ(p.estoy_menu, 6);
  EXPECT_FALSE(p.juego_iniciado);
  ctx.run_for(3.0);
  EXPECT_EQ(s.text(p.UI_tiempo_text), "00:00") << "the clock stopped";
  EXPECT_EQ(ctx.log.count("[info] perdio"), 1);
}

TEST_F(Clock, APauseHoldsItAndItGoesOnFromTheValueShown) {
  principal& p = *s.p;
  ctx.step();
  EXPECT_EQ(next_tick(), "00:59");
  EXPECT_EQ(next_tick(), "00:58");
  Time::set_time_scale(0.0f);
  ctx.run_for(5.0);
  EXPECT_EQ(s.text(p.UI_tiempo_text), "00:58");
  Time::set_time_scale(1.0f);
  const double resumed = Time::time();
  EXPECT_EQ(next_tick(), "00:57");
  // Just an upper bound: the five paused seconds may not delay the next tick. Game time stands
  // still during the pause, so the difference measures running time alone.
  EXPECT_LT(Time::time() - resumed, 1.05);
}

// --- the route ---------------------------------------------------------------

TEST_F(Display, TheArrowRunsFromTheBlueBaseToTheRedOne) {
  principal& p = *s.p;
  // -1 points the arrow from the blue base to the red one and colours it red; 1 is the opposite
  // direction.
  p.direccion_flecha = -1;
  p.line_render();
  ASSERT_EQ(p.carrera.size(), 5u);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(p.carrera[k].get(), s.nodes[k]) << k;
  EXPECT_EQ(p.inicio.get(), s.nodes.front());
  EXPECT_EQ(p.objetivo.get(), s.nodes.back());
  const LineRenderer& line = *p.lineRenderer;
  ASSERT_EQ(line.positions.size(), 5u);
  for (size_t k = 0; k < 5; ++k)
    EXPECT_EQ(line.positions[k], s.nodes[k]->transform().position() + glm::vec3(0, 0.25f, 0));
  EXPECT_EQ(line.start_color, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(line.end_color, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(line.material->texture_scale("_MainTex"), glm::vec2(-25.0f, 1.0f));

  p.direccion_flecha = 1;  // the way home: blue, mirrored, the same route
  p.line_render();
  // Still five nodes: the second call replaces the route. Appending to the first one would give
  // ten.
  EXPECT_EQ(p.carrera.size(), 5u);
  EXPECT_EQ(line.start_color, glm::vec4(0, 0, 1, 1));
  EXPECT_EQ(line.end_color, glm::vec4(0, 0, 1, 1));
  EXPECT_EQ(line.material->texture_scale("_MainTex"), glm::vec2(25.0f, 1.0f));
}

struct WalkCase {
  const char* what;
  float first, second;  // distances of the start's two neighbours from the goal
  float goal_scale;
  int taken;  // 0 the first neighbour, 1 the second
};

class ArrowRoute : public Display, public ::testing::WithParamInterface<WalkCase> {};

// The walk keeps its best distance as a whole number, and a later neighbour replaces it when its
// full distance is below that. With 10.9 first the bound is 10, so 10.0 loses and 9.99 wins; with
// 10.4 first, 10.2 loses although it is nearer.
TEST_P(ArrowRoute, KeepsTheTruncatedBestAndTheEarlierOnATie) {
  const WalkCase& c = GetParam();
  principal& p = *s.p;
  GameObject& goal = create_object("meta");
  goal.transform().set_local_scale(glm::vec3(c.goal_scale));
  goal.add_component<adonde>();
  GameObject& start = create_object("salida");
  start.transform().set_position(glm::vec3(0, 0, -30));
  GameObject& a = create_object("a");
  // Multiplying by the scale makes the case's number the distance in the goal's own frame: 5.5 at
  // scale 2 is 11 world units.
  a.transform().set_position(glm::vec3(c.first * c.goal_scale, 0, 0));
  GameObject& b = create_object("b");
  b.transform().set_position(glm::vec3(-c.second * c.goal_scale, 0, 0));
  start.add_component<adonde>().target = {&a, &b};
  a.add_component<adonde>().target = {&goal};
  b.add_component<adonde>().target = {&goal};

  // The goal must be set before the walk, which measures each neighbour against it. The route is
  // emptied because the walk adds to it, and the indexes below count from the start node.
  p.objetivo = &goal;
  p.carrera.clear();
  p.busca_opt(start);
  ASSERT_EQ(p.carrera.size(), 3u);
  EXPECT_EQ(p.carrera[1].get(), c.taken == 0 ? &a : &b);
  EXPECT_EQ(p.carrera[2].get(), &goal);
}

// The last two cases have the same world distances, 11 and 10.5, but opposite winners. That shows
// the goal's frame decides: there the bound is 5 and 5.25 is not below it, while unscaled the
// bound is 11 and 10.5 is.
INSTANTIATE_TEST_SUITE_P(Bounds, ArrowRoute,
                         ::testing::Values(WalkCase{"tie_on_the_whole_unit", 10.4f, 10.2f, 1.0f, 0},
                                           WalkCase{"equal_to_the_bound", 10.9f, 10.0f, 1.0f, 0},
                                           WalkCase{"below_the_bound", 10.9f, 9.99f, 1.0f, 1},
                                           WalkCase{"nearer_first", 3.0f, 8.0f, 1.0f, 0},
                                           // In the goal's own frame a scale of 2 halves both: 5.5
                                           // and 5.25, so the second is no longer below the bound.
                                           WalkCase{"in_the_goals_frame", 5.5f, 5.25f, 2.0f, 0},
                                           WalkCase{"unscaled_same_distances", 11.0f, 10.5f, 1.0f,
                                                    1}),
                         [](const auto& i) { return std::string(i.param.what); });

// The two nodes point at each other and neither leads to the goal, so without a limit the walk
// would never end.
TEST_F(Display, ADeadEndStepsBackAndTheWalkStopsAfterAHundredPasses) {
  principal& p = *s.p;
  GameObject& goal = create_object("meta");
  GameObject& start = create_object("salida");
  GameObject& end = create_object("fondo");
  start.add_component<adonde>().target = {&end};
  end.add_component<adonde>().target = {&start};
  p.objetivo = &goal;
  p.carrera.clear();
  p.busca_opt(start);
  // The start node plus one node for each of the 100 passes. Even places hold the start, odd ones
  // the dead end.
  ASSERT_EQ(p.carrera.size(), 101u);
  for (size_t k = 0; k < p.carrera.size(); ++k)
    ASSERT_EQ(p.carrera[k].get(), k % 2 == 0 ? &start : &end) << k;
}

// With no neighbour to choose from the route holds the starting node alone, and the goal is not
// added to it.
TEST_F(Display, ANodeWithoutNeighboursEndsTheRouteAtItself) {
  principal& p = *s.p;
  GameObject& goal = create_object("meta");
  GameObject& alone = create_object("sola");
  alone.add_component<adonde>();
  p.objetivo = &goal;
  p.carrera.clear();
  p.busca_opt(alone);
  ASSERT_EQ(p.carrera.size(), 1u);
  EXPECT_EQ(p.carrera[0].get(), &alone);
}

}  // namespace
}  // namespace tq::match_test
