// The screen machine: home, settings, shop, pause, the way home from every
// screen, and the back and pause requests on each screen.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/app.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/time.h"
#include "frontend_fixture.h"

namespace tq::front_test {
namespace {

using testing::TestContext;

float fov(const FrontScene& s) {
  return s.camera->get_component<Camera>()->field_of_view;
}

// A plain test without the fixture, because it has to watch the frames from the moment the scene
// is built.
TEST(FrontStart, FirstStartGoesHomeInTheFrameTheStartRoutineEnds) {
  fresh_store();
  TestContext ctx;
  FrontScene s;
  ctx.build([&] { build_front_scene(s); });
  int frames = 0;
  // The active cover object marks the start routine as still running. The screen must stay 0 until
  // the frame that hides it, and the limit of 60 frames keeps a stuck routine from hanging the
  // test.
  while (s.p->negro->active_self() && frames < 60) {
    EXPECT_EQ(s.p->estoy_menu, 0);
    ctx.step();
    ++frames;
  }
  ASSERT_LT(frames, 60) << "the start routine never ended";
  // No match was played: nothing to remove, no fade, no wait.
  EXPECT_EQ(s.p->estoy_menu, 1);
  EXPECT_TRUE(ui::on_screen(s.p->UI_Home));
  EXPECT_TRUE(at(*s.camera, s.viewpoint(0)));
  EXPECT_FLOAT_EQ(fov(s), 60.0f);
  // The list holds pointers, so the loop reads the scene's own references without copying them.
  for (const Ref<GameObject>* o : {&s.p->UI_Pausa, &s.p->UI_Tanques, &s.p->UI_Juego, &s.p->UI_fuego,
                                   &s.p->UI_control2, &s.p->UI_Levels, &s.p->Selec_Tank})
    EXPECT_FALSE((*o)->active_self()) << (*o)->name;
  EXPECT_FALSE(ui::on_screen(s.p->UI_Fade));
  // The settings panel is shown (slid out) through start-up: both volume
  // sliders set by the start routine click.
  EXPECT_EQ(s.flat_slots(), (std::vector<int>{12, 12}));
}

TEST_F(FrontTest, SettingsOpenOverHomeAndGoBack) {
  principal& p = *s.p;
  p.go_setting();
  // The screen variable and the slides change within the call; only hiding a panel waits.
  EXPECT_EQ(p.estoy_menu, 7);
  EXPECT_TRUE(p.UI_Home->active_self()) << "home is slid out, not hidden";
  EXPECT_FALSE(ui::on_screen(p.UI_Home));
  EXPECT_TRUE(ui::on_screen(p.UI_Setting));
  settle(ctx);

  p.go_home2();
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_TRUE(ui::on_screen(p.UI_Home));
  EXPECT_FALSE(ui::on_screen(p.UI_Setting));
  // 0.25 s falls inside the wait, so this catches a panel that is hidden before its slide out can
  // be seen.
  ctx.run_for(0.25);
  EXPECT_TRUE(p.UI_Setting->active_self()) << "hidden only after the 0.33 s wait";
  settle(ctx);
  EXPECT_FALSE(p.UI_Setting->active_self());
  EXPECT_FALSE(p.UI_Shop->active_self());
}

TEST_F(FrontTest, ShopShowsTheCoinTotalHeldInMemoryWhenItOpens) {
  principal& p = *s.p;
  p.mycoins = 1234567;  // the store still says 0
  p.go_shop();
  EXPECT_EQ(p.estoy_menu, 8);
  EXPECT_EQ(s.text(p.UI_mycoins2), "1,234,567");
  EXPECT_TRUE(ui::on_screen(p.UI_Shop));
  EXPECT_FALSE(ui::on_screen(p.UI_Home));
  p.go_home2();
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_FALSE(p.UI_Shop->active_self());
}

TEST_F(FrontTest, PauseFreezesTimeAndSoundOnlyAfterThePanelSlidIn) {
  running_match();
  principal& p = *s.p;
  p.go_pausa2();
  // The flag is held from the request until the freeze, and again from the resume until the panel
  // is hidden. It marks a transition in progress.
  EXPECT_TRUE(p.block_pausa);
  EXPECT_TRUE(ui::on_screen(p.UI_Pausa));
  ctx.run_for(0.25);
  // The match still runs during the slide.
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  EXPECT_EQ(p.estoy_menu, 3);
  // The two quarter seconds lie on either side of the wait: at 0.25 s nothing is frozen, at 0.5 s
  // everything is.
  ctx.run_for(0.25);
  EXPECT_EQ(Time::time_scale(), 0.0f);
  EXPECT_EQ(Audio::master_volume(), 0.0f);
  EXPECT_EQ(p.estoy_menu, 4);
  EXPECT_FALSE(p.block_pausa);

  // Frames go on being stepped while the time scale is 0, so only game time stands still.
  const double frozen = Time::time();
  ctx.run_for(1.0);
  EXPECT_EQ(Time::time(), frozen);

  p.go_sale_pausa2();
  // Time and sound come back before the wait, or the wait would never end.
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  EXPECT_FALSE(ui::on_screen(p.UI_Pausa));
  // The screen stays 4 until the panel has slid out, although time is already running again.
  EXPECT_EQ(p.estoy_menu, 4);
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, 3);
  EXPECT_FALSE(p.UI_Pausa->active_self());
  EXPECT_FALSE(p.block_pausa);
}

TEST_F(FrontTest, ARequestDuringAPauseTransitionCannotUndoHalfOfIt) {
  running_match();
  principal& p = *s.p;
  p.go_pausa2();
  ctx.run_for(0.1);
  // All three requests arrive 0.1 s into the slide and must be dropped. If a resume got through,
  // the test would end on screen 3 or with time running behind the pause panel.
  p.go_sale_pausa2();
  p.go_sale_pausa();
  p.go_pausa2();
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, 4);
  EXPECT_EQ(Time::time_scale(), 0.0f);
  EXPECT_TRUE(ui::on_screen(p.UI_Pausa));
}

// A pause needs a started match, screen 3 and no transition under way. Each row misses at least
// one of these; the transition row misses only the last.
struct NoPauseCase {
  const char* what;
  bool juego_iniciado;
  int estoy_menu;
  bool block_pausa;
};

class PauseRefused : public FrontTest, public ::testing::WithParamInterface<NoPauseCase> {};

TEST_P(PauseRefused, LeavesTimeScreenAndPanelAlone) {
  const NoPauseCase& c = GetParam();
  principal& p = *s.p;
  p.juego_iniciado = c.juego_iniciado;
  p.estoy_menu = c.estoy_menu;
  p.block_pausa = c.block_pausa;
  p.go_pausa2();
  settle(ctx);
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(p.estoy_menu, c.estoy_menu);
  // A refused request must leave the flag as it found it, because clearing it would release the
  // lock of a transition that is still running.
  EXPECT_EQ(p.block_pausa, c.block_pausa);
  EXPECT_FALSE(p.UI_Pausa->active_self());
}

INSTANTIATE_TEST_SUITE_P(Screens, PauseRefused,
                         ::testing::Values(NoPauseCase{"briefing", false, 6, false},
                                           NoPauseCase{"menu", false, 1, false},
                                           NoPauseCase{"already_paused", true, 4, false},
                                           NoPauseCase{"transition", true, 3, true}),
                         [](const auto& i) { return std::string(i.param.what); });

// The two resume calls differ in the screen they set: go_sale_pausa moves to 3 only from 4, so 6
// stays 6, while go_sale_pausa2 ends on 3 from any of the rows' screens.
struct ResumeCase {
  const char* what;
  bool always;  // sale_pausa2
  int screen;
  int expected;
};

class Resume : public FrontTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(Resume, RestoresTimeAndSetsTheScreen) {
  const ResumeCase& c = GetParam();
  principal& p = *s.p;
  // The frozen state is set by hand, so each row can begin on any screen without playing through a
  // pause.
  Time::set_time_scale(0.0f);
  Audio::set_master_volume(0.0f);
  p.estoy_menu = c.screen;
  ui::show(p.UI_Pausa);
  if (c.always) {
    p.go_sale_pausa2();
  } else {
    p.go_sale_pausa();
  }
  // Checked before settling: the wait that follows needs game time to run.
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, c.expected);
  EXPECT_FALSE(p.UI_Pausa->active_self());
}

INSTANTIATE_TEST_SUITE_P(Screens, Resume,
                         ::testing::Values(ResumeCase{"pause_to_play", false, 4, 3},
                                           ResumeCase{"result_stays", false, 6, 6},
                                           ResumeCase{"home_stays", false, 1, 1},
                                           ResumeCase{"always_pause", true, 4, 3},
                                           ResumeCase{"always_result", true, 6, 3},
                                           ResumeCase{"always_home", true, 1, 3}),
                         [](const auto& i) { return std::string(i.param.what); });

TEST_F(FrontTest, HomeFromThePauseRestoresTimeBeforeItWaits) {
  running_match();
  principal& p = *s.p;
  p.go_pausa2();
  settle(ctx);
  ASSERT_EQ(p.estoy_menu, 4);

  // The order inside matters: with the time scale still at 0, the fade's wait would never finish
  // and the screen would stay on the pause.
  p.go_home();
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  EXPECT_FALSE(s.follow().comienza);
  EXPECT_FALSE(p.juego_iniciado);
  EXPECT_TRUE(ui::on_screen(p.UI_Fade));
  settle(ctx);
  // home and sale_pausa both waited; the screen ends at home either way.
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_FALSE(p.block_pausa);
  EXPECT_FALSE(p.UI_Pausa->active_self());
  EXPECT_EQ(tanks_left(), 0);
  EXPECT_TRUE(ui::on_screen(p.UI_Home));
  EXPECT_FALSE(ui::on_screen(p.UI_Fade));
  EXPECT_TRUE(at(*s.camera, s.viewpoint(0)));
  EXPECT_FLOAT_EQ(fov(s), 60.0f);
}

TEST_F(FrontTest, HomeFromTheResultSlidesOutEveryMatchPanelAndRemovesWhatIsLeft) {
  running_match();
  principal& p = *s.p;
  // One tank is removed beforehand, so going home has to cope with a tank that no longer exists.
  destroy(*find("Tank1"));  // already gone: a wreck
  ctx.step();
  // The end of a won match is set by hand: no match running, screen 6, with the mission and win
  // panels in.
  p.juego_iniciado = false;
  p.estoy_menu = 6;
  for (const Ref<GameObject>* o : {&p.UI_mission, &p.UI_vencio}) {
    ui::show(*o);
    ui::slide_in(*o);
  }
  settle(ctx);

  p.go_home();
  EXPECT_FALSE(s.follow().comienza);
  EXPECT_FALSE(ui::on_screen(p.UI_mission));
  EXPECT_FALSE(ui::on_screen(p.UI_vencio));
  // The defeat panel was never brought in, and going home must not bring it in either.
  EXPECT_FALSE(ui::on_screen(p.UI_perdio));
  EXPECT_TRUE(ui::on_screen(p.UI_Fade));
  ctx.run_for(0.25);
  EXPECT_EQ(p.estoy_menu, 6) << "the fade wait is 0.33 s";
  // The tanks are gone while the screen is still 6, so they are removed before the home screen
  // takes over.
  EXPECT_EQ(tanks_left(), 0);
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_TRUE(ui::on_screen(p.UI_Home));
}

TEST_F(FrontTest, HomeFromTheGarageSlidesItOutAndHidesTheModels) {
  principal& p = *s.p;
  p.go_sel_tanques();
  settle(ctx, 1.0);
  ASSERT_EQ(p.estoy_menu, 2);
  p.go_home();
  EXPECT_FALSE(ui::on_screen(p.UI_Tanques));
  ctx.run_for(0.25);
  // The garage also waits before home: the screen variable keeps 2 at 0.25 s and becomes 1 only
  // once the wait is over.
  EXPECT_EQ(p.estoy_menu, 2);
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_FALSE(p.UI_Tanques->active_self());
  EXPECT_FALSE(p.Selec_Tank->active_self());
  EXPECT_TRUE(at(*s.camera, s.viewpoint(0)));
}

class HomeAtOnce : public FrontTest, public ::testing::WithParamInterface<int> {};

TEST_P(HomeAtOnce, FromScreensWithoutAPanelOfTheirOwnToLeave) {
  principal& p = *s.p;
  p.estoy_menu = GetParam();
  p.go_home();
  // No settle here: from these screens the change is complete when the call returns. Screens 2, 4
  // and 6 are absent from the list because going home from them waits.
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_TRUE(ui::on_screen(p.UI_Home));
}

INSTANTIATE_TEST_SUITE_P(Screens, HomeAtOnce, ::testing::Values(0, 1, 3, 5, 7, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Screen" + std::to_string(info.param);
                         });

TEST_F(FrontTest, LeavingTheMatchDuringThePauseSlideDropsThePause) {
  running_match();
  principal& p = *s.p;
  p.go_pausa2();
  ctx.run_for(0.1);
  p.go_home();
  // One second outlasts both the leftover pause wait and the way home, so a late freeze would show
  // in the checks below.
  settle(ctx, 1.0);
  EXPECT_EQ(p.estoy_menu, 1);
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  EXPECT_FALSE(p.block_pausa);
}

TEST_F(FrontTest, AMatchEndingDuringThePauseSlideIsNotFrozen) {
  running_match();
  principal& p = *s.p;
  p.go_pausa2();
  ctx.run_for(0.1);
  // What the win routine does to the screen.
  p.juego_iniciado = false;
  // The pause routine is still waiting at this point. When it wakes it must look at the match
  // again, or it would freeze the result and overwrite screen 6 with 4.
  p.estoy_menu = 6;
  settle(ctx);
  EXPECT_EQ(p.estoy_menu, 6);
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  // The panel had already begun to slide in, so dropping the pause also has to take it out again.
  EXPECT_FALSE(ui::on_screen(p.UI_Pausa));
  EXPECT_FALSE(p.block_pausa);
}

TEST_F(FrontTest, PrivacyAsksForConsentAgainEvenWhenNoBrowserOpens) {
  s.p->privacy_url = "file:///etc/hosts";  // refused: not a web page
  s.p->privacy();
  EXPECT_TRUE(ctx.log.contains("[error]"));
  // Exactly one consent request is expected, and it must not depend on whether the page could be
  // opened.
  EXPECT_EQ(ctx.log.count("ads: ajustesdeprivacidad"), 1);
}

TEST_F(FrontTest, TheMessageCloseButtonSlidesTheMessageOut) {
  ui::show(s.p->UI_mensaje);
  ui::slide_in(s.p->UI_mensaje);
  s.p->sale_mensaje();
  EXPECT_FALSE(ui::on_screen(s.p->UI_mensaje));
}

// --- back and pause requests --------------------------------------------------

struct RequestCase {
  const char* what;
  int screen;
  int after;
  bool boo;
  bool quits;
};

class BackRequest : public FrontTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(BackRequest, ActsByScreen) {
  const RequestCase& c = GetParam();
  principal& p = *s.p;
  // Screens 3 and 4 need a real match behind them, since a pause is refused when no match has
  // started.
  if (c.screen == 3 || c.screen == 4) running_match();
  if (c.screen == 4) {
    ui::show(p.UI_Pausa);
    Time::set_time_scale(0.0f);
  }
  // Set after running_match, so that the row's screen is the one in force when the button arrives.
  p.estoy_menu = c.screen;
  InputFeed::gamepad_tap(2, 0);  // button 0 of any pad
  ctx.step();
  settle(ctx, 1.0);
  EXPECT_EQ(p.estoy_menu, c.after);
  EXPECT_EQ(ctx.log.contains("boo?"), c.boo);
  EXPECT_EQ(Engine::quit_requested(), c.quits);
  // Time may stand still only where the request ends in a pause: from 3 to 4 the scale is 0, while
  // from 4 to home it must be back at 1.
  EXPECT_EQ(Time::time_scale(), c.after == 4 ? 0.0f : 1.0f);
}

// Back leads one level up: levels to garage, garage to home, and home quits. Screens it has no
// rule for, 0 and 9, log "boo?" and still end at home.
INSTANTIATE_TEST_SUITE_P(Screens, BackRequest,
                         ::testing::Values(RequestCase{"home_quits", 1, 1, false, true},
                                           RequestCase{"garage_home", 2, 1, false, false},
                                           RequestCase{"match_pauses", 3, 4, false, false},
                                           RequestCase{"pause_home", 4, 1, false, false},
                                           RequestCase{"levels_garage", 5, 2, false, false},
                                           RequestCase{"result_home", 6, 1, false, false},
                                           RequestCase{"settings_home", 7, 1, false, false},
                                           RequestCase{"shop_home", 8, 1, false, false},
                                           RequestCase{"none_yet", 0, 1, true, false},
                                           RequestCase{"unknown", 9, 1, true, false}),
                         [](const auto& i) { return std::string(i.param.what); });

class PauseRequest : public FrontTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PauseRequest, ActsByScreen) {
  const RequestCase& c = GetParam();
  principal& p = *s.p;
  if (c.screen == 3 || c.screen == 4) running_match();
  if (c.screen == 4) {
    ui::show(p.UI_Pausa);
    Time::set_time_scale(0.0f);
  }
  p.estoy_menu = c.screen;
  InputFeed::key_tap(Key::kX);
  ctx.step();
  settle(ctx, 1.0);
  EXPECT_EQ(p.estoy_menu, c.after);
  ASSERT_FALSE(ctx.log.lines.empty());
  // Finds whichever of the two messages was logged first, so the check below tests their order and
  // not just their presence.
  const auto first = std::find_if(ctx.log.lines.begin(), ctx.log.lines.end(), [](const auto& l) {
    return l.find("pausa activada") != std::string::npos || l.find("boo?") != std::string::npos;
  });
  ASSERT_NE(first, ctx.log.lines.end());
  EXPECT_EQ(*first, "[info] pausa activada") << "every pause request logs that first";
  EXPECT_EQ(ctx.log.contains("boo?"), c.boo);
  EXPECT_FALSE(Engine::quit_requested());
}

// Unlike back, a pause request leaves the screens it has no rule for where they are: 0 stays 0
// here but goes to 1 there. From screen 4 it resumes the match instead of going home.
INSTANTIATE_TEST_SUITE_P(Screens, PauseRequest,
                         ::testing::Values(RequestCase{"home", 1, 1, true, false},
                                           RequestCase{"garage", 2, 2, true, false},
                                           RequestCase{"match_pauses", 3, 4, false, false},
                                           RequestCase{"pause_resumes", 4, 3, false, false},
                                           RequestCase{"levels", 5, 5, true, false},
                                           RequestCase{"result", 6, 6, true, false},
                                           RequestCase{"settings", 7, 7, true, false},
                                           RequestCase{"shop", 8, 8, true, false},
                                           RequestCase{"none_yet", 0, 0, true, false}),
                         [](const auto& i) { return std::string(i.param.what); });

}  // namespace
}  // namespace tq::front_test
