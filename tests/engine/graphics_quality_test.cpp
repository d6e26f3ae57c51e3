// The graphics level: what the player chose holds; the automatic choice steps
// down while frames come too slowly, once a start has settled, and no further
// than the lowest level.
#include <gtest/gtest.h>

#include "engine/render.h"
#include "render/graphics_internal.h"

namespace tq {
namespace {

class GraphicsLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics::set_level(graphics::kAuto);
    graphics_internal::reset_automatic();
  }
  void TearDown() override { SetUp(); }
  static void frames(int n, double seconds) {
    for (int i = 0; i < n; ++i) graphics_internal::frame_shown(seconds);
  }
};

TEST_F(GraphicsLevel, AutomaticStepsDownOneLevelAWindowWhileFramesAreSlowAndNoFurtherThanLow) {
  EXPECT_EQ(graphics::effective_level(), graphics::kHigh);
  // The first two windows of a start are not judged.
  frames(120, 1.0 / 20.0);
  EXPECT_EQ(graphics::effective_level(), graphics::kHigh);
  frames(60, 1.0 / 20.0);
  EXPECT_EQ(graphics::effective_level(), graphics::kMedium);
  EXPECT_LT(graphics_internal::current().resolution_scale, 1.0f);
  frames(180, 1.0 / 20.0);
  EXPECT_EQ(graphics::effective_level(), graphics::kLow);
  frames(600, 1.0 / 20.0);
  EXPECT_EQ(graphics::effective_level(), graphics::kLow);
  EXPECT_FALSE(graphics_internal::current().shadows);
  EXPECT_FALSE(graphics_internal::current().effects);
  EXPECT_LT(graphics_internal::current().resolution_scale, 1.0f);
}

TEST_F(GraphicsLevel, AutomaticKeepsItsLevelAt60HzAndThroughAFewSlowFrames) {
  frames(600, 1.0 / 60.0);
  EXPECT_EQ(graphics::effective_level(), graphics::kHigh);
  // A hitch of a few frames in every window (a scene loading) moves no median.
  for (int w = 0; w < 10; ++w) {
    frames(5, 0.25);
    frames(55, 1.0 / 60.0);
  }
  EXPECT_EQ(graphics::effective_level(), graphics::kHigh);
  const graphics_internal::Quality high = graphics_internal::current();
  EXPECT_TRUE(high.shadows);
  EXPECT_TRUE(high.effects);
  EXPECT_EQ(high.resolution_scale, 1.0f);
}

TEST_F(GraphicsLevel, AChosenLevelHoldsHoweverSlowTheFrames) {
  for (int level : {graphics::kLow, graphics::kMedium, graphics::kHigh}) {
    graphics::set_level(level);
    frames(600, 1.0 / 10.0);
    EXPECT_EQ(graphics::effective_level(), level);
  }
  graphics::set_level(7);
  EXPECT_EQ(graphics::level(), graphics::kAuto);
  graphics::set_level(-1);
  EXPECT_EQ(graphics::level(), graphics::kAuto);
}

}  // namespace
}  // namespace tq
