// --camera-check: watches the follow camera through a match, frame by frame,
// and logs each stretch of frames in which a player would not see the tank:
// the camera inside an obstacle or the ground, something still between the
// camera and the tank's turret, or the turret outside the view. Moving bodies
// (other tanks, wrecks) do not count; they pass.
#pragma once

#include <string>

#include <glm/glm.hpp>

namespace tq::app {

// What a camera at `camera` (looking along `forward`, `up` its up, with a
// field of view of `fov_degrees` on a screen `aspect` wide to one high, framed
// as view_window frames it) would fail to show of a turret at `turret`: empty
// when it shows it.
std::string camera_fault(const glm::vec3& camera, const glm::vec3& forward, const glm::vec3& up,
                         float fov_degrees, float aspect, const glm::vec3& turret,
                         uint32_t sight_mask, bool tall_spans_width = false);

void install_camera_check();

}  // namespace tq::app
