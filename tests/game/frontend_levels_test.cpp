// The level select: its two pages, the faces and stars read from the saved
// progress, the page arrows, and the level button's tap.
#include <string>

#include <gtest/gtest.h>

#include "engine/prefs.h"
#include "frontend/click.h"
#include "frontend_fixture.h"
#include "test_context.h"

namespace tq::front_test {
namespace {

using testing::TestContext;

// These double as the face index handed to s.face() and as the result of face(), whose loop runs
// from 0 to 2, so they must stay consecutive from 0.
constexpr int kLock = 0, kNext = 1, kWon = 2;

class Levels : public FrontTest {
 protected:
  // The way a player gets there: home, garage, play.
  void open() {
    s.p->go_sel_tanques();
    settle(ctx, 1.0);
    // A fatal assertion leaves only open(), not the test that called it, so the test's own checks
    // still run after a failure here.
    ASSERT_EQ(s.p->estoy_menu, 2);
    s.p->go_levels();
    settle(ctx, 1.0);
  }
  // Which face slot k shows: 0 lock, 1 next, 2 won (-1 for none or several).
  int face(int k) const {
    int shown = -1;
    for (int f = 0; f < 3; ++f) {
      if (!s.face(k, f).active_self()) continue;
      // Two active faces give -1, which equals none of the constants, so overlapping faces fail a
      // test instead of passing as the first one found.
      if (shown >= 0) return -1;
      shown = f;
    }
    return shown;
  }
  std::string number(int k, int f) const {
    // The label sits at a different child position by face: second child on the next face, first
    // on the won one.
    const int child = f == kNext ? 1 : 0;
    return ui::text(s.face(k, f).transform().child(child));
  }
  std::string stars(int k) const {
    std::string out;
    // Stars count from 1 while slots count from 0. With stars 1 and 2 active the result is "**.",
    // so a gap such as "*.*" would show up too.
    for (int n = 1; n <= 3; ++n) out += s.star(k, n).active_self() ? '*' : '.';
    return out;
  }
  // Child 0 leads forward and child 1 back, so the lookup depends on the order of the panel's
  // children.
  GameObject& arrow(int i) const { return *s.p->UI_Levels->transform().child(i); }
};

TEST_F(Levels, FirstRunShowsLevelOneNextAndTheRestLocked) {
  open();
  principal& p = *s.p;
  EXPECT_EQ(p.estoy_menu, 5);
  EXPECT_EQ(p.pagniveles, 0);
  EXPECT_TRUE(ui::on_screen(p.UI_Levels));
  EXPECT_FALSE(ui::on_screen(p.UI_Tanques));
  EXPECT_TRUE(p.UI_Tanques->active_self()) << "the garage is slid out, not hidden";
  EXPECT_FALSE(p.Selec_Tank->active_self());
  EXPECT_FALSE(ui::on_screen(p.UI_Fade));
  EXPECT_TRUE(at(*s.camera, s.viewpoint(2)));
  EXPECT_TRUE(arrow(0).active_self());
  EXPECT_FALSE(arrow(1).active_self());

  EXPECT_EQ(face(0), kNext);
  EXPECT_EQ(number(0, kNext), "1");
  // The object's name holds the level counted from 0, while the label counts from 1. The tap sends
  // the name, so the two must not be mixed up.
  EXPECT_EQ(p.ni[0]->name, "0");
  for (int k = 1; k < 15; ++k) {
    EXPECT_EQ(face(k), kLock) << "slot " << k;
    EXPECT_EQ(p.ni[k]->name, "UI_base_nivel(Clone)") << "a locked button keeps its name";
  }
}

TEST_F(Levels, AfterWinningLevelOneWithTwoStars) {
  // A stored value is one more than the stars: 3 gives two stars, and 1 means open with none. Keys
  // count from 0, so "nivel1" is level 2.
  Prefs::set_int("nivel0", 3);
  Prefs::set_int("nivel1", 1);
  open();
  EXPECT_EQ(face(0), kWon);
  EXPECT_EQ(number(0, kWon), "1");
  EXPECT_EQ(stars(0), "**.");
  EXPECT_EQ(face(1), kNext);
  EXPECT_EQ(number(1, kNext), "2");
  EXPECT_EQ(s.p->ni[1]->name, "1");
  EXPECT_EQ(face(2), kLock);
}

struct StarsCase {
  int value;
  const char* stars;
};

class LevelStars : public Levels, public ::testing::WithParamInterface<StarsCase> {};

TEST_P(LevelStars, WonFaceShowsTheStoredStars) {
  // Level 3 is the next level, so level 1 shows its won face whatever its value.
  Prefs::set_int("nivel0", GetParam().value);
  Prefs::set_int("nivel1", 4);
  Prefs::set_int("nivel2", 1);
  open();
  EXPECT_EQ(face(0), kWon);
  EXPECT_EQ(stars(0), std::string(GetParam().stars));
  EXPECT_EQ(face(2), kNext);
}

INSTANTIATE_TEST_SUITE_P(Values, LevelStars,
                         ::testing::Values(StarsCase{1, "..."}, StarsCase{2, "*.."},
                                           StarsCase{3, "**."}, StarsCase{4, "***"}),
                         [](const auto& info) {
                           return "Value" + std::to_string(info.param.value);
                         });

TEST_F(Levels, OnlyThePagesLastUnwonLevelShowsTheNextFace) {
  // Levels 4 and 7 are both open without stars. The later one takes the next face, and the earlier
  // falls back to the won face with no stars lit.
  Prefs::set_int("nivel3", 1);
  Prefs::set_int("nivel6", 1);
  open();
  EXPECT_EQ(face(3), kWon);
  EXPECT_EQ(stars(3), "...");
  EXPECT_EQ(face(6), kNext);
  EXPECT_EQ(number(6, kNext), "7");
}

TEST_F(Levels, ArrowsChangeThePageWithoutFadeOrSlide) {
  // A level's index is pagniveles plus the slot: 14 is the last slot of page one, while 15 and 16
  // are slots 0 and 1 of page two.
  Prefs::set_int("nivel14", 4);
  Prefs::set_int("nivel15", 2);
  Prefs::set_int("nivel16", 1);
  open();
  principal& p = *s.p;
  ASSERT_TRUE(ui::on_screen(p.UI_Levels));
  // There is no settle before the checks, because the faces, names and arrows must be refilled
  // within the call itself.
  p.go_levels_derecha();
  EXPECT_FALSE(ui::on_screen(p.UI_Fade));
  EXPECT_EQ(p.estoy_menu, 5);
  EXPECT_EQ(p.pagniveles, 15);
  EXPECT_FALSE(arrow(0).active_self());
  EXPECT_TRUE(arrow(1).active_self());
  EXPECT_EQ(face(0), kWon);
  EXPECT_EQ(number(0, kWon), "16");
  EXPECT_EQ(stars(0), "*..");
  EXPECT_EQ(p.ni[0]->name, "15");
  EXPECT_EQ(face(1), kNext);
  EXPECT_EQ(number(1, kNext), "17");
  EXPECT_EQ(face(2), kLock);
  settle(ctx);
  EXPECT_TRUE(ui::on_screen(p.UI_Levels));
  EXPECT_EQ(p.UI_Levels->get_component<Panel>()->state(), Panel::State::kIn);

  p.go_levels_izquierda();
  EXPECT_EQ(p.pagniveles, 0);
  EXPECT_EQ(face(0), kNext) << "level 1 is still the next level";
  EXPECT_EQ(p.ni[0]->name, "0");
  EXPECT_EQ(face(14), kWon);
  EXPECT_EQ(stars(14), "***");
  // Level 2 is locked: its button keeps the name page 2 gave it.
  EXPECT_EQ(face(1), kLock);
  // The leftover name still reads as a valid level, so a slot's name alone doesn't tell whether
  // its level is open.
  EXPECT_EQ(p.ni[1]->name, "16");
}

TEST_F(Levels, APageWithoutAnUnwonLevelHasNoNextFace) {
  Prefs::set_int("nivel15", 1);  // the next level lies on page 2
  Prefs::set_int("nivel0", 2);
  open();
  for (int k = 0; k < 15; ++k) EXPECT_NE(face(k), kNext) << "slot " << k;
}

// Pages are given as the index of their first level, 0 or 15, as in pagniveles.
struct PageCase {
  int last_started;
  int page_before;
  int page_opened;
};

class LevelPage : public Levels, public ::testing::WithParamInterface<PageCase> {};

TEST_P(LevelPage, OpensPageTwoForALevelStartedThere) {
  Prefs::set_int("nivel", GetParam().last_started);
  // The page left over from earlier matters: starting from 0, level index 14 stays on 0 and 15
  // moves to 15, but index 3 with page 15 stays on 15. A low level doesn't turn the page back.
  s.p->pagniveles = GetParam().page_before;
  open();
  EXPECT_EQ(s.p->pagniveles, GetParam().page_opened);
}

INSTANTIATE_TEST_SUITE_P(LastStarted, LevelPage,
                         ::testing::Values(PageCase{0, 0, 0}, PageCase{14, 0, 0},
                                           PageCase{15, 0, 15}, PageCase{29, 0, 15},
                                           PageCase{3, 15, 15}),
                         [](const auto& info) {
                           return "Level" + std::to_string(info.param.last_started) + "FromPage" +
                                  std::to_string(info.param.page_before);
                         });

TEST_F(Levels, BackFromTheLevelsReturnsToTheGarage) {
  open();
  principal& p = *s.p;
  p.go_sel_tanques();
  // Checked before settling: on_screen turns false when the slide out begins, not when it ends.
  EXPECT_FALSE(ui::on_screen(p.UI_Levels));
  settle(ctx, 1.0);
  EXPECT_EQ(p.estoy_menu, 2);
  EXPECT_TRUE(p.UI_Levels->active_self()) << "slid out, not hidden";
  // And in again: the level panel slides in once more.
  p.go_levels();
  settle(ctx, 1.0);
  EXPECT_TRUE(ui::on_screen(p.UI_Levels));
  EXPECT_FALSE(ui::on_screen(p.UI_Tanques));
}

// --- the level button's tap ------------------------------------------------------

struct TapCase {
  const char* name;
  int level;  // -1: no level starts
};

// Needs no front scene: a camera object with a recorder and one named button are enough to follow
// the message.
class LevelTap : public ::testing::TestWithParam<TapCase> {};

TEST_P(LevelTap, SendsTheLevelInTheButtonsName) {
  TestContext ctx;
  JugarRecorder* rec = nullptr;
  click* c = nullptr;
  ctx.build([&] {
    rec = &create_object("Camera").add_component<JugarRecorder>();
    c = &create_object(GetParam().name).add_component<click>();
  });
  ctx.step();
  // The button must have found the camera by the end of the first step, since that is where peo()
  // sends the level.
  ASSERT_EQ(c->cam.get(), &rec->game_object());
  c->peo();
  if (GetParam().level < 0) {
    EXPECT_TRUE(rec->niveles.empty());
    EXPECT_TRUE(ctx.log.contains("[error] click:"));
  } else {
    // Comparing the whole list also catches a level that is sent twice.
    EXPECT_EQ(rec->niveles, std::vector<int>{GetParam().level});
  }
}

// The whole name must be a number: "12abc" is refused rather than read as 12, and an empty name is
// refused rather than read as 0.
INSTANTIATE_TEST_SUITE_P(Names, LevelTap,
                         ::testing::Values(TapCase{"0", 0}, TapCase{"29", 29},
                                           TapCase{"UI_base_nivel(Clone)", -1},
                                           TapCase{"12abc", -1}, TapCase{"", -1}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, and one of
                           // these names has brackets while another is empty.
                           return "Named" + testing::gtest_name(info.param.name, "Nothing");
                         });

}  // namespace
}  // namespace tq::front_test
