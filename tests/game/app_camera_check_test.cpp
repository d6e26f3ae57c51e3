// --camera-check's judgement of one camera pose: what a player would not see
// of the tank's turret, with the follow's own sight layers.
#include <string>

#include <gtest/gtest.h>

#include "app/camera_check.h"
#include "engine/physics.h"
#include "test_context.h"

namespace tq {
namespace {

using testing::TestContext;

constexpr int kObstacleLayer = 8;
constexpr uint32_t kSight = (1u << kObstacleLayer) | 1u;

struct PoseCase {
  const char* what;
  glm::vec3 camera, forward;
  std::string fault;  // how the report begins; empty: the tank is in sight
};

class CameraFault : public ::testing::TestWithParam<PoseCase> {
 protected:
  void SetUp() override {
    ctx.build([] {
      // A wall between z = 4.9 and 5.1, a ledge from z = -10 to -20, and a
      // body that moves (a tank) at x = 5.
      GameObject& wall = create_object("wall");
      wall.layer = kObstacleLayer;
      wall.transform().set_position(glm::vec3(0.0f, 2.0f, 5.0f));
      Collider::add_box(wall, glm::vec3(4.0f, 4.0f, 0.2f));
      GameObject& ledge = create_object("ledge");
      ledge.transform().set_position(glm::vec3(0.0f, 1.5f, -15.0f));
      Collider::add_box(ledge, glm::vec3(10.0f, 3.0f, 10.0f));
      GameObject& other = create_object("other tank");
      other.transform().set_position(glm::vec3(5.0f, 1.0f, 0.0f));
      Collider::add_box(other, glm::vec3(1.0f, 4.0f, 1.0f));
      other.add_component<Rigidbody>().set_use_gravity(false);
    });
    ctx.step();
  }
  TestContext ctx;
};

TEST_P(CameraFault, ReportsWhatHidesTheTurret) {
  const PoseCase& c = GetParam();
  const glm::vec3 turret(0.0f, 1.0f, 0.0f);
  const std::string fault =
      app::camera_fault(c.camera, glm::normalize(c.forward), glm::vec3(0.0f, 1.0f, 0.0f), 90.0f,
                        16.0f / 9.0f, turret, kSight);
  if (c.fault.empty())
    EXPECT_EQ(fault, "");
  else
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
}

INSTANTIATE_TEST_SUITE_P(
    Poses, CameraFault,
    ::testing::Values(
        PoseCase{"in_sight", {0.0f, 3.0f, -5.0f}, {0.0f, -0.3f, 1.0f}, ""},
        PoseCase{"past_the_wall", {0.0f, 3.0f, 8.0f}, {0.0f, -0.2f, -1.0f}, "tank behind wall"},
        PoseCase{"inside_the_ledge", {0.0f, 2.5f, -12.0f}, {0.0f, -0.1f, 1.0f}, "inside ledge"},
        PoseCase{"looking_away", {0.0f, 3.0f, -5.0f}, {0.0f, 0.0f, -1.0f}, "tank out of view"},
        PoseCase{"turret_below_the_view", {0.0f, 3.0f, -1.0f}, {0.0f, 0.0f, 1.0f},
                 "tank out of view"},
        // Seen past another tank: it moves on, so it does not count.
        PoseCase{"past_another_tank", {10.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, ""}),
    [](const auto& i) { return std::string(i.param.what); });

}  // namespace
}  // namespace tq
