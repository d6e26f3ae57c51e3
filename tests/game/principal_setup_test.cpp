// The match set-up: a level started from a button reloads the scene, whose
// start routine places the bases, flags and both teams, aims the follow camera,
// computes the time limit from the route and shows the briefing; the start
// button then starts the clock and every tank.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "principal_fixture.h"

namespace tq::match_test {
namespace {

class Setup : public MatchTest {
 protected:
  MatchOptions options() const override {
    // A yaw of 90 degrees turns the blue base away from the axis between the bases, so offsets in
    // its own frame can be told from offsets in the world. Three tanks a side make six.
    MatchOptions o;
    o.blue_yaw = 90.0f;  // forward +x, right -z
    o.levels[0].num_enemigos = 3;
    return o;
  }
};

// One expected tank, listed in the order in which the match creates them; the first is the
// player's.
struct Placed {
  bool azul;
  glm::vec3 at;  // x and z; y is the base's 0.02 plus 1
  const char* tpl;
};

// Compares the teams with a list and checks what each tank was given. An ASSERT in here ends this
// function but not the test that called it, so the call is the last statement of its test.
void expect_layout(const MatchScene& s, const std::vector<Placed>& want, float blue_yaw,
                   float red_yaw) {
  const principal& p = *s.p;
  // After the set-up num_enemigos holds the number of tanks of both sides together, no longer the
  // level's number for each side.
  ASSERT_EQ(p.num_enemigos, static_cast<int>(want.size()));
  ASSERT_EQ(p.ftank.size(), want.size());
  GameObject* blue_base = find("base_azul(Clone)");
  GameObject* red_base = find("base_roja(Clone)");
  GameObject* blue_flag = find("bandera_azul(Clone)");
  GameObject* red_flag = find("bandera_roja(Clone)");
  ASSERT_TRUE(blue_base && red_base && blue_flag && red_flag);
  for (size_t i = 0; i < want.size(); ++i) {
    const MoveTank& t = *p.ftank[i];
    // The scene names a copy after its template with (Clone) added, so the name tells which
    // template was used.
    EXPECT_EQ(t.game_object().name, std::string(want[i].tpl) + "(Clone)") << i;
    EXPECT_EQ(t.Soy_azul, want[i].azul) << i;
    EXPECT_EQ(t.Soy_rojo, !want[i].azul) << i;
    // Index 0 is the player's tank whatever its colour; the rest are robots.
    EXPECT_EQ(t.Es_Robot, i != 0) << i;
    const glm::vec3 pos = t.transform().position();
    EXPECT_NEAR(pos.x, want[i].at.x, 1e-3f) << i;
    EXPECT_NEAR(pos.y, 1.02f, 1e-3f) << i;
    EXPECT_NEAR(pos.z, want[i].at.z, 1e-3f) << i;
    // A tank takes the yaw of its own base, so the two teams face different ways.
    EXPECT_NEAR(t.transform().euler_angles().y, want[i].azul ? blue_yaw : red_yaw, 1e-2f) << i;
    EXPECT_EQ(t.waypointContainer.get(), p.waypointContainer.get());
    // Every tank must refer to the same two bases and two flags, those found in the scene, and not
    // to the templates they were copied from.
    EXPECT_EQ(t.base_azul.get(), blue_base);
    EXPECT_EQ(t.base_roja.get(), red_base);
    EXPECT_EQ(t.bandera_azul.get(), blue_flag);
    EXPECT_EQ(t.bandera_roja.get(), red_flag);
  }
  EXPECT_EQ(blue_base->transform().position(), glm::vec3(0.0f, 0.02f, -20.0f));
  EXPECT_EQ(red_base->transform().position(), glm::vec3(0.0f, 0.02f, 20.0f));
  EXPECT_EQ(blue_flag->transform().position(), blue_base->transform().position());
  EXPECT_EQ(red_flag->transform().position(), red_base->transform().position());
}

// Every tank stands 3 behind its base, the first of each team 3 to the left and the later ones 3
// to the right. For blue, forward is +x and right is -z, so the first is at (-3, -17) and the
// others at (-3, -23). For red, forward is -z and right is -x, giving (3, 23) and (-3, 23). The
// third tank of a team gets the same place as the second.
TEST_F(Setup, ABluePlayerLeadsAlternatingTeamsFromTheBases) {
  play_until_tanks(0);
  // Blue base at z -20 facing +x; red base at z +20 facing -z.
  expect_layout(s,
                {{true, {-3, 0, -17}, "PlayerTank"},
                 {false, {3, 0, 23}, "RobotTank"},
                 {true, {-3, 0, -23}, "RobotTank"},
                 {false, {-3, 0, 23}, "RobotTank"},
                 {true, {-3, 0, -23}, "RobotTank"},
                 {false, {-3, 0, 23}, "RobotTank"}},
                90.0f, 180.0f);
}

class RedPlayer : public Setup {
 protected:
  // The player's side comes from stored preferences, so they have to be written before the level's
  // start routine reads them.
  void prepare() override {
    Prefs::set_int("recien", 1);
    Prefs::set_int("pref_color", 1);
    Prefs::set_int("current_selt", 3);  // tank 1 in red
  }
  MatchOptions options() const override {
    // Starts from the options of Setup to keep the blue base's yaw of 90, which the expected
    // places depend on.
    MatchOptions o = Setup::options();
    o.levels[0].num_enemigos = 1;
    o.levels[0].enemigo = 0;
    return o;
  }
};

// The player still comes first in the list, now at the red base. The template does not tell who
// drives: here the player has RobotTank and the robot PlayerTank. Each takes the left place of its
// base, being the first of its team.
TEST_F(RedPlayer, StartsAtTheRedBaseWithABlueRobotAcross) {
  play_until_tanks(0);
  EXPECT_EQ(s.p->direccion_flecha, 1);
  expect_layout(s, {{false, {3, 0, 23}, "RobotTank"}, {true, {-3, 0, -17}, "PlayerTank"}}, 90.0f,
                180.0f);
}

// Of all the tanks just the player's has its sound running at the start, and the camera follows
// that tank.
TEST_F(Setup, ThePlayersTankSoundsAndTheCameraFollowsIt) {
  play_until_tanks(0);
  const principal& p = *s.p;
  MoveTank& player = *p.ftank[0];
  EXPECT_TRUE(player.game_object().get_component<AudioSource>()->is_playing());
  for (size_t i = 1; i < p.ftank.size(); ++i)
    EXPECT_FALSE(p.ftank[i]->game_object().get_component<AudioSource>()->is_playing());
  EXPECT_EQ(s.follow().target.get(), &player.game_object());
  // The camera takes its position from the tank's first child, the body that a win hides.
  EXPECT_EQ(s.follow().target_pos.get(), player.transform().child(0));
  EXPECT_TRUE(s.follow().comienza);
  EXPECT_EQ(s.camera->get_component<Camera>()->field_of_view, 90.0f);
  // The music is one of four slots and the choice is not fixed, so any of them passes.
  const std::string music = s.music().clip->name;
  EXPECT_TRUE(music == "slot8" || music == "slot9" || music == "slot10" || music == "slot11")
      << music;
}

// The match frames an upright screen across its width; the menus go back to
// framing their viewpoints on the height.
TEST_F(Setup, TheMatchViewSpansAnUprightScreensWidthAndTheMenusViewDoesNot) {
  EXPECT_FALSE(s.camera->get_component<Camera>()->tall_spans_width);
  play_until_tanks(0);
  const Camera& cam = *s.camera->get_component<Camera>();  // the level's own scene
  EXPECT_EQ(cam.field_of_view, 90.0f);
  EXPECT_TRUE(cam.tall_spans_width);
  // Going home must undo both changes the match made to the camera, the angle of 90 degrees and
  // the framing by width.
  s.p->go_home();
  ctx.run_for(kSettle);
  EXPECT_EQ(cam.field_of_view, 60.0f);
  EXPECT_FALSE(cam.tall_spans_width);
}

// State 6 serves the briefing as well as the result. The match's display and controls are already
// shown under the panel, while the tanks are held by fin until the start button.
TEST_F(Setup, TheBriefingFollowsAfterTheFade) {
  play(0);
  const principal& p = *s.p;
  EXPECT_EQ(p.estoy_menu, 6);
  EXPECT_FALSE(p.juego_iniciado);
  EXPECT_TRUE(ui::is_shown(p.UI_mission));
  EXPECT_TRUE(ui::on_screen(p.UI_mission));
  EXPECT_TRUE(ui::is_shown(p.UI_Juego));
  EXPECT_TRUE(ui::is_shown(p.UI_fuego));
  EXPECT_TRUE(ui::is_shown(p.UI_control2));
  EXPECT_FALSE(ui::is_shown(p.UI_Pausa));
  EXPECT_FALSE(ui::on_screen(p.UI_Fade));
  // Exactly one request for an advertisement at each level start.
  EXPECT_EQ(ctx.log.count("ads: ensena_publi2"), 1);
  for (MoveTank* t : {p.ftank[0].get(), p.ftank[1].get()}) EXPECT_TRUE(t->fin) << "not started";
}

TEST_F(Setup, TheStartButtonStartsTheClockAndEveryTank) {
  play(0);
  principal& p = *s.p;
  p.empieza();
  EXPECT_EQ(p.estoy_menu, 3);
  EXPECT_TRUE(p.juego_iniciado);
  // The next tick is due now and not a second later, which is why the clock moves at the first
  // frame after the start.
  EXPECT_FLOAT_EQ(p.nextActionTime, static_cast<float>(Time::time()));
  EXPECT_FALSE(ui::on_screen(p.UI_mission));
  for (const Ref<MoveTank>& t : p.ftank) EXPECT_FALSE(t->fin);
  EXPECT_EQ(p.minu, p.reloj) << "no tick before the next frame";
  ctx.step();
  // The first tick has taken one second off the full minutes, so segu goes from 0 to 59.
  EXPECT_EQ(p.segu, 59);
}

// --- time limit, goals and briefing ------------------------------------------

struct LimitCase {
  const char* what;
  int nodes, tiempo, level;
  int reloj;
};

// The case decides the length of the route and the level, so the options read the test's parameter
// while the scene is being built.
class MatchTimeLimit : public MatchTest, public ::testing::WithParamInterface<LimitCase> {
 protected:
  MatchOptions options() const override {
    MatchOptions o;
    o.nodes = GetParam().nodes;
    // The list is made just long enough for the level played to be the last one, and that one
    // alone gets the time factor. The list must have its size before back() is used.
    o.levels.assign(GetParam().level + 1, LevelDef{});
    o.levels.back().tiempo = GetParam().tiempo;
    return o;
  }
};

// The minutes are the factor times the nodes divided by 2.5, plus the level's index, with the
// fraction dropped. 2 × 10 ÷ 2.5 + 4 is 12, and 1 × 4 ÷ 2.5 + 2 is 3.6, so 3.
TEST_P(MatchTimeLimit, GrowsWithTheRouteAndTheLevelIndex) {
  const LimitCase& c = GetParam();
  play(c.level);
  const principal& p = *s.p;
  ASSERT_EQ(p.current_nivel, c.level);
  // The limit is computed from the route, so a route of the wrong length would make the checks
  // below meaningless.
  ASSERT_EQ(static_cast<int>(p.carrera.size()), c.nodes);
  EXPECT_EQ(p.reloj, c.reloj);
  EXPECT_EQ(p.minu, c.reloj);
  EXPECT_EQ(p.segu, 0);
  // Below one whole minute there is no limit: the clock is hidden and its label stays empty. Two
  // nodes at factor 1 give 0.8 and so 0.
  const bool limited = c.reloj >= 1;
  EXPECT_EQ(p.btiempo, limited);
  EXPECT_EQ(p.juego_elem[0]->active_self(), limited);
  if (limited) {
    EXPECT_EQ(s.text(p.UI_tiempo_text), ui::format_clock(c.reloj, 0));
    EXPECT_FLOAT_EQ(s.bar(p.UI_tiempo), 1.0f);
  } else {
    EXPECT_EQ(s.text(p.UI_tiempo_text), "");
  }
  // Checked for the unlimited cases too, where the briefing reads 0 minutes.
  const std::string minutes = "        " + std::to_string(c.reloj) + " minutes";
  EXPECT_NE(s.text(p.UI_mission_text).find(minutes), std::string::npos)
      << "the briefing always shows the minutes";
}

INSTANTIATE_TEST_SUITE_P(Levels, MatchTimeLimit,
                         ::testing::Values(LimitCase{"twelve_minutes", 10, 2, 4, 12},
                                           LimitCase{"one_point_two", 3, 1, 0, 1},
                                           LimitCase{"index_counts", 4, 1, 2, 3},
                                           LimitCase{"below_a_minute", 2, 1, 0, 0},
                                           LimitCase{"no_time_factor", 5, 0, 0, 0}),
                         [](const auto& i) { return std::string(i.param.what); });

struct BriefingCase {
  const char* what;
  int kills, coins, vidas;
  float height;
};

// Captures stay at 3 in every case, so the panel's height depends on the three optional goals
// alone.
class MatchBriefing : public MatchTest, public ::testing::WithParamInterface<BriefingCase> {
 protected:
  MatchOptions options() const override {
    MatchOptions o;
    o.levels[0].capturas = 3;
    o.levels[0].kills = GetParam().kills;
    o.levels[0].coins = GetParam().coins;
    o.levels[0].vidas = GetParam().vidas;
    return o;
  }
};

// The panel is 500 high for captures alone and grows by 60 for each further goal: kills and lives
// make 620, all three 680. The width stays at 700.
TEST_P(MatchBriefing, ListsTheGoalsAndGrowsByALineForEach) {
  const BriefingCase& c = GetParam();
  play(0);
  const principal& p = *s.p;
  const std::string text = s.text(p.UI_mission_text);
  // Comparing the position with 0 demands that the text begins with the captures line; finding it
  // somewhere would not be enough.
  EXPECT_EQ(text.find("<quad material=1 size=-70 x=0.876 y=0.876 width=0.125 height=0.125 />"
                      "        Capture 3 Flags\n"),
            0u);
  // Both directions are checked: a goal that is set has its line, and a goal of 0 leaves none.
  EXPECT_EQ(text.find(" enemies\n") != std::string::npos, c.kills >= 1);
  EXPECT_EQ(text.find(" Coins\n") != std::string::npos, c.coins >= 1);
  EXPECT_EQ(text.find(" lives") != std::string::npos, c.vidas >= 1);
  EXPECT_NE(text.find("\nYou will have:\n\n"), std::string::npos);
  EXPECT_EQ(s.text(p.UI_capturas_text), "3");
  const RectTransform* r = p.UI_mission->get_component<RectTransform>();
  EXPECT_EQ(r->size, glm::vec2(700.0f, c.height));
  // The display follows the same rule as the briefing: the kills and lives elements are active
  // just when the level sets those goals.
  EXPECT_EQ(p.juego_elem[1]->active_self(), c.kills >= 1);
  EXPECT_EQ(p.juego_elem[2]->active_self(), c.vidas >= 1);
  EXPECT_EQ(p.maxvidas, c.vidas);
  // The match starts with the full number of lives, so vidas equals maxvidas here.
  EXPECT_EQ(p.vidas, c.vidas);
  EXPECT_EQ(p.kills, c.kills);
  EXPECT_EQ(p.maxcoins, c.coins);
  EXPECT_EQ(p.capturas, 3);
}

INSTANTIATE_TEST_SUITE_P(Goals, MatchBriefing,
                         ::testing::Values(BriefingCase{"captures_only", 0, 0, 0, 500.0f},
                                           BriefingCase{"kills", 5, 0, 0, 560.0f},
                                           BriefingCase{"coins", 0, 400, 0, 560.0f},
                                           BriefingCase{"lives", 0, 0, 3, 560.0f},
                                           BriefingCase{"kills_and_lives", 2, 0, 3, 620.0f},
                                           BriefingCase{"all", 5, 400, 3, 680.0f}),
                         [](const auto& i) { return std::string(i.param.what); });

// The picture tags of the briefing, in the order in which it uses them: captures, kills, coins,
// time and lives. They differ in x and y alone.
const char* const kQ1 = "<quad material=1 size=-70 x=0.876 y=0.876 width=0.125 height=0.125 />";
const char* const kQ2 = "<quad material=1 size=-70 x=0.75 y=0.876 width=0.125 height=0.125 />";
const char* const kQ3 = "<quad material=1 size=-70 x=0.876 y=0.75 width=0.125 height=0.125 />";
const char* const kQ4 = "<quad material=1 size=-70 x=0.75 y=0.75 width=0.125 height=0.125 />";
const char* const kQ5 = "<quad material=1 size=-70 x=0.876 y=0.625 width=0.125 height=0.125 />";
const char* const kSp = "        ";

class FullBriefing : public MatchTest {
 protected:
  MatchOptions options() const override {
    MatchOptions o;
    o.nodes = 10;  // 2 × 10 ÷ 2.5: 8 minutes
    // Every goal is set, so each line of the briefing appears once.
    o.levels[0] = LevelDef{.vidas = 3,
                           .capturas = 2,
                           .enemigo = 1,
                           .num_enemigos = 1,
                           .kills = 4,
                           .tiempo = 2,
                           .coins = 1500};
    return o;
  }
};

// Comparing the whole text also catches a lost space or line break that the searches above would
// miss. The coins read 1500 here, without the thousands mark of the display, and no line break
// follows the last line.
TEST_F(FullBriefing, ReadsLetterForLetterInEnglish) {
  play(0);
  EXPECT_EQ(s.text(s.p->UI_mission_text),
            std::string(kQ1) + kSp + "Capture 2 Flags\n" + kQ2 + kSp + "Destroy 4 enemies\n" + kQ3 +
                kSp + "Collect 1500 Coins\n" + "\nYou will have:\n\n" + kQ4 + kSp + "8 minutes" +
                "\n" + kQ5 + kSp + "3 lives");
}

class FullBriefingEs : public FullBriefing {
 protected:
  // The level is the same, so the Spanish text may differ from the English one in its words but
  // not in pictures, spacing or numbers.
  std::string language() const override { return "es"; }
};

TEST_F(FullBriefingEs, ReadsLetterForLetterInSpanish) {
  play(0);
  EXPECT_EQ(s.text(s.p->UI_mission_text),
            std::string(kQ1) + kSp + "Captura 2 Banderas\n" + kQ2 + kSp + "Destruye 4 Enemigos\n" +
                kQ3 + kSp + "Colecciona 1500 Monedas\n" + "\nPara ello tendras:\n\n" + kQ4 + kSp +
                "8 minutos" + "\n" + kQ5 + kSp + "3 Vidas");
}

class Alone : public MatchTest {
 protected:
  MatchOptions options() const override {
    MatchOptions o;
    o.levels[0].num_enemigos = 0;
    return o;
  }
};

// With 0 tanks a side the set-up still makes one, blue and driven by the player, and num_enemigos
// becomes 1. The camera and the clock tests rely on that tank.
TEST_F(Alone, ALevelWithoutTeamsStillGivesThePlayerATank) {
  play(0);
  const principal& p = *s.p;
  EXPECT_EQ(p.num_enemigos, 1);
  ASSERT_EQ(p.ftank.size(), 1u);
  EXPECT_FALSE(p.ftank[0]->Es_Robot);
  EXPECT_TRUE(p.ftank[0]->Soy_azul);
}

// --- leaving for a level -----------------------------------------------------

TEST_F(MatchTest, ALevelStartStoresTheSelectionAndTheLevelBeforeTheReload) {
  s.p->current_selt = 5;
  const int loads = s.loads;
  s.p->jugar(0);
  EXPECT_EQ(Prefs::get_int("current_selt"), 5);
  EXPECT_EQ(Prefs::get_int("nivel"), 0);
  ctx.run_for(kSettle);
  EXPECT_EQ(s.loads, loads + 1);
  EXPECT_EQ(s.p->current_selt, 5);
  EXPECT_EQ(s.p->current_tank, 2);
}

TEST_F(MatchTest, ALevelThatIsNotThereIsRefusedWithALineAndNeverStored) {
  const int count = static_cast<int>(s.p->niveles.size());
  ASSERT_GT(count, 0);
  // A known value that none of the refused numbers equals, so a level stored by mistake would show
  // at the end.
  Prefs::set_int("nivel", 0);
  const int loads = s.loads;
  // count is the first number past the end, the closest wrong one; 500 is far past it and -1 lies
  // before the start.
  for (int n : {count, 500, -1}) {
    s.p->jugar(n);
    EXPECT_TRUE(ctx.log.contains("principal: no level " + std::to_string(n) + " to play")) << n;
  }
  ctx.run_for(kSettle);
  EXPECT_EQ(s.loads, loads) << "no reload for a level that is not there";
  EXPECT_EQ(Prefs::get_int("nivel"), 0);
}

TEST_F(MatchTest, FromTheLevelSelectTheFadeComesFirst) {
  // 5 is the level select. From there the fade covers the screen first: no load after 0.5 seconds,
  // and one load by 0.8.
  s.p->estoy_menu = 5;
  const int loads = s.loads;
  s.p->jugar(0);
  ctx.run_for(0.5);
  EXPECT_EQ(s.loads, loads) << "still fading";
  EXPECT_TRUE(ui::on_screen(s.p->UI_Fade));
  ctx.run_for(0.3);
  EXPECT_EQ(s.loads, loads + 1);
}

TEST_F(MatchTest, FromTheResultTheReloadIsAtOnce) {
  // From state 6 there is no fade, so two frames are enough for the load.
  s.p->estoy_menu = 6;
  const int loads = s.loads;
  s.p->jugar(0);
  ctx.step(2);
  EXPECT_EQ(s.loads, loads + 1);
}

TEST_F(MatchTest, FromThePauseTimeAndSoundComeBackFirst) {
  play(0);
  principal& p = *s.p;
  p.empieza();
  ctx.step();
  p.estoy_menu = 4;
  // Sets up by hand what a pause leaves behind: time stopped and the sound turned off.
  Time::set_time_scale(0.0f);
  Audio::set_master_volume(0.0f);
  const int loads = s.loads;
  p.jugar(0);
  // Checked with no frame in between, so jugar itself has to restore time and sound. Both are
  // static settings that do not belong to the scene being left.
  EXPECT_EQ(Time::time_scale(), 1.0f);
  EXPECT_EQ(Audio::master_volume(), 1.0f);
  // The camera must let go of the tank before the reload.
  EXPECT_FALSE(s.follow().comienza);
  ctx.run_for(kSettle);
  EXPECT_EQ(s.loads, loads + 1);
  // Back at the briefing and not at the pause: the level begins anew.
  EXPECT_EQ(s.p->estoy_menu, 6);
}

}  // namespace
}  // namespace tq::match_test
