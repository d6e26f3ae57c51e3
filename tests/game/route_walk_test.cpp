// The greedy route walk on plain nodes, and the match clock that its length sets.
#include "content/route_walk.h"

#include <gtest/gtest.h>

#include "test_context.h"

#include "content/game_data.h"

namespace tq::content {
namespace {

// A start node at the far end whose targets lie at the given distances from the goal
// (the goal sits at the origin, each target along its own axis, so distances are exact).
struct Fan {
  std::vector<WalkNode> nodes;
  int start = 0;
  int goal = 1;
};

Fan fan(const std::vector<float>& distances) {
  Fan f;
  f.nodes.push_back({{0, 0, 500}, {}});  // start
  f.nodes.push_back({{0, 0, 0}, {}});    // goal
  const glm::vec3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}};
  for (std::size_t i = 0; i < distances.size(); ++i) {
    const int index = static_cast<int>(f.nodes.size());
    f.nodes.push_back({axes[i % 5] * distances[i], {1}});
    f.nodes[0].targets.push_back(index);
  }
  return f;
}

struct ChoiceCase {
  const char* what;
  std::vector<float> distances;
  std::size_t expected;  // index among the start's targets
};

class RouteWalkChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RouteWalkChoice, TakesTheTargetNearestTheGoalByTruncatedBound) {
  const ChoiceCase& c = GetParam();
  const Fan f = fan(c.distances);
  const std::vector<int> route = route_walk(f.nodes, f.start, f.goal);
  ASSERT_GE(route.size(), 3u) << c.what;
  EXPECT_EQ(route[1], f.nodes[0].targets[c.expected]) << c.what;
  EXPECT_EQ(route[2], f.goal) << c.what;
  EXPECT_TRUE(route_reaches(route, f.goal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RouteWalkChoice,
    ::testing::Values(
        ChoiceCase{"10.4 then 10.2: the bound 10 is not beaten by 10.2", {10.4f, 10.2f}, 0},
        ChoiceCase{"10.4 then 9.9: a whole unit nearer wins", {10.4f, 9.9f}, 1},
        ChoiceCase{"equal distances keep the earlier", {12.0f, 12.0f}, 0},
        ChoiceCase{"10.4 then exactly 10: not below the bound", {10.4f, 10.0f}, 0},
        ChoiceCase{"nearest last", {30.0f, 20.0f, 5.5f}, 2},
        ChoiceCase{"farther later ones never win", {3.0f, 40.0f, 3.5f}, 0}),
    tq::testing::NameFromWhat());

TEST(RouteWalk, SkipsTargetsAlreadyOnTheRoute) {
  // 0 -> 1 -> {0, 2}: node 0 is nearer the goal but already on the route.
  std::vector<WalkNode> n = {
      {{0, 0, 10}, {1}}, {{0, 0, 20}, {0, 2}}, {{0, 0, 30}, {3}}, {{0, 0, 40}, {}}};
  n[3].position = {0, 0, 0};  // the goal, nearest of all to node 0
  const std::vector<int> route = route_walk(n, 0, 3);
  EXPECT_EQ(route, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RouteWalk, StepsBackWhenEveryNeighbourIsOnTheRoute) {
  // 0 picks A (index 0, nearer the goal); A's only neighbour is 0, already on the route,
  // so the carried index 0 steps back to 0, which then takes B and goes on to the goal.
  enum { S, A, B, G };
  std::vector<WalkNode> n(4);
  n[S] = {{0, 0, 50}, {A, B}};
  n[A] = {{0, 0, 20}, {S}};
  n[B] = {{30, 0, 40}, {G}};
  n[G] = {{0, 0, 0}, {B}};
  const std::vector<int> route = route_walk(n, S, G);
  EXPECT_EQ(route, (std::vector<int>{S, A, S, B, G}));
}

TEST(RouteWalk, GivesUpAfterOneHundredPasses) {
  // Two nodes that only lead to each other, the goal cut off: the walk bounces between them.
  std::vector<WalkNode> n = {{{0, 0, 0}, {1}}, {{0, 0, 5}, {0}}, {{0, 0, 100}, {}}};
  const std::vector<int> route = route_walk(n, 0, 2);
  ASSERT_EQ(route.size(), 101u);
  EXPECT_EQ(route[0], 0);
  EXPECT_EQ(route[1], 1);
  EXPECT_EQ(route[2], 0);
  EXPECT_EQ(route[100], 0);
  EXPECT_FALSE(route_reaches(route, 2));
}

TEST(RouteWalk, ANodeWithoutNeighboursEndsTheWalk) {
  std::vector<WalkNode> n = {{{0, 0, 50}, {1}}, {{0, 0, 20}, {}}, {{0, 0, 0}, {}}};
  EXPECT_EQ(route_walk(n, 0, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(route_walk(n, 1, 2), (std::vector<int>{1}));
}

TEST(RouteWalk, ACarriedIndexPastTheNeighboursStallsTheWalk) {
  // The start chose its third target; that node has one neighbour, already on the route,
  // and no third one to step back to, so every later pass adds nothing.
  std::vector<WalkNode> n = {{{0, 0, 50}, {1, 2, 3}},
                             {{40, 0, 50}, {}},
                             {{-40, 0, 50}, {}},
                             {{0, 0, 20}, {0}},
                             {{0, 0, 0}, {}}};
  EXPECT_EQ(route_walk(n, 0, 4), (std::vector<int>{0, 3}));
}

TEST(RouteWalk, StopsAsSoonAsItAppendsTheGoal) {
  std::vector<WalkNode> n = {{{0, 0, 20}, {1}}, {{0, 0, 10}, {2}}, {{0, 0, 0}, {1}}};
  EXPECT_EQ(route_walk(n, 0, 2), (std::vector<int>{0, 1, 2}));
}

TEST(RouteWalk, OutOfRangeEndsGiveNoRoute) {
  std::vector<WalkNode> n = {{{0, 0, 0}, {}}};
  EXPECT_TRUE(route_walk(n, 0, 3).empty());
  EXPECT_TRUE(route_walk(n, -1, 0).empty());
  EXPECT_FALSE(route_reaches({}, 0));
}

struct ClockCase {
  int tiempo, nodes, index, minutes;
};

class TimeLimit : public ::testing::TestWithParam<ClockCase> {};

TEST_P(TimeLimit, IsTiempoTimesNodesOverTwoAndAHalfPlusTheIndex) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(time_limit_minutes(c.tiempo, c.nodes, c.index), c.minutes)
      << "tiempo " << c.tiempo << ", " << c.nodes << " nodes, index " << c.index;
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeLimit,
                         ::testing::Values(ClockCase{2, 10, 4, 12},  // 8 + 4
                                           ClockCase{1, 3, 0, 1},    // 1.2
                                           ClockCase{1, 2, 0, 0},    // 0.8: no clock
                                           ClockCase{0, 9, 0, 0}, ClockCase{0, 9, 7, 7},
                                           ClockCase{3, 7, 1, 9},  // 8.4 + 1
                                           ClockCase{-3, 10, 29, 17},
                                           ClockCase{-1, 3, 0, -1}),  // toward zero
                         [](const auto& info) {
                           const ClockCase& c = info.param;
                           return "Tiempo" + tq::testing::gtest_number(c.tiempo) + "Nodes" +
                                  std::to_string(c.nodes) + "Index" + std::to_string(c.index);
                         });

}  // namespace
}  // namespace tq::content
