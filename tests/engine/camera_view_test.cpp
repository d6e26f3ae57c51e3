// The camera's view window on wide, square and upright screens, and the one
// framing that the drawn projection, the rays through pixels and the screen
// points of world positions share.
#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "engine/object.h"
#include "engine/render.h"
#include "test_context.h"

namespace tq {
namespace {

struct WindowCase {
  const char* what;
  float fov;
  float w, h;
  bool spans_width;
  float half_width, half_height, centre_y;
};

class ViewWindowOf : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ViewWindowOf, ScreenShapeAndFraming) {
  const WindowCase& c = GetParam();
  const ViewWindow v = view_window(c.fov, c.w / c.h, c.spans_width);
  EXPECT_NEAR(v.half_width, c.half_width, 1e-4f);
  EXPECT_NEAR(v.half_height, c.half_height, 1e-4f);
  EXPECT_NEAR(v.centre_y, c.centre_y, 1e-4f);
}

// tan 45 = 1 and tan 30 = 0.57735; 1280/720 = 1.77778, 844/390 = 2.16410.
INSTANTIATE_TEST_SUITE_P(
    Screens, ViewWindowOf,
    ::testing::Values(
        WindowCase{"wide", 90.0f, 1280, 720, false, 1.77778f, 1.0f, 0.0f},
        WindowCase{"wide spanning width changes nothing", 90.0f, 1280, 720, true, 1.77778f, 1.0f,
                   0.0f},
        WindowCase{"square", 90.0f, 600, 600, true, 1.0f, 1.0f, 0.0f},
        WindowCase{"upright on its height", 90.0f, 720, 1280, false, 0.5625f, 1.0f, 0.0f},
        WindowCase{"upright across its width", 90.0f, 720, 1280, true, 1.0f, 1.77778f,
                   -0.77778f},
        WindowCase{"tall phone across its width", 90.0f, 390, 844, true, 1.0f, 2.16410f,
                   -1.16410f},
        WindowCase{"menu field upright", 60.0f, 720, 1280, true, 0.57735f, 1.02640f,
                   -0.44905f}),
    testing::NameFromWhat{});

// A wide screen's view is the plain perspective, whatever the framing says.
TEST(CameraView, AWideScreensProjectionIsThePlainPerspective) {
  testing::TestContext ctx;
  Camera* cam = nullptr;
  ctx.build([&] { cam = &create_object("cam").add_component<Camera>(); });
  for (float fov : {60.0f, 90.0f})
    for (float aspect : {16.0f / 9.0f, 4.0f / 3.0f, 1.0f, 19.5f / 9.0f})
      for (bool spans : {false, true}) {
        cam->field_of_view = fov;
        cam->tall_spans_width = spans;
        EXPECT_EQ(cam->projection_matrix(aspect),
                  glm::perspectiveLH_NO(glm::radians(fov), aspect, cam->near_clip, cam->far_clip))
            << fov << " " << aspect << " " << spans;
      }
  // Upright, but framed on its height as before.
  cam->field_of_view = 90.0f;
  cam->tall_spans_width = false;
  EXPECT_EQ(cam->projection_matrix(0.5625f),
            glm::perspectiveLH_NO(glm::radians(90.0f), 0.5625f, cam->near_clip, cam->far_clip));
}

struct ScreenCase {
  const char* what;
  float w, h;
  bool spans_width;
};

class CameraFraming : public ::testing::TestWithParam<ScreenCase> {};

// Whatever is drawn at a pixel is what a ray through that pixel meets, and a
// world point's screen point is the pixel it is drawn at.
TEST_P(CameraFraming, RaysScreenPointsAndTheDrawnViewAgree) {
  const ScreenCase& c = GetParam();
  testing::TestContext ctx;
  Camera* cam = nullptr;
  ctx.build([&] {
    GameObject& o = create_object("cam");
    o.transform().set_position(glm::vec3(4.0f, 6.0f, -9.0f));
    o.transform().set_euler_angles(glm::vec3(14.0f, 30.0f, 0.0f));
    cam = &o.add_component<Camera>();
    cam->field_of_view = 90.0f;
    cam->tall_spans_width = c.spans_width;
  });
  const glm::vec2 screen(c.w, c.h);
  const glm::mat4 view_proj = cam->projection_matrix(c.w / c.h) * cam->view_matrix();
  const std::vector<glm::vec2> pixels = {
      {0.0f, 0.0f}, {c.w, c.h}, {c.w * 0.5f, c.h * 0.5f}, {c.w * 0.2f, c.h * 0.9f}, {c.w, 0.0f}};
  for (const glm::vec2& px : pixels) {
    glm::vec3 origin, dir;
    cam->screen_point_to_ray(px, screen, origin, dir);
    const glm::vec3 point = origin + dir * 7.0f;
    const glm::vec3 back = cam->world_to_screen_point(point, screen);
    EXPECT_NEAR(back.x, px.x, 0.01f) << px.x << "," << px.y;
    EXPECT_NEAR(back.y, px.y, 0.01f) << px.x << "," << px.y;
    const glm::vec4 clip = view_proj * glm::vec4(point, 1.0f);
    ASSERT_GT(clip.w, 0.0f);
    // Clip y up, pixels from the top.
    const glm::vec2 drawn((clip.x / clip.w + 1.0f) * 0.5f * c.w,
                          (1.0f - clip.y / clip.w) * 0.5f * c.h);
    EXPECT_NEAR(drawn.x, px.x, 0.01f) << px.x << "," << px.y;
    EXPECT_NEAR(drawn.y, px.y, 0.01f) << px.x << "," << px.y;
    const float depth = clip.z / clip.w;
    EXPECT_GE(depth, -1.0001f);
    EXPECT_LE(depth, 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, CameraFraming,
                         ::testing::Values(ScreenCase{"wide", 1280, 720, false},
                                           ScreenCase{"wide spanning width", 1280, 720, true},
                                           ScreenCase{"upright on its height", 720, 1280, false},
                                           ScreenCase{"upright across its width", 720, 1280, true},
                                           ScreenCase{"tall phone", 390, 844, true}),
                         testing::NameFromWhat{});

// An upright screen spanning its width shows a square screen's view at its
// top: the line of sight a half width down, the square's top edge at the top,
// its side edges at the sides; on its height the line of sight is centred.
TEST(CameraView, AnUprightScreenAcrossItsWidthShowsTheSquaresViewAtItsTop) {
  testing::TestContext ctx;
  Camera* cam = nullptr;
  ctx.build([&] {
    cam = &create_object("cam").add_component<Camera>();
    cam->field_of_view = 90.0f;
  });
  const glm::vec2 screen(720.0f, 1280.0f);
  const auto at = [&](const glm::vec3& local) {
    return glm::vec2(cam->world_to_screen_point(local * 5.0f, screen));
  };
  cam->tall_spans_width = true;
  EXPECT_NEAR(glm::distance(at({0, 0, 1}), glm::vec2(360, 360)), 0.0f, 0.01f);
  EXPECT_NEAR(glm::distance(at({0, 1, 1}), glm::vec2(360, 0)), 0.0f, 0.01f);
  EXPECT_NEAR(glm::distance(at({1, 0, 1}), glm::vec2(720, 360)), 0.0f, 0.01f);
  EXPECT_NEAR(glm::distance(at({-1, -1, 1}), glm::vec2(0, 720)), 0.0f, 0.01f);
  cam->tall_spans_width = false;
  EXPECT_NEAR(glm::distance(at({0, 0, 1}), glm::vec2(360, 640)), 0.0f, 0.01f);
  EXPECT_NEAR(glm::distance(at({0, 1, 1}), glm::vec2(360, 0)), 0.0f, 0.01f);
  EXPECT_NEAR(at({0.5625f, 0, 1}).x, 720.0f, 0.01f);
}

}  // namespace
}  // namespace tq
