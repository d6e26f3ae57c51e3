// The device-free models the game's components read: UI (sliders, buttons,
// panels, rich text, pointer), input (keys, axes, touches) and audio sources.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/reflect.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "test_context.h"

namespace tq {

// Counts the messages a button or a slider sends it.
class UiProbe : public Behaviour {
  TQ_COMPONENT(UiProbe)
 public:
  UiProbe() = default;
  UiProbe(const UiProbe&) = default;
  int clicks = 0;
  std::vector<float> values;
  Ref<Slider> slider;
  void pulsado() { ++clicks; }
  // Change handlers take no argument: they read the slider, as the game's do.
  void cambia() {
    // Without a live slider nothing is recorded, so a test would see a missing value rather than a
    // crash.
    if (Slider* s = slider.get()) values.push_back(s->value());
  }
};

// bind() names its handler by string, so the names registered here must match the ones build_ui
// passes.
TQ_TYPE(UiProbe) {
  return TypeBuilder<UiProbe>("UiProbe")
      .message("pulsado", &UiProbe::pulsado)
      .message("cambia", &UiProbe::cambia);
}

namespace {

using testing::TestContext;

struct UiScene {
  UiProbe* probe = nullptr;
  Slider* slider = nullptr;
  Button* button = nullptr;
  GameObject* button_obj = nullptr;
};

// Builds one canvas with a button at its centre and a slider 300 units below. The button reaches
// 50 units down and the slider starts 280 down, so they do not overlap and a press at the centre
// meets the button alone.
UiScene build_ui(TestContext& ctx) {
  UiScene s;
  ctx.build([&s] {
    GameObject& receiver = create_object("receiver");
    s.probe = &receiver.add_component<UiProbe>();
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    canvas.add_component<RectTransform>().size = {kCanvasReferenceWidth, kCanvasReferenceHeight};
    GameObject& b = create_object("boton", &canvas);
    b.add_component<RectTransform>().size = {200.0f, 100.0f};
    b.add_component<Image>();
    s.button = &b.add_component<Button>();
    s.button->bind(receiver, "pulsado");
    s.button_obj = &b;
    GameObject& sl = create_object("volumen", &canvas);
    sl.add_component<RectTransform>().size = {400.0f, 40.0f};
    sl.transform().set_local_position({0.0f, -300.0f, 0.0f});
    s.slider = &sl.add_component<Slider>();
    s.slider->bind(receiver, "cambia");
    // cambia reads its value through this reference, so it is set before a test changes the
    // slider.
    s.probe->slider = Ref<Slider>(*s.slider);
  });
  return s;
}

// Four calls leave two values: 0.5 is a change, the second 0.5 is not, 2.0 is stored and reported
// as 1.0, and the silent call stores 0.25 without a message.
TEST(SliderTest, HandlerRunsOnEveryChangeFromCodeButNotForTheSameValue) {
  TestContext ctx;
  UiScene s = build_ui(ctx);
  s.slider->set_value(0.5f);
  s.slider->set_value(0.5f);
  s.slider->set_value(2.0f);  // clamped to the maximum
  s.slider->set_value_without_notify(0.25f);
  EXPECT_EQ(s.probe->values, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(s.slider->value(), 0.25f);
}

TEST(SliderTest, WholeNumbersRoundAndTheRangeClamps) {
  TestContext ctx;
  UiScene s = build_ui(ctx);
  s.slider->min_value = 0.0f;
  s.slider->max_value = 10.0f;
  s.slider->whole_numbers = true;
  // 3.6 rounds to 4. The next value, -5, is clamped to 0, and that is a change from 4, so it is
  // reported too.
  s.slider->set_value(3.6f);
  s.slider->set_value(-5.0f);
  EXPECT_EQ(s.probe->values, (std::vector<float>{4.0f, 0.0f}));
  EXPECT_FLOAT_EQ(s.slider->normalized_value(), 0.0f);
}

TEST(ButtonTest, ClickSendsItsMessageOnlyWhenInteractableAndShown) {
  TestContext ctx;
  UiScene s = build_ui(ctx);
  // The result of click() says whether the message went out, so of the three calls only this one
  // raises the count.
  EXPECT_TRUE(s.button->click());
  s.button->interactable = false;
  EXPECT_FALSE(s.button->click());
  s.button->interactable = true;
  s.button_obj->set_active(false);
  EXPECT_FALSE(s.button->click());
  EXPECT_EQ(s.probe->clicks, 1);
}

TEST(ButtonTest, PointerPressAndReleaseOnTheButtonClicksItOnce) {
  TestContext ctx;
  UiScene s = build_ui(ctx);
  UiSystem::set_screen_size({1920.0f, 1080.0f});
  const glm::vec2 centre{960.0f, 540.0f};  // top-left pixels: the canvas centre
  UiSystem::pointer_down(0, centre);
  EXPECT_TRUE(s.button->pressed());
  EXPECT_TRUE(UiSystem::pointer_over_ui(0));
  UiSystem::pointer_up(0, centre);
  EXPECT_EQ(s.probe->clicks, 1);
  // Pressed on the button, released away from it: no click.
  UiSystem::pointer_down(0, centre);
  // At this screen size one pixel is one canvas unit: (10, 10) is (-950, 530) on the canvas, far
  // outside the button's 100 by 50 half size.
  UiSystem::pointer_up(0, {10.0f, 10.0f});
  EXPECT_EQ(s.probe->clicks, 1);
}

// One row of the mapping table. Pixels count from the top left with y down; canvas units count
// from the centre with y up. The text in what names the case in the test output.
struct CanvasCase {
  const char* what;
  glm::vec2 screen;
  glm::vec2 pixel;
  glm::vec2 canvas;
};

class CanvasMapping : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(CanvasMapping, ScreenPixelsMapToCanvasUnitsAndBack) {
  const CanvasCase& c = GetParam();
  const glm::vec2 p = Canvas::screen_to_canvas(c.pixel, c.screen);
  EXPECT_NEAR(p.x, c.canvas.x, 1e-3f);
  EXPECT_NEAR(p.y, c.canvas.y, 1e-3f);
  // Goes back from the computed point, not from the table's, so the two functions are checked as
  // inverses of each other.
  const glm::vec2 back = Canvas::canvas_to_screen(p, c.screen);
  EXPECT_NEAR(back.x, c.pixel.x, 1e-3f);
  EXPECT_NEAR(back.y, c.pixel.y, 1e-3f);
}

// The rows show the height setting the scale: 1080 canvas units over the screen's height. At
// 960x540 a pixel is two units, so the bottom right corner is ((960 - 480) * 2, (270 - 540) * 2) =
// (960, -540). At 2400x1080 the scale stays 1 and the left edge moves out to -1200. No row is
// narrower than 16:9.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasMapping,
    ::testing::Values(CanvasCase{"top-left corner", {1920, 1080}, {0, 0}, {-960, 540}},
                      CanvasCase{"centre", {1920, 1080}, {960, 540}, {0, 0}},
                      CanvasCase{"half size, twice the units", {960, 540}, {960, 540}, {960, -540}},
                      CanvasCase{"smaller 16:9", {1280, 720}, {640, 0}, {0, 540}},
                      CanvasCase{"wider, more room", {2400, 1080}, {0, 540}, {-1200, 0}}),
    testing::NameFromWhat());

TEST(PanelTest, SlidesOnTheUnscaledClockAndReportsItsState) {
  TestContext ctx;
  Panel* panel = nullptr;
  ctx.build([&] {
    GameObject& canvas = create_object("Canvas");
    canvas.add_component<Canvas>();
    GameObject& p = create_object("panel", &canvas);
    p.add_component<RectTransform>().size = {800.0f, 600.0f};
    panel = &p.add_component<Panel>();
    panel->slide_seconds = 0.5f;
  });
  // With game time stopped, only a panel driven by unscaled time can move at all.
  Time::set_time_scale(0.0f);
  panel->slide_out();
  EXPECT_EQ(panel->state(), Panel::State::kSlidingOut);
  // Half of the 0.5 second slide, so the amount must lie strictly between its ends. The 0.35
  // seconds that follow bring the total to 0.6, past the end with some frames to spare.
  ctx.run_for(0.25);
  EXPECT_EQ(panel->state(), Panel::State::kSlidingOut);
  EXPECT_GT(panel->amount_in(), 0.0f);
  EXPECT_LT(panel->amount_in(), 1.0f);
  ctx.run_for(0.35);
  EXPECT_EQ(panel->state(), Panel::State::kOut);
  EXPECT_FALSE(panel->is_on_screen());
  panel->slide_in();
  // Checked before a frame has run: the panel counts as on screen from the call that starts it
  // sliding in.
  EXPECT_TRUE(panel->is_on_screen());
  ctx.run_for(0.6);
  EXPECT_EQ(panel->state(), Panel::State::kIn);
  EXPECT_FLOAT_EQ(panel->amount_in(), 1.0f);
  // The time scale is global, so leaving it at 0 would stop game time for whatever runs next.
  Time::set_time_scale(1.0f);
}

TEST(RichTextTest, QuadMarkupBecomesAnIconRunBetweenTextRuns) {
  const auto runs = parse_rich_text(
      "x <quad material=1 size=-70 x=0.876 y=0.5 width=0.125 height=0.25 /> 3");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(runs[0].is_icon);
  // The spaces on both sides of the tag belong to the text runs; trimming them would draw the icon
  // against the letters.
  EXPECT_EQ(runs[0].text, "x ");
  EXPECT_TRUE(runs[1].is_icon);
  EXPECT_EQ(runs[1].material, 1);
  // The negative size is passed through as written, neither clamped nor made positive.
  EXPECT_FLOAT_EQ(runs[1].icon_size, -70.0f);
  EXPECT_FLOAT_EQ(runs[1].icon_x, 0.876f);
  EXPECT_FLOAT_EQ(runs[1].icon_y, 0.5f);
  EXPECT_FLOAT_EQ(runs[1].icon_w, 0.125f);
  EXPECT_FLOAT_EQ(runs[1].icon_h, 0.25f);
  EXPECT_EQ(runs[2].text, " 3");
}

TEST(RichTextTest, ABrokenTagStaysInTheTextAsWritten) {
  const std::string text = "ñandú <quad size=abc/> <b>";
  const auto runs = parse_rich_text(text);
  // How the text is cut into runs is left open: it is enough that no run is an icon and that the
  // runs joined give back the same bytes, the accented letters included.
  std::string joined;
  for (const auto& r : runs) {
    EXPECT_FALSE(r.is_icon);
    joined += r.text;
  }
  EXPECT_EQ(joined, text);
}

TEST(InputTest, AKeyTapIsDownForOneFrameThenComesUp) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  // A tap is fed before the step and shows in the frame that step runs. The release needs no call
  // of its own: it comes one frame later.
  InputFeed::key_tap(Key::kX);
  ctx.step();
  EXPECT_TRUE(Input::get_key_down(Key::kX));
  EXPECT_TRUE(Input::get_key(Key::kX));
  EXPECT_TRUE(Input::any_key_down());
  ctx.step();
  EXPECT_FALSE(Input::get_key_down(Key::kX));
  EXPECT_FALSE(Input::get_key(Key::kX));
  EXPECT_TRUE(Input::get_key_up(Key::kX));
  ctx.step();
  EXPECT_FALSE(Input::get_key_up(Key::kX));
}

// get_axis moves towards its target over several frames, while get_axis_raw jumps to -1, 0 or 1.
// After 0.1 seconds the smooth value is still on its way; after 0.6 it is exactly 1.
TEST(InputTest, KeyAxesRiseSmoothlyAndAHeldAxisWins) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  InputFeed::key(Key::kUp, true);
  ctx.run_for(0.1);
  const float early = Input::get_axis("Vertical");
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 1.0f);
  EXPECT_FLOAT_EQ(Input::get_axis_raw("Vertical"), 1.0f);
  ctx.run_for(0.5);
  EXPECT_FLOAT_EQ(Input::get_axis("Vertical"), 1.0f);
  InputFeed::key(Key::kUp, false);
  InputFeed::hold_axis("Horizontal", -0.4f);
  ctx.step();
  // One frame after the release the value has begun to fall; that it is not yet 0 is not required.
  EXPECT_LT(Input::get_axis("Vertical"), 1.0f);
  EXPECT_FLOAT_EQ(Input::get_axis("Horizontal"), -0.4f);
  // Not a number lets go of the axis: with no key down for it the value reads 0, and the NaN
  // itself never reaches the caller.
  InputFeed::hold_axis("Horizontal", NAN);
  ctx.step();
  EXPECT_FLOAT_EQ(Input::get_axis("Horizontal"), 0.0f);
  // Released, the keys drive it again; held again, the held value wins again.
  InputFeed::key(Key::kLeft, true);
  ctx.step();
  EXPECT_FLOAT_EQ(Input::get_axis_raw("Horizontal"), -1.0f);
  EXPECT_LT(Input::get_axis("Horizontal"), 0.0f);
  InputFeed::hold_axis("Horizontal", 0.7f);
  ctx.step();
  EXPECT_FLOAT_EQ(Input::get_axis("Horizontal"), 0.7f);
  // The raw value follows the held one too: 0.7 reads as 1, although the left key is still down
  // and would give -1.
  EXPECT_FLOAT_EQ(Input::get_axis_raw("Horizontal"), 1.0f);
}

TEST(InputTest, ATappedButtonIsDownForOneFrameEachTime) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  // The second pass shows that the first tap let the button come up again; one still held would
  // give no new down edge.
  for (int tap = 0; tap < 2; ++tap) {
    InputFeed::button_tap("Jump");
    ctx.step();
    EXPECT_TRUE(Input::get_button_down("Jump")) << "tap " << tap;
    EXPECT_FALSE(Input::get_button_down("Fire"));
    ctx.step();
    EXPECT_FALSE(Input::get_button_down("Jump")) << "the frame after tap " << tap;
  }
}

TEST(InputTest, TouchesGoThroughTheirPhasesAndAQuickTapIsNotLost) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  UiSystem::set_screen_size({1920.0f, 1080.0f});
  InputFeed::touch(3, TouchPhase::kBegan, {100.0f, 80.0f});
  ctx.step();
  ASSERT_EQ(Input::touch_count(), 1);
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kBegan);
  // Fed as 80 pixels from the top; on a screen 1080 high that is 1080 - 80 = 1000 from the bottom.
  EXPECT_FLOAT_EQ(Input::get_touch(0).position.y, 1000.0f);  // bottom-left origin
  InputFeed::touch(3, TouchPhase::kMoved, {130.0f, 80.0f});
  ctx.step();
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kMoved);
  EXPECT_FLOAT_EQ(Input::get_touch(0).delta_position.x, 30.0f);
  // Nothing was fed for this frame, so the finger turns stationary by itself.
  ctx.step();
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kStationary);
  InputFeed::touch(3, TouchPhase::kEnded, {130.0f, 80.0f});
  ctx.step();
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kEnded);
  // An ended touch is still listed for the frame that reports it and is gone in the next.
  ctx.step();
  EXPECT_EQ(Input::touch_count(), 0);

  // Down and up between two frames: began one frame, ended the next.
  InputFeed::touch(4, TouchPhase::kBegan, {10.0f, 10.0f});
  // Both events arrive before a single step. If they were merged into one frame, the game would
  // miss the beginning or the end, so the end waits for the next frame.
  InputFeed::touch(4, TouchPhase::kEnded, {10.0f, 10.0f});
  ctx.step();
  ASSERT_EQ(Input::touch_count(), 1);
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kBegan);
  ctx.step();
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kEnded);
}

// With button 0 down the mouse appears in the touch list with the same phases as a finger, so code
// that reads touches needs no case for the mouse.
TEST(InputTest, TheMousePressedIsOneMoreFinger) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  UiSystem::set_screen_size({1920.0f, 1080.0f});
  InputFeed::mouse_move({200.0f, 100.0f});
  InputFeed::mouse_button(0, true);
  ctx.step();
  ASSERT_EQ(Input::touch_count(), 1);
  EXPECT_TRUE(Input::mouse_button(0));
  InputFeed::mouse_move({260.0f, 100.0f});
  ctx.step();
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kMoved);
  EXPECT_FLOAT_EQ(Input::mouse_position().x, 260.0f);
  InputFeed::mouse_button(0, false);
  ctx.step();
  EXPECT_EQ(Input::get_touch(0).phase, TouchPhase::kEnded);
}

TEST(InputTest, GamepadTapsCountForTheirPadAndForAnyPad) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  InputFeed::gamepad_tap(2, 15);
  ctx.step();
  EXPECT_TRUE(Input::get_gamepad_button_down(2, 15));
  // Pad 0 stands for any pad, so the tap on pad 2 is seen under 2 and 0 but not under 1.
  EXPECT_TRUE(Input::get_gamepad_button_down(0, 15));
  EXPECT_FALSE(Input::get_gamepad_button_down(1, 15));
  ctx.step();
  EXPECT_FALSE(Input::get_gamepad_button_down(0, 15));
}

// A constant signal at 1000 samples a second keeps the sums plain: 0.5 seconds is 500 samples.
std::shared_ptr<AudioClip> tone(float seconds) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "tone";
  clip->sample_rate = 1000;
  clip->samples.assign(static_cast<size_t>(seconds * 1000.0f), 0.25f);
  return clip;
}

// Particles move only when someone looks at them: one looked at every frame
// and one looked at now and then must be the same to the bit, through bursts,
// a steady stream, a full system, gravity and sizes changed during the run,
// a stop and a new start, and more frames between looks than the system keeps.
TEST(ParticleTest, LookedAtRarelyTheyAreWhereLookedAtEveryFrame) {
  TestContext ctx;
  Ref<ParticleSystem> every, rarely;
  ctx.build([&] {
    // Both systems get the same place, rotation and settings; only how often particles() is called
    // on them differs.
    for (Ref<ParticleSystem>* which : {&every, &rarely}) {
      GameObject& o = create_object("fx");
      o.transform().set_position({1.0f, 2.0f, 3.0f});
      o.transform().set_rotation(glm::quat(glm::radians(glm::vec3(20.0f, 40.0f, 0.0f))));
      ParticleSystem& ps = o.add_component<ParticleSystem>();
      ps.spread = 0.0f;  // straight ahead: the two systems' own random draws play no part
      ps.burst_count = 12;
      // 37 a second living 0.9 seconds would alone come to about 33 particles, more than the limit
      // of 30, so the run also covers a full system.
      ps.emission_rate = 37.0f;
      ps.lifetime = 0.9f;
      ps.start_speed = 3.5f;
      ps.gravity = 9.8f;
      ps.start_size = 0.2f;
      ps.end_size = 1.3f;
      ps.max_particles = 30;
      *which = &ps;
    }
  });
  auto same = [&](const std::string& when) {
    const auto& a = every->particles();
    const auto& b = rarely->particles();
    // Leaves only this lambda on failure, and keeps the loop below from indexing past the shorter
    // list.
    ASSERT_EQ(a.size(), b.size()) << when;
    for (size_t i = 0; i < a.size(); ++i) {
      // Compares bits, not values: a result rounded differently or a zero of the other sign counts
      // as a difference.
      EXPECT_EQ(std::memcmp(&a[i].position, &b[i].position, sizeof a[i].position), 0) << when;
      EXPECT_EQ(std::memcmp(&a[i].velocity, &b[i].velocity, sizeof a[i].velocity), 0) << when;
      EXPECT_EQ(a[i].age, b[i].age) << when;
      EXPECT_EQ(a[i].size, b[i].size) << when << " particle " << i;
    }
  };
  bool moved = false;
  // The first particle of the first burst, worked out here frame by frame.
  glm::vec3 ref_position = every->transform().position();
  // The launch direction is the object's own +z axis. The comparison is to the bit, so the order
  // of these products matters as well as their value.
  glm::vec3 ref_velocity = every->transform().rotation() * glm::vec3(0, 0, 1) * 3.5f;
  float ref_age = 0.0f;
  for (int frame = 1; frame <= 400; ++frame) {
    // Changes go to both systems before the frame runs. The rarely read one must still apply each
    // from its own frame on, not to frames it has yet to catch up with.
    for (ParticleSystem* ps : {every.get(), rarely.get()}) {
      if (frame == 50) ps->gravity = -3.0f;
      if (frame == 90) ps->end_size = 0.1f;
      if (frame == 120) ps->stop();
      if (frame == 160) ps->play();
      if (frame == 200) ps->start_size = 2.0f;
    }
    // Every seventh frame is twice as long, so catching up with one average step would not give
    // the same bits.
    ctx.step(1, frame % 7 == 0 ? 1.0 / 30 : 1.0 / 60);
    // Forty frames, five of them long, are 35/60 + 5/30 = 0.75 seconds. That is less than the 0.9
    // second lifetime, so the first particle is still at index 0, and gravity does not change
    // until frame 50.
    if (frame <= 40) {
      const float dt = Time::delta_time();
      ref_age += dt;
      // Velocity is updated before position, so the new velocity moves the particle in the same
      // frame; the other order would give different positions.
      ref_velocity.y -= 9.8f * dt;
      ref_position += ref_velocity * dt;
      const ParticleSystem::Particle& first = every->particles().at(0);
      EXPECT_EQ(first.age, ref_age) << "frame " << frame;
      EXPECT_EQ(std::memcmp(&first.position, &ref_position, sizeof ref_position), 0)
          << "frame " << frame;
      EXPECT_EQ(first.size, glm::mix(0.2f, 1.3f, ref_age / 0.9f)) << "frame " << frame;
    }
    // Until the stop at frame 120 there must be particles, or the comparisons would pass on two
    // empty lists. After it the lists may run empty.
    ASSERT_FALSE(every->particles().empty() && frame < 120) << "frame " << frame;
    if (!every->particles().empty() && every->particles()[0].position != glm::vec3(1, 2, 3))
      moved = true;
    // Looked at after 1, 2, 3, … frames, and once after more than 64.
    if (frame % 23 == 0 || frame == 300 || frame == 371) same("frame " + std::to_string(frame));
  }
  same("the end");
  // Guards against a false pass: two systems whose particles never left the emitter would also be
  // equal.
  EXPECT_TRUE(moved);
}

TEST(AudioTest, SourcesPlayInGameTimeAndStopAtTheEndUnlessLooping) {
  TestContext ctx;
  AudioSource* once = nullptr;
  AudioSource* looped = nullptr;
  ctx.build([&] {
    GameObject& a = create_object("a");
    once = &a.add_component<AudioSource>();
    once->clip = tone(0.5f);
    GameObject& b = create_object("b");
    looped = &b.add_component<AudioSource>();
    looped->clip = tone(0.5f);
    looped->loop = true;
  });
  once->play();
  looped->play();
  ctx.run_for(0.25);
  EXPECT_TRUE(once->is_playing());
  EXPECT_NEAR(once->time(), 0.25f, 0.02f);
  Time::set_time_scale(0.0f);  // paused: nothing advances
  ctx.run_for(1.0);
  EXPECT_NEAR(once->time(), 0.25f, 0.02f);
  Time::set_time_scale(1.0f);
  // 0.25 + 0.5 = 0.75 seconds of game time is past the 0.5 second clip: the single play has ended,
  // and the looped one has wrapped to about 0.25.
  ctx.run_for(0.5);
  EXPECT_FALSE(once->is_playing());
  EXPECT_TRUE(looped->is_playing());
  EXPECT_LT(looped->time(), 0.5f);
}

TEST(AudioTest, AOneShotAtAPointLivesAsLongAsItsClip) {
  TestContext ctx;
  ctx.build([] { create_object("x"); });
  AudioSource& src = Audio::play_clip_at_point(tone(0.5f), {1.0f, 2.0f, 3.0f});
  // The object goes away with its clip, so it is watched through a Ref, which turns empty; src
  // must not be used after that.
  Ref<GameObject> obj(src.game_object());
  EXPECT_FLOAT_EQ(src.spatial_blend, 1.0f);
  ctx.run_for(0.4);
  EXPECT_TRUE(obj);
  ctx.run_for(0.2);
  EXPECT_FALSE(obj);
}

TEST(AudioTest, MasterVolumeIsClampedAndIgnoresNotANumber) {
  TestContext ctx;
  Audio::set_master_volume(2.0f);
  EXPECT_FLOAT_EQ(Audio::master_volume(), 1.0f);
  Audio::set_master_volume(0.3f);
  Audio::set_master_volume(NAN);
  EXPECT_FLOAT_EQ(Audio::master_volume(), 0.3f);
  // The volume is global and is put back to full for later tests.
  Audio::set_master_volume(1.0f);
}

}  // namespace
}  // namespace tq
