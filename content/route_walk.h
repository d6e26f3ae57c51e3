// The greedy route walk over a waypoint network, on plain data. The route arrow and the
// robots' planner walk the scene's waypoints this way; the data validator walks the map
// file's network the same way to check every level's route before the game runs it.
#pragma once

#include <glm/glm.hpp>
#include <vector>

namespace tq::content {

struct WalkNode {
  glm::vec3 position{0.0f};
  std::vector<int> targets;  // indices of the nodes reachable from this one, in edge order
};

inline constexpr int kWalkPasses = 100;  // so a route holds at most 101 nodes
inline constexpr int kWalkStartBound = 50000;

// Walks from `start` towards `goal` and returns the nodes visited, `start` first. Each pass
// looks at the current node's targets in order and picks the one nearest to `goal` that is
// not on the route yet; the best distance so far is kept as a truncated integer and only a
// strictly smaller distance replaces the choice, so on a tie (or within the same whole unit)
// the earlier target stays. The chosen index carries over from pass to pass: when every
// target is already on the route the walk steps back onto the target at the previous index,
// if the current node has one. The walk ends when it appends `goal`, or after 100 passes.
// Every index in `nodes` must be valid; an out-of-range `start` or `goal` gives no route.
std::vector<int> route_walk(const std::vector<WalkNode>& nodes, int start, int goal);

// True when the walk ended on `goal`.
bool route_reaches(const std::vector<int>& route, int goal);

}  // namespace tq::content
