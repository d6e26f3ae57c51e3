// The real window: a small scene drawn by the OpenGL backend into an
// off-screen SDL window (Mesa's software rasteriser serves on machines
// without a GPU), read back through a screenshot. Skips with a message where
// no window can be opened at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// SDL's own event queue: these tests push device events into it.
#include <SDL2/SDL.h>
#include <stb/stb_image.h>

#include "engine/app.h"
#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "gl/static_batch.h"
#include "sdl/sdl_audio.h"
#include "test_context.h"

namespace tq {
namespace {

constexpr int kW = 480, kH = 270;

struct Image8 {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  glm::vec3 at(int x, int y) const {
    const size_t i = static_cast<size_t>((y * w + x) * 4);
    return {px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f};
  }
  glm::vec3 at(const glm::vec2& p) const {
    return at(static_cast<int>(p.x), static_cast<int>(p.y));
  }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No display: SDL's off-screen driver (EGL); no sound card: the dummy driver.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    EngineOptions opt;
    opt.headless = false;
    opt.width = kW;
    opt.height = kH;
    opt.vsync = false;
    std::string error;
    if (!Engine::init(opt, error)) GTEST_SKIP() << "no window on this machine: " << error;
    Scenes::clear_registry();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("tq_window_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!Engine::is_initialized()) return;
    Scenes::clear_registry();
    Engine::shutdown();
  }

  void build(const std::function<void()>& builder) {
    Scenes::register_scene(0, "window test", builder);
    Scenes::load_now(0);
  }
  Image8 shoot(const std::string& name) {
    Image8 img;
    const std::string path = (dir_ / name).string();
    if (!Engine::screenshot(path)) {
      ADD_FAILURE() << "screenshot failed";
      return img;
    }
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 4);
    if (!data) {
      ADD_FAILURE() << "not a PNG: " << path;
      return img;
    }
    img.px.assign(data, data + static_cast<size_t>(img.w * img.h * 4));
    stbi_image_free(data);
    return img;
  }

  std::filesystem::path dir_;
};

MaterialPtr material(glm::vec4 color, ShaderKind kind = ShaderKind::kLit) {
  auto m = std::make_shared<Material>();
  m->color = color;
  m->shader = kind;
  return m;
}

GameObject& shape(const char* name, std::shared_ptr<Mesh> mesh, MaterialPtr m, glm::vec3 pos) {
  GameObject& o = create_object(name);
  o.transform().set_position(pos);
  auto& r = o.add_component<MeshRenderer>();
  r.mesh = std::move(mesh);
  r.set_shared_material(std::move(m));
  return o;
}

// Ground, a red and a blue box, a floating box over a bare patch, a light
// from straight above, and a camera looking down on it all.
void world() {
  GameObject& cam = create_object("Camera");
  cam.transform().set_position({0, 8, -12});
  cam.transform().look_at({0, 0, 0});
  cam.add_component<Camera>().is_main = true;
  GameObject& sun = create_object("Sun");
  sun.transform().set_euler_angles({90, 0, 0});
  sun.add_component<Light>();
  shape("ground", meshes::plane(60, 60), material({0.35f, 0.7f, 0.3f, 1}), {0, 0, 0});
  shape("red", meshes::box({2, 2, 2}), material({0.9f, 0.1f, 0.1f, 1}), {-3, 1, 0});
  shape("blue", meshes::box({2, 2, 2}), material({0.1f, 0.2f, 0.95f, 1}), {3, 1, 0});
  shape("cloud", meshes::box({2, 0.4f, 2}), material({1, 1, 1, 1}), {0, 3, 4});
}

glm::vec2 pixel_of(const glm::vec3& world_point) {
  const glm::vec3 s = Camera::main()->world_to_screen_point(world_point, {kW, kH});
  return {s.x, s.y};
}

TEST_F(WindowTest, DrawsTheLitWorldUnderItsSky) {
  build(world);
  Engine::frame(1.0 / 60);
  Engine::frame(1.0 / 60);
  const Image8 img = shoot("world.png");
  ASSERT_EQ(img.w, kW);
  ASSERT_EQ(img.h, kH);
  const glm::vec3 red = img.at(pixel_of({-3, 2, 0}));  // the red box's lit top
  EXPECT_GT(red.r, red.g + 0.3f);
  EXPECT_GT(red.r, red.b + 0.3f);
  const glm::vec3 blue = img.at(pixel_of({3, 2, 0}));
  EXPECT_GT(blue.b, blue.r + 0.3f);
  const glm::vec3 grass = img.at(pixel_of({-6, 0, -4}));
  EXPECT_GT(grass.g, grass.r);
  EXPECT_GT(grass.g, grass.b);
  const glm::vec3 sky = img.at(kW / 2, 2);
  EXPECT_GT(sky.b, sky.r);
  EXPECT_GT(sky.b, 0.5f);
}

TEST_F(WindowTest, TheLightCastsShadowsOnTheGround) {
  build(world);
  Engine::frame(1.0 / 60);
  const Image8 img = shoot("shadow.png");
  // Straight under the floating box, and beside it.
  const glm::vec3 shade = img.at(pixel_of({0, 0, 4}));
  const glm::vec3 sun = img.at(pixel_of({0, 0, 8}));
  EXPECT_LT(shade.g, sun.g * 0.8f) << "shadow " << shade.g << " vs lit " << sun.g;
  // Switching shadows off lights the patch.
  find("Sun")->get_component<Light>()->shadows = false;
  Engine::frame(1.0 / 60);
  const Image8 lit = shoot("no_shadow.png");
  EXPECT_GT(lit.at(pixel_of({0, 0, 4})).g, shade.g * 1.2f);
}

// How far two pictures of the same scene are apart: the share of pixels whose
// colour differs by more than a few levels.
double share_unlike(const Image8& a, const Image8& b) {
  if (a.px.size() != b.px.size() || a.px.empty()) return 1.0;
  size_t unlike = 0;
  for (size_t i = 0; i < a.px.size(); i += 4)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(a.px[i + c]) - int(b.px[i + c])) > 6) {
        ++unlike;
        break;
      }
  return static_cast<double>(unlike) / static_cast<double>(a.px.size() / 4);
}

// Geometry that stays put is merged after a while; the picture must not change
// with it, and whatever then moves, recolours or hides shows at once.
TEST_F(WindowTest, SettledGeometryLooksTheSameAndStillFollowsChanges) {
  build(world);
  Engine::frame(1.0 / 60);
  const Image8 first = shoot("first.png");
  for (int i = 0; i < gl::StaticBatches::kSettleFrames + 5; ++i) Engine::frame(1.0 / 60);
  const Image8 settled = shoot("settled.png");
  EXPECT_LT(share_unlike(first, settled), 0.002);
  // The floating box's shadow is still on the ground.
  EXPECT_LT(settled.at(pixel_of({0, 0, 4})).g, settled.at(pixel_of({0, 0, 8})).g * 0.8f);

  GameObject* red = find("red");
  red->transform().set_position({-3, 1, -5});
  find("blue")->set_active(false);
  find("cloud")->get_component<MeshRenderer>()->shared_material()->color = {0.9f, 0.8f, 0.1f, 1};
  Engine::frame(1.0 / 60);
  const Image8 changed = shoot("changed.png");
  const glm::vec3 moved = changed.at(pixel_of({-3, 2, -5}));
  EXPECT_GT(moved.r, moved.g + 0.3f) << "the red box at its new place";
  const glm::vec3 left = changed.at(pixel_of({-3, 2, 0}));
  EXPECT_LT(left.r, left.g + 0.1f) << "no red box where it was";
  const glm::vec3 gone = changed.at(pixel_of({3, 2, 0}));
  EXPECT_LT(gone.b, gone.g + 0.1f) << "no blue box once it is hidden";
  const glm::vec3 cloud = changed.at(pixel_of({0, 3.2f, 4}));
  EXPECT_GT(cloud.r, cloud.b + 0.3f) << "the cloud's new colour";
}

TEST_F(WindowTest, DrawsTheCanvasOverTheWorld) {
  build([] {
    world();
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>();
    GameObject& panel = create_object("panel", &canvas);
    auto& rt = panel.add_component<RectTransform>();
    rt.size = {800, 300};
    rt.anchor = {0, 1};
    rt.pivot = {0, 1};
    panel.add_component<Image>().color = {0.05f, 0.05f, 0.08f, 1};
    GameObject& label = create_object("label", &panel);
    label.add_component<RectTransform>().size = {760, 260};
    auto& l = label.add_component<Label>();
    l.text = "¡Ñandú! ¿Sí?";
    l.font_size = 90;
    l.color = {1, 1, 1, 1};
    GameObject& fade = create_object("fade", &canvas);
    fade.add_component<RectTransform>().size = {400, 1080};
    fade.transform().set_local_position({760, 0, 0});
    fade.add_component<Image>().color = {0, 0, 0, 1};
  });
  Engine::frame(1.0 / 60);
  const Image8 img = shoot("canvas.png");
  // The panel covers the top-left 800×300 of the 1920×1080 canvas, a quarter of the
  // window's size here: inside it, dark panel and white letters.
  int bright = 0, dark = 0;
  for (int y = 0; y < 300 * kH / 1080; ++y)
    for (int x = 0; x < 800 * kW / 1920; ++x) {
      const glm::vec3 c = img.at(x, y);
      if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++bright;
      if (c.r < 0.1f && c.g < 0.1f && c.b < 0.12f) ++dark;
    }
  EXPECT_GT(bright, 300) << "no text drawn";
  EXPECT_GT(dark, bright);
  // The black cover on the right edge hides the world there.
  const glm::vec3 cover = img.at(kW - 5, kH / 2);
  EXPECT_LT(cover.r + cover.g + cover.b, 0.05f);
}

TEST_F(WindowTest, TheCanvasScalesWithTheWindowAndTakesTheMouse) {
  int clicks = 0;
  build([&] {
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>();
    GameObject& b = create_object("button", &canvas);
    b.add_component<RectTransform>().size = {400, 200};
    b.add_component<Button>().on_click_code = [&] { ++clicks; };
  });
  EXPECT_EQ(Engine::screen_size(), glm::vec2(kW, kH));
  Engine::frame(1.0 / 60);
  const Image8 img = shoot("button.png");
  // A button without an image gets a plate: blue at the centre, the clear colour at a corner.
  const glm::vec3 c = img.at(kW / 2, kH / 2);
  EXPECT_GT(c.b, 0.6f);
  EXPECT_GT(c.b, c.r + 0.3f);
  EXPECT_LT(img.at(2, 2).b, 0.3f);
  // The centre pixel, as the mouse gives it, presses the button.
  UiSystem::pointer_down(1000, {kW / 2.0f, kH / 2.0f});
  UiSystem::pointer_up(1000, {kW / 2.0f, kH / 2.0f});
  EXPECT_EQ(clicks, 1);
  // Chosen with Tab, it wears a yellow ring just outside its edge (200 canvas units
  // right of its centre, 5 to 18 more for the ring: a quarter of that in pixels here).
  UiFocus::next(false);
  Engine::frame(1.0 / 60);
  const Image8 ring = shoot("focus.png");
  const glm::vec3 edge = ring.at(kW / 2 + (200 + 12) * kW / 1920, kH / 2);
  EXPECT_GT(edge.r, 0.8f);
  EXPECT_GT(edge.g, 0.6f);
  EXPECT_LT(edge.b, 0.4f);
  EXPECT_TRUE(UiFocus::press());
  EXPECT_EQ(clicks, 2);
  UiFocus::clear();
}

TEST_F(WindowTest, ParticlesAndLinesAreDrawnSeeThrough) {
  build([] {
    world();
    GameObject& fx = create_object("sparks");
    fx.transform().set_position({0, 2, -4});
    auto& ps = fx.add_component<ParticleSystem>();
    ps.burst_count = 60;
    ps.start_speed = 0.0f;
    ps.lifetime = 5.0f;
    ps.start_size = ps.end_size = 1.5f;
    ps.start_color = ps.end_color = {1.0f, 0.9f, 0.1f, 1.0f};
    ps.additive = true;
    GameObject& arrow = create_object("arrow");
    auto& line = arrow.add_component<LineRenderer>();
    line.positions = {{-8, 0.05f, -6}, {-4, 0.05f, -6}};
    line.width = 1.0f;
    line.start_color = line.end_color = {1, 0, 1, 1};
  });
  Engine::frame(1.0 / 60);
  const Image8 img = shoot("fx.png");
  const glm::vec3 spark = img.at(pixel_of({0, 2, -4}));
  EXPECT_GT(spark.r, 0.9f);
  EXPECT_GT(spark.g, 0.8f);
  const glm::vec3 line = img.at(pixel_of({-6, 0.05f, -6}));
  EXPECT_GT(line.r, 0.8f);
  EXPECT_GT(line.b, 0.8f);
  EXPECT_LT(line.g, 0.3f);
}

// Device events as SDL delivers them, pushed into its queue.
void push_key(SDL_Keycode sym, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  SDL_PushEvent(&e);
}
void push_mouse(int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

TEST_F(WindowTest, KeysAndTheMouseReachTheGame) {
  int clicks = 0;
  build([&] {
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>();
    GameObject& b = create_object("button", &canvas);
    b.add_component<RectTransform>().size = {400, 200};
    b.add_component<Button>().on_click_code = [&] { ++clicks; };
  });
  push_key(SDLK_x, true);
  push_key(SDLK_RIGHT, true);
  Engine::frame(1.0 / 60);
  EXPECT_TRUE(Input::get_key_down(Key::kX));
  EXPECT_GT(Input::get_axis("Horizontal"), 0.0f);
  push_key(SDLK_x, false);
  push_key(SDLK_RIGHT, false);
  Engine::frame(1.0 / 60);
  EXPECT_TRUE(Input::get_key_up(Key::kX));
  // The left button on the button's centre: a finger for the game and a click for the UI.
  push_mouse(kW / 2, kH / 2, true);
  Engine::frame(1.0 / 60);
  ASSERT_EQ(Input::touch_count(), 1);
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kBegan);
  EXPECT_EQ(Input::get_touch(0).position, glm::vec2(kW / 2, kH - kH / 2));  // y up
  EXPECT_TRUE(UiSystem::pointer_over_ui(1000));
  push_mouse(kW / 2, kH / 2, false);
  Engine::frame(1.0 / 60);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kEnded);
}

void push_mouse_move(int x, int y, bool held) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.state = held ? SDL_BUTTON_LMASK : 0;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// Counts the changes of the slider it is bound to.
class SliderWatch : public Behaviour {
  TQ_COMPONENT(SliderWatch)
 public:
  SliderWatch() = default;
  SliderWatch(const SliderWatch&) = default;
  int changes = 0;
  void changed() { ++changes; }
};
TQ_TYPE(SliderWatch) {
  return TypeBuilder<SliderWatch>("SliderWatch").message("changed", &SliderWatch::changed);
}

TEST_F(WindowTest, ADragIsOneSliderChangeAFrameToTheLastPlaceTheMouseReported) {
  Slider* slider = nullptr;
  SliderWatch* watch = nullptr;
  build([&] {
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>();
    GameObject& s = create_object("slider", &canvas);
    s.add_component<RectTransform>().size = {1600, 200};
    slider = &s.add_component<Slider>();
    GameObject& w = create_object("watch");
    watch = &w.add_component<SliderWatch>();
    slider->bind(w, "changed");
  });
  const int y = kH / 2;
  push_mouse(kW / 4, y, true);
  Engine::frame(1.0 / 60);
  ASSERT_EQ(watch->changes, 1);  // the press moves the slider under it
  const float pressed_at = slider->value();
  // A frame's worth of reports of a fast mouse: one change, to the last place.
  for (int x = kW / 4 + 8; x <= kW / 2; x += 8) push_mouse_move(x, y, true);
  Engine::frame(1.0 / 60);
  EXPECT_EQ(watch->changes, 2);
  EXPECT_GT(slider->value(), pressed_at);
  const float dragged_to = slider->value();
  push_mouse_move(kW / 2, y, true);  // the place it already is: no change
  Engine::frame(1.0 / 60);
  EXPECT_EQ(watch->changes, 2);
  EXPECT_EQ(slider->value(), dragged_to);
  // A key between the moves keeps a move on each side of it.
  push_mouse_move(kW / 2 + 10, y, true);
  push_mouse_move(kW / 2 + 20, y, true);
  push_key(SDLK_x, true);
  push_mouse_move(kW / 2 + 30, y, true);
  push_mouse_move(kW / 2 + 40, y, true);
  Engine::frame(1.0 / 60);
  EXPECT_EQ(watch->changes, 4);
  EXPECT_TRUE(Input::get_key_down(Key::kX));
  // Moves after the release drag nothing; the release itself keeps its place.
  const float before_release = slider->value();
  push_mouse_move(kW / 2 + 50, y, true);
  push_mouse(kW / 2 + 50, y, false);
  push_mouse_move(kW / 2 + 90, y, false);
  push_mouse_move(kW / 2 + 100, y, false);
  Engine::frame(1.0 / 60);
  EXPECT_EQ(watch->changes, 5);
  EXPECT_GT(slider->value(), before_release);
  const float released_at = slider->value();
  push_key(SDLK_x, false);
  push_mouse_move(kW - 10, y, false);
  Engine::frame(1.0 / 60);
  EXPECT_EQ(watch->changes, 5);
  EXPECT_EQ(slider->value(), released_at);
}

TEST_F(WindowTest, LosingFocusTellsTheGameAndLetsGoOfHeldKeys) {
  build([] { create_object("x"); });
  int lost = 0;
  Engine::add_focus_lost_hook([&] { ++lost; });
  push_key(SDLK_UP, true);
  Engine::frame(1.0 / 60);
  EXPECT_TRUE(Input::get_key(Key::kUp));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&e);
  Engine::frame(1.0 / 60);
  EXPECT_EQ(lost, 1);
  Engine::frame(1.0 / 60);
  EXPECT_FALSE(Input::get_key(Key::kUp));  // no key stays stuck while the window is away
}

TEST_F(WindowTest, F3OutlinesTheColliders) {
  build([] {
    world();
    GameObject& crate = create_object("crate");
    crate.transform().set_position({0, 1, -6});
    Collider::add_box(crate, {2, 2, 2});
  });
  auto cyan_near = [](const Image8& img, const glm::vec2& p) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const glm::vec3 c = img.at(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy);
        if (c.g > 0.85f && c.b > 0.85f && c.r < 0.45f) return true;
      }
    return false;
  };
  const glm::vec2 edge = pixel_of({0, 2, -7});  // the middle of the box's top front edge
  Engine::frame(1.0 / 60);
  EXPECT_FALSE(cyan_near(shoot("plain.png"), edge));
  push_key(SDLK_F3, true);
  push_key(SDLK_F3, false);
  Engine::frame(1.0 / 60);
  EXPECT_TRUE(cyan_near(shoot("colliders.png"), edge));
}

TEST_F(WindowTest, TheFrameFollowsTheWindowsSize) {
  build(world);
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, 640, 360);
  Engine::frame(1.0 / 60);
  Engine::frame(1.0 / 60);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w != 640) GTEST_SKIP() << "this video driver keeps the window at its size";
  EXPECT_EQ(Engine::screen_size(), glm::vec2(640, 360));
  EXPECT_EQ(UiSystem::screen_size(), glm::vec2(640, 360));
  const Image8 img = shoot("resized.png");
  EXPECT_EQ(img.w, 640);
  EXPECT_EQ(img.h, 360);
}

// A phone held upright, its camera spanning the field across the width: the
// boxes are drawn where the camera's screen points put them, and the sky keeps
// to the top, above a square view's horizon.
TEST_F(WindowTest, AnUprightWindowDrawsWhatItsCameraFrames) {
  build(world);
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, kH, kW);
  Camera::main()->tall_spans_width = true;
  Engine::frame(1.0 / 60);
  Engine::frame(1.0 / 60);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w != kH) GTEST_SKIP() << "this video driver keeps the window at its size";
  const Image8 img = shoot("upright.png");
  ASSERT_EQ(img.w, kH);
  ASSERT_EQ(img.h, kW);
  Camera& cam = *Camera::main();
  const auto pixel = [&cam](const glm::vec3& p) {
    return glm::vec2(cam.world_to_screen_point(p, glm::vec2(kH, kW)));
  };
  const glm::vec3 red = img.at(pixel({-3, 2, 0}));
  EXPECT_GT(red.r, red.g + 0.3f);
  EXPECT_GT(red.r, red.b + 0.3f);
  const glm::vec3 blue = img.at(pixel({3, 2, 0}));
  EXPECT_GT(blue.b, blue.r + 0.3f);
  // Ground nearly under the camera, below what a view framed on the height shows.
  const glm::vec3 near_ground(0, 0, -11);
  cam.tall_spans_width = false;
  ASSERT_GT(pixel(near_ground).y, static_cast<float>(kW));
  cam.tall_spans_width = true;
  const glm::vec3 grass = img.at(pixel(near_ground));
  EXPECT_GT(grass.g, grass.r);
  EXPECT_GT(grass.g, grass.b);
  const glm::vec3 sky = img.at(kH / 2, 2);
  EXPECT_GT(sky.b, sky.r);
}

// The phones' renderer: the same frame from an OpenGL ES 3.0 context.
TEST(WindowOnOpenGlEs, DrawsTheSameWorld) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("TQ_GL_ES", "1", 1);
  testing::LogRecorder log;
  EngineOptions opt;
  opt.headless = false;
  opt.width = kW;
  opt.height = kH;
  std::string error;
  const bool up = Engine::init(opt, error);
  unsetenv("TQ_GL_ES");
  if (!up) GTEST_SKIP() << "no window on this machine: " << error;
  if (!log.contains("OpenGL ES")) {
    Engine::shutdown();
    GTEST_SKIP() << "no OpenGL ES context here; the desktop one was made";
  }
  Scenes::clear_registry();
  Scenes::register_scene(0, "es", world);
  Scenes::load_now(0);
  Engine::frame(1.0 / 60);
  const std::string path = ::testing::TempDir() + "/tq_window_es.png";
  ASSERT_TRUE(Engine::screenshot(path));
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_TRUE(px);
  const glm::vec2 red = pixel_of({-3, 2, 0});
  const unsigned char* p = px + (static_cast<int>(red.y) * w + static_cast<int>(red.x)) * 4;
  EXPECT_GT(p[0], p[1] + 70);
  EXPECT_GT(p[0], p[2] + 70);
  EXPECT_GT(px[(2 * w + w / 2) * 4 + 2], 128);  // the sky
  stbi_image_free(px);
  Scenes::clear_registry();
  Engine::shutdown();
}

TEST(SoundDevice, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::LogRecorder log;
  sdl::AudioDevice::forget_reported_silence();
  sdl::AudioDevice a, b;
  EXPECT_FALSE(a.open());
  EXPECT_FALSE(b.open());
  a.update();  // harmless without a device
  EXPECT_EQ(log.count("the game runs silent"), 1);
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

// On a machine without a sound card, ALSA's own complaints stay off the
// terminal: the game's one line says it runs silent.
TEST(SoundDevice, AProbeWithoutASoundCardSaysItInOneLineOfItsOwn) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  const std::string path = ::testing::TempDir() + "/tq_alsa_stderr.txt";
  std::fflush(stderr);
  const int kept = dup(2);
  FILE* capture = std::fopen(path.c_str(), "w");
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), 2);
  testing::LogRecorder log;
  sdl::AudioDevice::forget_reported_silence();
  sdl::AudioDevice device;
  const bool opened = device.open();
  std::fflush(stderr);
  dup2(kept, 2);
  close(kept);
  std::fclose(capture);
  device.close();
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  if (opened) GTEST_SKIP() << "this machine has a sound card";
  std::ifstream in(path);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
  EXPECT_EQ(log.count("the game runs silent"), 1);
  EXPECT_NE(printed.find("no sound device ("), std::string::npos) << printed;
}

TEST(SoundDevice, TheMixerFollowsThePlayingSources) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = old ? old : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  testing::TestContext ctx;
  sdl::AudioDevice device;
  if (!device.open()) GTEST_SKIP() << "SDL's dummy sound driver is not available";
  auto clip = std::make_shared<AudioClip>();
  clip->samples.assign(44100, 0.25f);
  AudioSource* src = nullptr;
  ctx.build([&] {
    GameObject& o = create_object("engine sound");
    src = &o.add_component<AudioSource>();
    src->clip = clip;
    src->loop = true;
  });
  device.update();
  EXPECT_EQ(device.voice_count(), 0);
  src->play();
  device.update();
  EXPECT_EQ(device.voice_count(), 1);
  // A hidden object falls silent, and so does its voice.
  src->game_object().set_active(false);
  ctx.step();
  device.update();
  EXPECT_EQ(device.voice_count(), 0);
  device.close();
  if (old)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tq

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
