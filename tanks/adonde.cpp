// adonde: a waypoint and its outgoing edges.
#include "tanks/adonde.h"

#include <array>

namespace tq {

TQ_TYPE(adonde) {
  return TypeBuilder<adonde>("adonde").field("target", &adonde::target);
}

std::vector<adonde::GuideLine> adonde::guide_lines() const {
  static constexpr std::array<glm::vec4, 4> kColours = {
      glm::vec4(1.0f, 0.0f, 0.0f, 1.0f),     // red
      glm::vec4(1.0f, 0.92f, 0.016f, 1.0f),  // yellow
      glm::vec4(0.0f, 0.0f, 1.0f, 1.0f),     // blue
      glm::vec4(0.0f, 1.0f, 0.0f, 1.0f)};    // green
  std::vector<GuideLine> out;
  const glm::vec3 from = transform().position();
  // The entry's index picks the colour, so with the first entry unset the second still gets
  // yellow. Entries past the fourth get no line, which also keeps the index inside the colour
  // table.
  for (size_t i = 0; i < target.size() && i < kColours.size(); ++i) {
    if (GameObject* t = target[i].get())
      out.push_back(GuideLine{from, t->transform().position(), kColours[i]});
  }
  return out;
}

}  // namespace tq
