// The way over the waypoint network: every few frames the autopilot ranks
// the waypoints it can see by (distance to it, less an arrival radius) +
// (shortest way from it to the goal), and steers at the best one, or at the
// goal itself once that is the nearer way.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "tanks/adonde.h"
#include "tanks/move_tank.h"
#include "tools/autopilot_parts.h"

namespace tq::tools::pilot {
namespace {

constexpr float kArrival = 4.0f;       // a waypoint this near counts as reached
constexpr float kRoom = 1.6f;          // half the width a tank needs to get by
constexpr float kCrowdRadius = 35.0f;  // enemy tanks make the ground this near dear
constexpr float kSightRadius = 70.0f;  // ... and what they see this near
constexpr float kKeepWay = 1.15f;      // the way taken stays while no more than this much longer
constexpr float kKeepWayUnits = 10.0f;  // ... and this

struct Node {
  GameObject* obj = nullptr;
  glm::vec3 pos{0.0f};
  std::vector<int> in;  // nodes with an edge to this one
};

// The active waypoints under `obj`, depth first, into nodes[0, used): the
// nodes keep their lists' memory from one plan to the next.
void collect(GameObject& obj, std::vector<Node>& nodes, size_t& used) {
  for (GameObject* c : obj.transform().children()) {
    if (!c->active_in_hierarchy()) continue;
    if (c->get_component<adonde>()) {
      if (used == nodes.size()) nodes.emplace_back();
      Node& n = nodes[used++];
      n.obj = c;
      n.pos = c->transform().position();
      n.in.clear();
    }
    collect(*c, nodes, used);
  }
}

}  // namespace

glm::vec3 plan(const MoveTank& tank, const glm::vec3& target,
               const std::vector<glm::vec3>& enemies, const glm::vec3& kept) {
  see_ground();
  const glm::vec3 here = tank.transform().position();
  const float room = kRoom;
  const bool target_in_sight = clear_path(here, target, room);
  if (target_in_sight && flat_distance(here, target) < 30.0f) return target;
  // Ground near enemy tanks is dear: the way round them is worth some length.
  // And ground in their sight: a robot turning on its way fires at whatever
  // its nose sweeps over.
  auto crowd = [&](const glm::vec3& p) {
    float c = 0.0f;
    for (const glm::vec3& e : enemies) {
      const float d = flat_distance(p, e);
      c += 3.0f * std::max(0.0f, kCrowdRadius - d);
      if (d < kSightRadius && clear_line(e, p)) c += 0.5f * (kSightRadius - d);
    }
    return c;
  };
  GameObject* container = tank.waypointContainer.get();
  if (!container) return target;
  // The lists are kept from one plan to the next.
  static std::vector<Node> nodes;
  static std::vector<std::pair<const GameObject*, int>> index;  // by object, to find a node
  size_t used = 0;
  collect(*container, nodes, used);
  if (used == 0) return target;
  const int count = static_cast<int>(used);
  index.clear();
  for (int i = 0; i < count; ++i) index.emplace_back(nodes[i].obj, i);
  std::sort(index.begin(), index.end());
  for (int i = 0; i < count; ++i) {
    for (const Ref<GameObject>& t : nodes[i].obj->get_component<adonde>()->target) {
      const GameObject* to = t.get();
      auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(to, 0));
      if (it != index.end() && it->first == to) nodes[it->second].in.push_back(i);
    }
  }
  // The goal: the waypoint nearest to the target that sees it.
  int goal = -1;
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i < count; ++i) {
    const float d = flat_distance(nodes[i].pos, target);
    if (d < best && clear_line(nodes[i].pos, target)) {
      best = d;
      goal = i;
    }
  }
  if (goal < 0) return target;
  static std::vector<float> dear, cost;
  static std::vector<bool> done;
  dear.assign(static_cast<size_t>(count), 0.0f);
  for (int i = 0; i < count; ++i) dear[i] = crowd(nodes[i].pos);
  // Shortest way from every node to the goal (edges walked backwards).
  cost.assign(static_cast<size_t>(count), std::numeric_limits<float>::infinity());
  done.assign(static_cast<size_t>(count), false);
  cost[goal] = best;
  for (int round = 0; round < count; ++round) {
    int u = -1;
    for (int i = 0; i < count; ++i)
      if (!done[i] && (u < 0 || cost[i] < cost[u])) u = i;
    if (u < 0 || std::isinf(cost[u])) break;
    done[u] = true;
    for (int v : nodes[u].in)
      cost[v] = std::min(cost[v], cost[u] + glm::distance(nodes[v].pos, nodes[u].pos) + dear[v]);
  }
  // The best waypoint in sight; the target itself when that is the shorter way.
  float best_score =
      target_in_sight ? flat_distance(here, target) : std::numeric_limits<float>::infinity();
  glm::vec3 aim = target;
  float kept_score = target_in_sight && flat_distance(kept, target) < 0.5f
                         ? best_score
                         : std::numeric_limits<float>::infinity();
  for (int i = 0; i < count; ++i) {
    if (std::isinf(cost[i])) continue;
    const float score =
        std::max(0.0f, flat_distance(here, nodes[i].pos) - kArrival) + cost[i] + dear[i];
    if (score >= best_score && score >= kept_score) continue;
    if (!clear_path(here, nodes[i].pos, room)) continue;
    if (flat_distance(kept, nodes[i].pos) < 0.5f) kept_score = score;
    if (score < best_score) {
      best_score = score;
      aim = nodes[i].pos;
    }
  }
  // Two ways of nearly the same length: keep to the one taken. As the robots
  // move, the dearer ground moves with them, and a tank that changes its way
  // with every plan turns on the spot between the two.
  // A waypoint reached is passed on from, not kept.
  if (flat_distance(here, kept) > 2.0f * kArrival &&
      kept_score <= best_score * kKeepWay + kKeepWayUnits)
    return kept;
  return aim;
}

}  // namespace tq::tools::pilot
