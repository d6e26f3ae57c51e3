// adonde: a waypoint of a level's network, with the waypoints reachable from
// it (directed edges). No run-time behaviour of its own.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "engine/behaviour.h"

namespace tq {

class adonde : public Behaviour {
  TQ_COMPONENT(adonde)
 public:
  adonde() = default;
  adonde(const adonde&) = default;

  std::vector<Ref<GameObject>> target;

  // Debug drawing of the network: a line to each of the first four targets
  // (red, yellow, blue, green in entry order, set entries only) and a sphere
  // of radius 1 at the waypoint.
  struct GuideLine {
    glm::vec3 from, to;
    glm::vec4 color;
  };
  std::vector<GuideLine> guide_lines() const;
  static constexpr float kGuideSphereRadius = 1.0f;
};

}  // namespace tq
