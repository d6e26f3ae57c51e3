// The map as the game scene builds it from map.toml: solid ground with holes a
// tank falls through, walls and cover that robots and the follow camera treat
// as obstacles, ramps that are driven on, markings that are only drawn, and the
// coins where the file lays them.
#include <string>

#include <gtest/gtest.h>

#include "content/content.h"
#include "content/content_internal.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "test_context.h"

namespace tq {
namespace {

class Map : public ::testing::Test {
 protected:
  void SetUp() override {
    content::register_scenes();
    Scenes::load_now(content::kGameScene);
    ctx.step(2);
  }
  const content::MapData& map() const { return content::game_data().map; }
  testing::TestContext ctx;
};

TEST_F(Map, ATankDropsOutOfTheLevelOverEveryHoleAndStandsBesideIt) {
  ASSERT_FALSE(map().holes.empty());
  for (const content::Hole& h : map().holes) {
    const glm::vec3 over(h.centre.x, 1.0f, h.centre.y);
    // A step off the hole, towards the middle of the map, is floor.
    const glm::vec3 beside =
        over - glm::vec3(glm::sign(h.centre.x), 0.0f, 0.0f) * (h.size.x * 0.5f + 3.0f);
    Ref<GameObject> falling =
        instantiate(*content::templates().tanks[0].get(), over, glm::quat(1, 0, 0, 0));
    Ref<GameObject> standing =
        instantiate(*content::templates().tanks[0].get(), beside, glm::quat(1, 0, 0, 0));
    ctx.run_for(2.0);
    EXPECT_LT(falling->transform().position().y, -1.0f) << "hole at " << h.line;
    EXPECT_GT(standing->transform().position().y, 0.0f) << "beside the hole at " << h.line;
    destroy(*falling);
    destroy(*standing);
    ctx.step(1);
  }
}

TEST_F(Map, WallsAndCoverAreObstaclesRampsAreDrivenOnMarkingsAreOnlyDrawn) {
  int solid = 0;
  for (const content::Box& b : map().boxes) {
    // A ray straight down onto the middle of the box's top face.
    const glm::vec3 above = b.centre + glm::vec3(0.0f, b.size.y + 5.0f, 0.0f);
    RaycastHit obstacle, ground;
    const bool hits_obstacle_layer =
        raycast(above, {0, -1, 0}, b.size.y + 6.0f, content::kObstacleMask, obstacle);
    const bool hits_default =
        raycast(above, {0, -1, 0}, b.size.y + 6.0f, 1u << content::kLayerDefault, ground);
    switch (b.kind) {
      case content::BoxKind::kWall:
      case content::BoxKind::kObstacle:
        ++solid;
        EXPECT_TRUE(hits_obstacle_layer) << b.name;
        if (hits_obstacle_layer) {
          EXPECT_EQ(obstacle.transform_object()->name, b.name);
        }
        break;
      case content::BoxKind::kRamp:
        // On the default layer, so a robot does not turn away from it.
        EXPECT_FALSE(hits_obstacle_layer) << b.name;
        ASSERT_TRUE(hits_default) << b.name;
        EXPECT_EQ(ground.transform_object()->name, b.name);
        break;
      case content::BoxKind::kDeco: {
        GameObject* o = find(b.name);
        ASSERT_NE(o, nullptr) << b.name;
        EXPECT_EQ(o->get_component<Collider>(), nullptr) << b.name;
        break;
      }
    }
  }
  EXPECT_GT(solid, 0);
}

TEST_F(Map, CoinsLieWhereTheFileLaysThem) {
  const std::vector<GameObject*> coins = find_with_tag("coin");
  ASSERT_EQ(coins.size(), map().coins.size());
  for (size_t i = 0; i < coins.size(); ++i)
    EXPECT_LT(glm::distance(coins[i]->transform().position(), map().coins[i]), 1e-3f) << i;
}

}  // namespace
}  // namespace tq
