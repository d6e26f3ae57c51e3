// The greedy route walk over a waypoint network.
#include "content/route_walk.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace tq::content {

// Greedy walk by straight-line distance to the goal: edge lengths play no part, and a route that
// runs out of passes is still returned, so callers need route_reaches to tell success from a
// partial walk.
std::vector<int> route_walk(const std::vector<WalkNode>& nodes, int start, int goal) {
  const int count = static_cast<int>(nodes.size());
  if (start < 0 || start >= count || goal < 0 || goal >= count) return {};

  std::vector<int> route{start};
  const glm::vec3 goal_position = nodes[goal].position;
  int node = start;
  std::size_t chosen = 0;  // kept from pass to pass on purpose: the step back relies on it
  for (int pass = 0; pass < kWalkPasses; ++pass) {
    const std::vector<int>& targets = nodes[node].targets;
    if (!targets.empty()) {
      // Starts afresh each pass, so the next node may lie farther from the goal than the current
      // one.
      int bound = kWalkStartBound;
      for (std::size_t j = 0; j < targets.size(); ++j) {
        const int candidate = targets[j];
        assert(candidate >= 0 && candidate < count && "walk target out of range");
        const float d = glm::length(nodes[candidate].position - goal_position);
        const bool on_route = std::find(route.begin(), route.end(), candidate) != route.end();
        if (!on_route && d < static_cast<float>(bound)) {
          // After 12.7 the bound is 12, so a later 12.3 is refused and 11.9 wins.
          bound = static_cast<int>(d);
          chosen = j;
        }
      }
    }
    // If this fails, nothing changes, so the remaining passes repeat it without effect.
    if (chosen < targets.size()) {
      node = targets[chosen];
      route.push_back(node);
      if (node == goal) break;
    }
  }
  return route;
}

bool route_reaches(const std::vector<int>& route, int goal) {
  return !route.empty() && route.back() == goal;
}

}  // namespace tq::content
