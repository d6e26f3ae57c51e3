// The touch controls: the on-screen stick (knob within its radius, values in
// hundredths, the 0.01 release marker, spring-back), the controller's
// forwarding to the player's tank, and the world-object stick reader.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera_input/joystick.h"
#include "camera_input/joystick2.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "match/principal.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

using testing::TestContext;

// Takes the stick's messages in place of the controller.
class StickRecorder : public Behaviour {
  TQ_COMPONENT(StickRecorder)
 public:
  // Both constructors are spelled out, so the component can be created with no arguments and also
  // copied.
  StickRecorder() = default;
  StickRecorder(const StickRecorder&) = default;
  // Holds each message as an axis letter and its value, in order of arrival. Tests index into it,
  // so x before y is part of what they check, and one that wants a fresh count clears it first.
  std::vector<std::pair<char, float>> got;
  void joyx(float h) { got.push_back({'x', h}); }
  void joyy(float v) { got.push_back({'y', v}); }
};

// The stick is handed the recorder's GameObject rather than a StickRecorder, so these registered
// names are what ties its messages to the two methods. They must stay spelled as the stick sends
// them.
TQ_TYPE(StickRecorder) {
  return TypeBuilder<StickRecorder>("StickRecorder")
      .message("joyx", &StickRecorder::joyx)
      .message("joyy", &StickRecorder::joyy);
}

// A tank that gets no calls of its own, with a missile template and a muzzle,
// so each shot leaves a "misil(Clone)".
MoveTank& quiet_tank(GameObject& obj) {
  MoveTank& t = obj.add_component<MoveTank>();
  // Disabled, the tank runs no frame code that could use up or overwrite the axis values a test
  // reads back. Direct calls on it still work.
  t.set_enabled(false);
  // The template's name matters: a copy of it is called "misil(Clone)", which is the name shots()
  // searches for.
  t.misil = &create_template("misil");
  t.disparo = &create_object("disparo", &obj);
  return t;
}

// Counts the clones in the scene at this moment, not the shots fired so far, so a missile that was
// destroyed would drop out of the number.
int shots() {
  return static_cast<int>(find_all("misil(Clone)").size());
}

// --- Joystick -------------------------------------------------------------------

const glm::vec2 kStickAt(-500.0f, -200.0f);  // canvas units

// Puts a real Joystick and its knob on a canvas, with the recorder's object standing where the
// controller would be. Most tests call the pointer handlers directly and then read the knob's
// offset and the recorded messages.
class Stick : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.build([this] {
      rec = &create_object("Camera").add_component<StickRecorder>();
      GameObject& canvas = create_object("Canvas");
      canvas.add_component<Canvas>();
      canvas.add_component<RectTransform>();
      GameObject& stick = create_object("joystick", &canvas);
      stick.add_component<RectTransform>().set_size(320.0f, 320.0f);
      stick.transform().set_local_position(glm::vec3(kStickAt, 0.0f));
      // The knob starts beside the stick on the canvas, over its centre.
      GameObject& k = create_object("knob", &canvas);
      k.add_component<RectTransform>().set_size(140.0f, 140.0f);
      k.transform().set_local_position(glm::vec3(kStickAt, 0.0f));
      // The knob and the receiver are assigned inside build, ahead of the first step, because by
      // the end of that first frame the knob must already hang under the stick.
      joy = &stick.add_component<Joystick>();
      joy->handle = k.get_component<RectTransform>();
      joy->mainc = &rec->game_object();
      knob = &k;
    });
    // Runs the first frame, after which the knob is a child of the stick. Without it offset()
    // would still give canvas coordinates.
    ctx.step();
  }
  // A pointer event at a canvas point, on a 1920×1080 screen.
  static PointerEvent at(glm::vec2 canvas_point) {
    PointerEvent e;
    e.screen_size = {1920.0f, 1080.0f};
    // The conversion uses the same screen size that the event carries, so a handler can turn the
    // pixel back into the canvas point whatever size the test window has.
    e.position = Canvas::canvas_to_screen(canvas_point, e.screen_size);
    return e;
  }
  // The local position equals the distance from the stick's centre once the knob is the stick's
  // child and no longer the canvas's.
  glm::vec2 offset() const { return glm::vec2(knob->transform().local_position()); }

  TestContext ctx;
  StickRecorder* rec = nullptr;
  Joystick* joy = nullptr;
  GameObject* knob = nullptr;
};

TEST_F(Stick, BeforeItsFirstFrameTheKnobJoinsTheStickWhereItIs) {
  EXPECT_EQ(knob->transform().parent(), &joy->game_object());
  // Joining must keep the knob's place on screen. Had its local position been carried over
  // unchanged, the offset would read (-500, -200) instead of zero.
  EXPECT_NEAR(glm::length(offset()), 0.0f, 1e-4f);
  // Set before the first frame; the knob was centred, so that frame ended it.
  EXPECT_FALSE(joy->_returnHandle);
  // An assertion rather than an expectation, since the next line dereferences the canvas.
  ASSERT_NE(joy->_canvas.get(), nullptr);
  EXPECT_EQ(&joy->_canvas->game_object(), find("Canvas"));
}

struct DragCase {
  const char* what;
  glm::vec2 finger;  // from the stick's centre, canvas units
  glm::vec2 knob;
};

class StickDrag : public Stick, public ::testing::WithParamInterface<DragCase> {};

// Press and drag run without a frame between them, so the knob moves and the messages go out
// inside on_drag itself. One drag yields exactly two messages, x and then y.
TEST_P(StickDrag, SendsTheKnobOffsetInHundredths) {
  const DragCase& c = GetParam();
  joy->on_pointer_down(at(kStickAt));
  EXPECT_TRUE(rec->got.empty()) << "a press sends nothing";
  EXPECT_FALSE(joy->_returnHandle);
  joy->on_drag(at(kStickAt + c.finger));
  EXPECT_NEAR(offset().x, c.knob.x, 1e-3f);
  EXPECT_NEAR(offset().y, c.knob.y, 1e-3f);
  ASSERT_EQ(rec->got.size(), 2u);
  EXPECT_EQ(rec->got[0].first, 'x');
  EXPECT_NEAR(rec->got[0].second, c.knob.x / 100.0f, 1e-5f);
  EXPECT_EQ(rec->got[1].first, 'y');
  EXPECT_NEAR(rec->got[1].second, c.knob.y / 100.0f, 1e-5f);
}

// The knob is held within 40 units of the centre, keeping its direction. A finger at (300, 400) is
// 500 away, so it is scaled by 40/500 to (24, 32), and 0.24 and 0.32 are sent.
INSTANTIATE_TEST_SUITE_P(Fingers, StickDrag,
                         ::testing::Values(DragCase{"inside", {20, 10}, {20, 10}},
                                           DragCase{"down_left", {-30, -15}, {-30, -15}},
                                           DragCase{
                                               "far_out_held_on_the_rim", {300, 400}, {24, 32}},
                                           DragCase{"far_left", {-1000, 0}, {-40, 0}}),
                         [](const auto& i) { return std::string(i.param.what); });

// One unit divided by 100 is 0.01, the same value a release sends, so the receiver cannot tell
// this small drag from letting go.
TEST_F(Stick, OneCanvasUnitOffCentreSendsTheReleaseMarker) {
  joy->on_pointer_down(at(kStickAt));
  joy->on_drag(at(kStickAt + glm::vec2(1.0f, 0.0f)));
  ASSERT_EQ(rec->got.size(), 2u);
  EXPECT_EQ(rec->got[0].second, 0.01f);
}

TEST_F(Stick, ReleaseSendsTheMarkerAtOnceAndTheKnobSpringsBackQuietly) {
  joy->on_pointer_down(at(kStickAt));
  joy->on_drag(at(kStickAt + glm::vec2(30.0f, -20.0f)));
  // Drops the pair sent by the drag, so that the two entries checked next can come only from the
  // release.
  rec->got.clear();
  joy->on_pointer_up(at(kStickAt + glm::vec2(30.0f, -20.0f)));
  ASSERT_EQ(rec->got.size(), 2u);
  EXPECT_EQ(rec->got[0], (std::pair<char, float>{'x', 0.01f}));
  EXPECT_EQ(rec->got[1], (std::pair<char, float>{'y', 0.01f}));
  EXPECT_TRUE(joy->_returnHandle);
  EXPECT_NEAR(offset().x, 30.0f, 1e-3f) << "the release does not move the knob";

  // Each frame the offset shrinks by 4 × frame time of itself.
  ctx.step();
  // At 60 frames a second one frame keeps 1 - 4/60 of the offset: 30 becomes 28 and -20 becomes
  // about -18.67. The decay is proportional, so it slows as the knob nears the centre.
  EXPECT_NEAR(offset().x, 30.0f * (1.0f - 4.0f / 60.0f), 1e-3f);
  EXPECT_NEAR(offset().y, -20.0f * (1.0f - 4.0f / 60.0f), 1e-3f);
  // Some 120 further frames shrink the remaining 33.7 units to under a hundredth of a unit.
  ctx.run_for(2.0);
  EXPECT_LT(glm::length(offset()), 0.01f);
  EXPECT_EQ(rec->got.size(), 2u) << "nothing is sent while it springs back";
}

// Goes through UiSystem instead of calling the handlers, so finding the stick under the pointer is
// covered too. The pixels must therefore come from the system's own screen size, not the fixed one
// in at().
TEST_F(Stick, TheMouseOrAFingerReachesItThroughTheInterface) {
  const glm::vec2 screen = UiSystem::screen_size();
  const auto pixel = [&](glm::vec2 p) { return Canvas::canvas_to_screen(kStickAt + p, screen); };
  UiSystem::pointer_down(0, pixel({0, 0}));
  UiSystem::pointer_move(0, pixel({10, 20}));
  ASSERT_EQ(rec->got.size(), 2u);
  EXPECT_NEAR(rec->got[0].second, 0.1f, 1e-4f);
  EXPECT_NEAR(rec->got[1].second, 0.2f, 1e-4f);
  UiSystem::pointer_up(0, pixel({10, 20}));
  // The press added nothing, the move added two messages and the release two more, which makes
  // index 3 the release's y value.
  ASSERT_EQ(rec->got.size(), 4u);
  EXPECT_EQ(rec->got[3].second, 0.01f);
  // A press elsewhere does not reach the stick.
  UiSystem::pointer_down(1, Canvas::canvas_to_screen({600, 300}, screen));
  // The stick is 320 wide around x = -500 and ends at -340, so a press at x = 600 misses it, and
  // the move that follows must not be delivered to it either.
  UiSystem::pointer_move(1, Canvas::canvas_to_screen({620, 300}, screen));
  EXPECT_EQ(rec->got.size(), 4u);
}

// --- the controller's forwarding ------------------------------------------------------

struct ForwardCase {
  float sent;
  float reaches;
};

class StickForward : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(StickForward, TheReleaseMarkerReachesTheTankAsZero) {
  TestContext ctx;
  principal* p = nullptr;
  MoveTank* tank = nullptr;
  ctx.build([&] {
    GameObject& cam = create_object("Camera");
    p = &cam.add_component<principal>();
    // The controller is disabled so that its own frame code stays out of the test; joyx and joyy
    // are called directly.
    p->set_enabled(false);
    tank = &quiet_tank(create_object("Tank"));
    p->ftank = {tank};
  });
  // Both axes start at a value that none of the cases sends, so a call that wrote the wrong axis,
  // or wrote nothing, would show.
  tank->jhorizontal = tank->jvertical = 0.7f;
  p->joyx(GetParam().sent);
  EXPECT_EQ(tank->jhorizontal, GetParam().reaches);
  EXPECT_EQ(tank->jvertical, 0.7f);
  p->joyy(GetParam().sent);
  EXPECT_EQ(tank->jvertical, GetParam().reaches);
}

// Just 0.01 itself is turned into zero. Its neighbours 0.02 and -0.01 pass through unchanged, so
// the match is on the exact value and not on a dead zone around the centre.
INSTANTIATE_TEST_SUITE_P(Values, StickForward,
                         ::testing::Values(ForwardCase{0.01f, 0.0f}, ForwardCase{0.0f, 0.0f},
                                           ForwardCase{0.02f, 0.02f}, ForwardCase{-0.01f, -0.01f},
                                           ForwardCase{0.4f, 0.4f}, ForwardCase{-0.25f, -0.25f}),
                         [](const auto& info) {
                           return "Sends" + testing::gtest_number(info.param.sent) + "Reaches" +
                                  testing::gtest_number(info.param.reaches);
                         });

TEST(StickForward, FireStartsThePlayersShotOnTheController) {
  TestContext ctx;
  principal* p = nullptr;
  ctx.build([&] {
    GameObject& cam = create_object("Camera");
    p = &cam.add_component<principal>();
    p->set_enabled(false);
    p->ftank = {&quiet_tank(create_object("Tank"))};
  });
  // No frame runs between the two calls, so a reload delay or a once-per-frame limit would make
  // the count below fail.
  p->fuego();
  p->fuego();
  EXPECT_EQ(shots(), 2) << "every press fires";
  // Without a player's tank nothing happens.
  p->ftank.clear();
  // With the list empty both calls must return without touching a tank, and the shot count stays
  // at two.
  p->joyx(0.3f);
  p->fuego();
  EXPECT_EQ(shots(), 2);
}

// --- joystick2 ------------------------------------------------------------------------

// The camera at (0, 0, −10) looks along +z at the stick object (tagged "joy")
// on the left and the fire object on the right; `mainc` carries the tank.
class WorldStick : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.build([this] {
      GameObject& c = create_object("cam");
      c.transform().set_position(glm::vec3(0.0f, 0.0f, -10.0f));
      cam = &c.add_component<Camera>();
      GameObject& tank_obj = create_object("Tank");
      tank = &quiet_tank(tank_obj);
      GameObject& s = create_object("stick");
      s.tag = "joy";
      s.transform().set_position(glm::vec3(-3.0f, 1.0f, 0.0f));
      // The press is matched to an object in the world, so the stick and the fire object each need
      // a collider as well as their tag.
      Collider::add_box(s, glm::vec3(1.0f, 1.0f, 0.2f));
      reader = &s.add_component<joystick2>();
      reader->cam = cam;
      reader->mainc = &tank_obj;
      GameObject& f = create_object("fire");
      f.tag = "fire";
      f.transform().set_position(glm::vec3(3.0f, -1.0f, 0.0f));
      Collider::add_box(f, glm::vec3(1.0f, 1.0f, 0.2f));
      stick = &s;
      fire = &f;
    });
    // The first frame lets the reader record where the stick stands, which later serves as its
    // rest position.
    ctx.step();
  }
  // A world point's pixel, top-left origin, as a touch reports it.
  glm::vec2 pixel(const glm::vec3& world) const {
    return glm::vec2(cam->world_to_screen_point(world, UiSystem::screen_size()));
  }
  // Feeds one touch event and runs one frame, so that the reader sees each phase in a frame of its
  // own. Two events fed before a single step could hide the first.
  void touch(TouchPhase ph, int finger, glm::vec2 px) {
    InputFeed::touch(finger, ph, px);
    ctx.step();
  }
  glm::vec2 stick_at() const { return glm::vec2(stick->transform().position()); }

  TestContext ctx;
  Camera* cam = nullptr;
  MoveTank* tank = nullptr;
  joystick2* reader = nullptr;
  GameObject* stick = nullptr;
  GameObject* fire = nullptr;
};

TEST_F(WorldStick, RestIsWhereTheStickStarted) {
  EXPECT_EQ(reader->mx, -3.0f);
  EXPECT_EQ(reader->my, 1.0f);
  EXPECT_EQ(reader->id, 0);
}

TEST_F(WorldStick, BeforeAnyTouchOnTheStickTheFirstFingerDrivesItFromAnywhere) {
  const glm::vec2 empty(960.0f, 900.0f);  // nothing there
  touch(TouchPhase::kBegan, 3, empty);
  EXPECT_FALSE(ctx.log.contains("sefsefsedf"));
  // Pixel y grows downward, so -20 is a move up. A hundred pixels make one unit: 40 right and 20
  // up give 0.4 and 0.2, both as the tank's values and as the stick's shift in the world.
  touch(TouchPhase::kMoved, 3, empty + glm::vec2(40.0f, -20.0f));  // right and up
  EXPECT_NEAR(stick_at().x, -3.0f + 0.4f, 1e-4f);
  EXPECT_NEAR(stick_at().y, 1.0f + 0.2f, 1e-4f);
  EXPECT_NEAR(tank->jhorizontal, 0.4f, 1e-4f);
  EXPECT_NEAR(tank->jvertical, 0.2f, 1e-4f);
  EXPECT_NEAR(reader->px, 40.0f, 1e-4f);
  EXPECT_NEAR(reader->py, 20.0f, 1e-4f);
  // Held still: the stick and the tank stay.
  touch(TouchPhase::kStationary, 3, empty + glm::vec2(40.0f, -20.0f));
  ctx.step(3);
  EXPECT_NEAR(tank->jhorizontal, 0.4f, 1e-4f);
  EXPECT_NEAR(stick_at().x, -2.6f, 1e-4f);
  touch(TouchPhase::kEnded, 3, empty + glm::vec2(40.0f, -20.0f));
  EXPECT_EQ(stick_at(), glm::vec2(-3.0f, 1.0f));
  EXPECT_EQ(tank->jhorizontal, 0.0f);
  EXPECT_EQ(tank->jvertical, 0.0f);
}

struct SquareCase {
  glm::vec2 drag;  // pixels, top-left origin
  glm::vec2 values;
};

// Unlike the canvas stick, whose knob stays in a circle, each axis here is limited separately. A
// drag of (250, -250) is 2.5 on both axes and is cut to (1, 1), while (30, 500) gives 0.3 and -1.
class WorldStickRange : public WorldStick, public ::testing::WithParamInterface<SquareCase> {};

TEST_P(WorldStickRange, EachAxisIsHeldWithinOneUnit) {
  const glm::vec2 start = pixel(glm::vec3(-3.0f, 1.0f, 0.0f));
  touch(TouchPhase::kBegan, 0, start);
  touch(TouchPhase::kMoved, 0, start + GetParam().drag);
  EXPECT_NEAR(tank->jhorizontal, GetParam().values.x, 1e-4f);
  EXPECT_NEAR(tank->jvertical, GetParam().values.y, 1e-4f);
  EXPECT_NEAR(stick_at().x, -3.0f + GetParam().values.x, 1e-4f);
  EXPECT_NEAR(stick_at().y, 1.0f + GetParam().values.y, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Drags, WorldStickRange,
                         ::testing::Values(SquareCase{{250, 0}, {1, 0}},
                                           SquareCase{{-250, 0}, {-1, 0}},
                                           SquareCase{{250, -250}, {1, 1}},  // a corner
                                           SquareCase{{30, 500}, {0.3f, -1}}),
                         [](const auto& info) {
                           return "Drag" + testing::gtest_number(info.param.drag.x) + "x" +
                                  testing::gtest_number(info.param.drag.y);
                         });

// The driving touch is chosen by its place in the touch list, not by finger number. Finger 6 lands
// on the stick as the second touch and takes over from finger 5, which is still down.
TEST_F(WorldStick, AFingerThatBeginsOnTheStickTakesItOver) {
  touch(TouchPhase::kBegan, 5, glm::vec2(960.0f, 900.0f));            // index 0, on nothing
  touch(TouchPhase::kBegan, 6, pixel(glm::vec3(-3.0f, 1.0f, 0.0f)));  // index 1
  EXPECT_EQ(reader->id, 1);
  EXPECT_TRUE(ctx.log.contains("sefsefsedf"));
  touch(TouchPhase::kMoved, 5, glm::vec2(1000.0f, 900.0f));
  EXPECT_EQ(tank->jhorizontal, 0.0f) << "the other finger no longer drives";
  touch(TouchPhase::kMoved, 6, pixel(glm::vec3(-3.0f, 1.0f, 0.0f)) + glm::vec2(-50.0f, 0.0f));
  EXPECT_NEAR(tank->jhorizontal, -0.5f, 1e-4f);
  // The stick's finger lifts: the index is kept.
  touch(TouchPhase::kEnded, 6, glm::vec2(0.0f));
  EXPECT_EQ(tank->jhorizontal, 0.0f);
  ctx.step();
  EXPECT_EQ(reader->id, 1);
}

TEST_F(WorldStick, FireShootsOncePerPress) {
  const glm::vec2 button = pixel(glm::vec3(3.0f, -1.0f, 0.0f));
  touch(TouchPhase::kBegan, 2, button);
  EXPECT_EQ(shots(), 1);
  EXPECT_EQ(reader->id2, 0);
  touch(TouchPhase::kStationary, 2, button);
  ctx.run_for(1.0);
  EXPECT_EQ(shots(), 1) << "holding does not repeat";
  touch(TouchPhase::kEnded, 2, button);
  // The same finger at the same place fires again because a new touch has begun; the full second
  // of holding before it added no shot.
  touch(TouchPhase::kBegan, 2, button);
  EXPECT_EQ(shots(), 2);
}

// The value is written straight to the tank, so a reader that sent zeros in frames without touches
// would wipe it out.
TEST_F(WorldStick, NoTouchNoChange) {
  tank->jhorizontal = 0.3f;
  ctx.step(10);
  EXPECT_EQ(tank->jhorizontal, 0.3f);
  EXPECT_EQ(stick_at(), glm::vec2(-3.0f, 1.0f));
}

}  // namespace
}  // namespace tq
