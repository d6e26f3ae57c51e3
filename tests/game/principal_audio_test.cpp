// Music and sound effects: flat effects on short-lived sources of the camera,
// positional one-shots that live as long as their clip, the Spanish
// announcements, the music switch and the two volume sliders.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "principal_fixture.h"
#include "test_context.h"

namespace tq::match_test {
namespace {

// Begins every test with no flat effect left on the camera, so whatever flat_slots() reports
// afterwards was set off by the test itself.
class Sound : public MatchTest {
 protected:
  void SetUp() override {
    // The base set-up builds the scene and runs one second. The further 3.5 s outlast the
    // three-second life of the clicks made when the start routine sets the two volume sliders.
    MatchTest::SetUp();
    // Past the start-up's own clicks.
    ctx.run_for(3.5);
    ASSERT_TRUE(s.flat_slots().empty());
  }
  MatchOptions options() const override {
    MatchOptions o;
    o.clip_seconds = 5.0f;  // longer than a flat source lives
    return o;
  }
  std::vector<GameObject*> one_shots() const { return find_all("One shot audio"); }
};

TEST_F(Sound, AFlatEffectHasItsOwnSourceOnTheCameraForThreeSeconds) {
  principal& p = *s.p;
  p.sonido = 0.8f;
  p.sonido2d(3);
  ctx.run_for(1.0);
  p.sonido2d(6);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{3, 6})) << "overlapping effects, one source each";
  std::vector<AudioSource*> srcs = s.camera->get_components<AudioSource>();
  ASSERT_EQ(srcs.size(), 3u);
  EXPECT_EQ(srcs[0], &s.music()) << "the music source stays the first";
  for (AudioSource* src : {srcs[1], srcs[2]}) {
    EXPECT_FLOAT_EQ(src->volume, 0.8f);
    EXPECT_EQ(src->spatial_blend, 0.0f);
    EXPECT_TRUE(src->is_playing());
  }
  // Slot 3 started at 0 s and slot 6 at 1 s. The checks fall at 2.9 s (both there), 3.1 s (only 6)
  // and 4.1 s (none), each just to one side of a three-second life.
  ctx.run_for(1.9);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{3, 6}));
  ctx.run_for(0.2);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{6})) << "the first is cut off at 3 s";
  ctx.run_for(1.0);
  EXPECT_TRUE(s.flat_slots().empty());
}

TEST_F(Sound, APausedGameHoldsAFlatEffectsSource) {
  s.p->sonido2d(12);
  ctx.run_for(1.0);
  // The five seconds at time scale 0 do not count towards the source's life: 1.0 s before the
  // pause and 2.1 s after it make 3.1 s of game time, just past the limit.
  Time::set_time_scale(0.0f);
  ctx.run_for(5.0);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{12}));
  Time::set_time_scale(1.0f);
  ctx.run_for(2.1);
  EXPECT_TRUE(s.flat_slots().empty());
}

// A device language, the slot a caller asks for and the slot expected on the camera.
struct Shift {
  const char* lang;
  int asked;
  int played;
};

class Announcement : public Sound, public ::testing::WithParamInterface<Shift> {
 protected:
  // The base SetUp reads this before it builds the scene, so the controller already starts in the
  // language of the case.
  std::string language() const override { return GetParam().lang; }
};

TEST_P(Announcement, TakesTheSpanishSlotOnASpanishDevice) {
  s.p->sonido2d(GetParam().asked);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{GetParam().played}));
}

// In Spanish, slots 14, 15 and 21 move up by eight (15 plays 23), while 12 and 13 stay as asked.
// Slots 13 and 14 test both sides of that edge, and English shifts nothing.
INSTANTIATE_TEST_SUITE_P(Slots, Announcement,
                         ::testing::Values(Shift{"es", 15, 23}, Shift{"es", 14, 22},
                                           Shift{"es", 21, 29}, Shift{"es", 13, 13},
                                           Shift{"es", 12, 12}, Shift{"en", 15, 15},
                                           Shift{"en", 21, 21}),
                         [](const auto& info) {
                           // Each case needs a unique name, so both slots go into it: the first
                           // one ends in "_Asks15Plays23".
                           return tq::testing::gtest_name(info.param.lang) + "_Asks" +
                                  std::to_string(info.param.asked) + "Plays" +
                                  std::to_string(info.param.played);
                         });

TEST_F(Sound, AfterTheResultTheFlagAnnouncementsAreSilentAndTheTuneAndClicksPlay) {
  // Only the flag is set and no match is played to its end, so the slots found below are just
  // those asked for here.
  s.p->resultado = true;
  for (int slot : {14, 15, 19, 21}) s.p->sonido2d(slot);
  EXPECT_TRUE(s.flat_slots().empty());
  s.p->sonido2d(3);   // the won tune, one star
  s.p->sonido2d(12);  // a button's click
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{3, 12}));
}

TEST_F(Sound, APositionalEffectPlaysOnceAtItsPointAsLongAsItsClip) {
  principal& p = *s.p;
  // Replaces the fixture's five-second clip with one of half a second: its object must still exist
  // at 0.4 s and be gone at 0.6 s.
  p.audio_fx[1] = clip(1, 0.5f);
  p.sonido = 1.0f;
  const glm::vec3 at(4.0f, 1.0f, -7.0f);
  p.suena(1, at);
  std::vector<GameObject*> shots = one_shots();
  ASSERT_EQ(shots.size(), 1u);
  const AudioSource* src = shots[0]->get_component<AudioSource>();
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->clip->name, "slot1");
  // With the effects volume at 1.0 a positional effect is expected at 0.2, whereas a flat one
  // takes the setting unscaled.
  EXPECT_FLOAT_EQ(src->volume, 0.2f);
  EXPECT_EQ(src->spatial_blend, 1.0f);
  EXPECT_TRUE(src->is_playing());
  EXPECT_EQ(shots[0]->transform().position(), at);
  EXPECT_TRUE(s.flat_slots().empty()) << "nothing on the camera";
  ctx.run_for(0.4);
  EXPECT_EQ(one_shots().size(), 1u);
  ctx.run_for(0.2);
  EXPECT_TRUE(one_shots().empty());
}

TEST_F(Sound, ZeroEffectsVolumeSilencesNewEffectsButNotTheMusic) {
  principal& p = *s.p;
  ui::hide(p.UI_Setting);  // no clicks
  ui::set_slider(p.UI_music, 0.7f);
  ui::set_slider(p.UI_sonido, 0.0f);
  p.sonido2d(4);
  // At zero volume the one-shot object is still created; it is the volume of its source that
  // silences it.
  p.suena(0, glm::vec3(0.0f));
  ASSERT_EQ(one_shots().size(), 1u);
  EXPECT_EQ(one_shots()[0]->get_component<AudioSource>()->volume, 0.0f);
  for (AudioSource* src : s.camera->get_components<AudioSource>())
    EXPECT_EQ(src->volume, src == &s.music() ? 0.7f : 0.0f);
}

TEST_F(Sound, TheMusicSwitchesClipsButDoesNotRestartTheSameOne) {
  principal& p = *s.p;
  p.lamusica(7);  // the home screen's music, playing since the start
  AudioSource& m = s.music();
  ASSERT_EQ(m.clip->name, "slot7");
  ASSERT_TRUE(m.is_playing());
  // The play position shows a restart, which would put it back to zero. It has to be above zero
  // first, or the comparison after the second call would prove nothing.
  const float t = m.time();
  EXPECT_GT(t, 0.0f);
  p.lamusica(7);
  EXPECT_FLOAT_EQ(m.time(), t);

  m.stop();
  p.lamusica(7);
  EXPECT_FALSE(m.is_playing()) << "the same clip stays stopped";

  p.lamusica(9);
  EXPECT_EQ(m.clip->name, "slot9");
  EXPECT_TRUE(m.is_playing());
  EXPECT_EQ(m.time(), 0.0f);
}

TEST_F(Sound, VolumeSlidersStoreTheirValueAndClickOnlyOnTheSettingsScreen) {
  principal& p = *s.p;
  ui::hide(p.UI_Setting);
  GameObject& shared = create_object("con_sonido");
  shared.add_component<AudioSource>().volume = 1.0f;
  // The effects volume is also written to the audio sources of the objects in the tank and prefab
  // lists, so both are checked. The first tank template is in both lists and must still end at the
  // plain 0.6.
  p.prefabs = {p.tanques[0], &shared};

  ui::set_slider(p.UI_music, 0.3f);
  EXPECT_FLOAT_EQ(p.musica, 0.3f);
  EXPECT_FLOAT_EQ(Prefs::get_float("musica"), 0.3f);
  EXPECT_FLOAT_EQ(s.music().volume, 0.3f);
  ui::set_slider(p.UI_sonido, 0.6f);
  EXPECT_FLOAT_EQ(p.sonido, 0.6f);
  EXPECT_FLOAT_EQ(Prefs::get_float("sonido"), 0.6f);
  EXPECT_FLOAT_EQ(p.tanques[0]->get_component<AudioSource>()->volume, 0.6f);
  EXPECT_FLOAT_EQ(shared.get_component<AudioSource>()->volume, 0.6f);
  EXPECT_TRUE(s.flat_slots().empty());

  ui::show(p.UI_Setting);
  ui::set_slider(p.UI_music, 0.4f);
  ui::set_slider(p.UI_sonido, 0.9f);
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{12, 12}));
}

// A finger dragging a slider changes it at every frame: the clicks go on one
// source of the camera, at the effects volume of the moment, which goes once
// the slider has been still for three seconds.
TEST_F(Sound, DraggingAVolumeSliderClicksOnOneSource) {
  principal& p = *s.p;
  ui::show(p.UI_Setting);
  // Finds the click sources as every camera source except the music's, told apart by address.
  const auto clicks = [&] {
    std::vector<AudioSource*> out;
    for (AudioSource* src : s.camera->get_components<AudioSource>())
      if (src != &s.music()) out.push_back(src);
    return out;
  };
  // The last frame sets 0.2 + 0.01 * 59 = 0.79, the value that both the setting and the click's
  // volume must end on.
  for (int frame = 0; frame < 60; ++frame) {
    ui::set_slider(p.UI_sonido, 0.2f + 0.01f * static_cast<float>(frame));
    ctx.step();
  }
  ASSERT_EQ(clicks().size(), 1u);
  AudioSource& click = *clicks()[0];
  EXPECT_EQ(click.clip->name, "slot12");
  EXPECT_TRUE(click.is_playing());
  EXPECT_FLOAT_EQ(click.volume, p.sonido);
  EXPECT_FLOAT_EQ(p.sonido, 0.79f);
  EXPECT_EQ(click.spatial_blend, 0.0f);

  // The music slider dragged meanwhile clicks on a source of its own.
  for (int frame = 0; frame < 30; ++frame) {
    ui::set_slider(p.UI_music, 0.5f + 0.01f * static_cast<float>(frame));
    ctx.step();
  }
  EXPECT_EQ(clicks().size(), 2u);

  // Left alone, each goes three seconds after its last change.
  ctx.run_for(2.4);
  // The effects slider stopped thirty frames before the music one, so its source goes first: two
  // remain 2.4 s after the last drag, one at 2.6 s and none at 3.2 s.
  EXPECT_EQ(clicks().size(), 2u);
  ctx.run_for(0.2);
  EXPECT_EQ(clicks().size(), 1u);
  ctx.run_for(0.6);
  EXPECT_TRUE(clicks().empty());
  // And a later change clicks again.
  ui::set_slider(p.UI_sonido, 0.3f);
  ASSERT_EQ(clicks().size(), 1u);
  EXPECT_TRUE(clicks()[0]->is_playing());
}

// Does without the fixture, whose set-up would run past the moment under test. It therefore sets
// the language and a fresh store itself before building the scene, and clears the language at the
// end.
TEST(MatchSound, TheStartRoutinesSliderChangesClickTooAndSetTheMusicVolume) {
  set_language_override("en");
  fresh_store();
  testing::TestContext ctx;
  MatchScene s;
  ctx.build([&] { build_match_scene(s); });
  ctx.step(2);  // the start routine has set both sliders and is waiting
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{12, 12}));
  EXPECT_FLOAT_EQ(s.music().volume, 0.5f);
  set_language_override("");
}

}  // namespace
}  // namespace tq::match_test
