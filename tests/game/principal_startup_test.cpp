// The controller's start-up: the first-run defaults, the saved values read
// back, the level buttons, the Spanish labels, the ads host made once a run,
// and the tables through which scripts and the scene reach every field and
// operation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/reflect.h"
#include "principal_fixture.h"

namespace tq::match_test {
namespace {

// The body drives nothing itself: the fixture has already built the scene and run the start-up
// when it begins. The checks go from the store to the controller's fields, then to the widgets and
// the ads host.
TEST_F(MatchTest, FirstRunWritesEveryDefaultAndOpensTheHomeScreen) {
  // Only the first level and the first tank start at 1, so a new player has something to play.
  // Presence is checked apart from the value, because for the keys whose default is 0 a read that
  // gave 0 for a missing key would pass the value check alone.
  for (auto [key, value] : std::initializer_list<std::pair<const char*, int>>{{"recien", 1},
                                                                              {"mycoins", 0},
                                                                              {"pref_color", 0},
                                                                              {"current_selt", 0},
                                                                              {"rate", 0},
                                                                              {"nivel0", 1},
                                                                              {"mytanks0", 1}}) {
    EXPECT_EQ(Prefs::key_state(key), Prefs::KeyState::kPresent) << key;
    EXPECT_EQ(Prefs::get_int(key), value) << key;
  }
  EXPECT_FLOAT_EQ(Prefs::get_float("musica"), 0.5f);
  EXPECT_FLOAT_EQ(Prefs::get_float("sonido"), 0.5f);
  // Together with nivel0 above, this makes 100 level keys, nivel0 to nivel99. The ASSERT ends the
  // test at the first missing key instead of repeating the same failure for the rest.
  for (int n = 1; n < 100; ++n) {
    const std::string key = "nivel" + std::to_string(n);
    ASSERT_EQ(Prefs::key_state(key), Prefs::KeyState::kPresent) << key;
    EXPECT_EQ(Prefs::get_int(key), 0) << key;
  }
  // Pins the upper end of the range: a loop in the start-up that ran one step too far would leave
  // this key behind.
  EXPECT_EQ(Prefs::key_state("nivel100"), Prefs::KeyState::kAbsent);
  EXPECT_EQ(Prefs::key_state("nivel"), Prefs::KeyState::kAbsent)
      << "only starting a level writes the level index";
  // Tanks 1 to 4 are stored as 0, which with mytanks0 gives five tank keys.
  for (int t = 1; t < 5; ++t) {
    ASSERT_EQ(Prefs::key_state("mytanks" + std::to_string(t)), Prefs::KeyState::kPresent);
    EXPECT_EQ(Prefs::get_int("mytanks" + std::to_string(t)), 0);
  }

  const principal& p = *s.p;
  // Stays true on the way to the home screen; a reload that goes on to play leaves it false, as a
  // later test checks.
  EXPECT_TRUE(p.arranca);
  EXPECT_EQ(p.estoy_menu, 1);
  // A bare controller starts with 1 coin, not 0, so this value shows that the stored amount was
  // read over the initial one.
  EXPECT_EQ(p.mycoins, 0);
  EXPECT_EQ(s.text(p.UI_mycoins2), "0");
  EXPECT_TRUE(p.Soy_azul);
  // The field is 0 in a bare object, so the start-up sets it. It is lower than the 100 level keys
  // written to the store.
  EXPECT_EQ(p.maxniveles, 30);
  EXPECT_EQ(p.pagniveles, 0);
  EXPECT_FLOAT_EQ(s.bar(p.UI_music), 0.5f);
  EXPECT_FLOAT_EQ(s.bar(p.UI_sonido), 0.5f);
  // The sliders' handlers carried the volumes to the music source.
  EXPECT_FLOAT_EQ(s.music().volume, 0.5f);
  EXPECT_FALSE(p.negro->active_self());
  EXPECT_FALSE(p.UI_tapon->active_self());
  // One host must exist, and the controller must hold that very object, not just one of the same
  // name.
  EXPECT_EQ(find_all("GDPR(Clone)").size(), 1u);
  EXPECT_EQ(p.empezo_clone.get(), find("GDPR(Clone)"));
}

// Builds the scene by hand instead of using the fixture, since the fixture hands over a scene
// whose start-up is finished and the moment before that could not be seen.
TEST(MatchStart, CoversStayUpUntilTheStartRoutineHasWaited) {
  set_language_override("en");
  fresh_store();
  testing::TestContext ctx;
  MatchScene s;
  ctx.build([&] { build_match_scene(s); });
  // Two frames are too few for the routine's wait to end, so both covers are still up and no
  // screen has been chosen: estoy_menu is 0, not yet the 1 of the home screen.
  ctx.step(2);
  EXPECT_TRUE(s.p->negro->active_self());
  EXPECT_TRUE(s.p->UI_tapon->active_self());
  EXPECT_EQ(s.p->estoy_menu, 0);
  ctx.run_for(0.1);
  EXPECT_FALSE(s.p->negro->active_self());
  EXPECT_FALSE(s.p->UI_tapon->active_self());
}

// A store left by an earlier run. It holds only some of the keys on purpose: one that is missing
// here and present after the start-up would show that a default had been written.
class LaterRun : public MatchTest {
 protected:
  // Has to fill the store before the scene is built, because the controller reads it while
  // starting. The "recien" marker is what holds the defaults back, and the values that follow
  // differ from those defaults, so a default written over one of them would show.
  void prepare() override {
    Prefs::set_int("recien", 1);
    Prefs::set_int("mycoins", 1500);
    Prefs::set_int("pref_color", 1);
    // A selection counts tank and colour together, two entries per tank with red on the odd one: 7
    // is tank 3 in red.
    Prefs::set_int("current_selt", 7);
    Prefs::set_int("nivel", 3);
    Prefs::set_int("nivel0", 4);
    Prefs::set_float("musica", 0.25f);
    Prefs::set_float("sonido", 0.75f);
  }
};

TEST_F(LaterRun, WritesNoDefaultAndShowsWhatWasStored) {
  // These three keys belong to the first-run defaults and were left out of prepare(), so their
  // absence proves that the whole block was skipped, not just the keys that already had a value.
  EXPECT_EQ(Prefs::key_state("rate"), Prefs::KeyState::kAbsent);
  EXPECT_EQ(Prefs::key_state("nivel1"), Prefs::KeyState::kAbsent);
  EXPECT_EQ(Prefs::key_state("mytanks0"), Prefs::KeyState::kAbsent);
  EXPECT_EQ(Prefs::get_int("nivel0"), 4);
  EXPECT_EQ(Prefs::get_int("mycoins"), 1500);

  const principal& p = *s.p;
  EXPECT_EQ(p.mycoins, 1500);
  EXPECT_EQ(s.text(p.UI_mycoins2), "1,500");
  EXPECT_EQ(p.current_selt, 7);
  // Integer division of the selection by two: 7 / 2 = 3. The level on the next line is also 3 but
  // comes from the "nivel" key; "nivel0" holds 4, so mixing up the two keys would show.
  EXPECT_EQ(p.current_tank, 3);
  EXPECT_EQ(p.current_nivel, 3);
  EXPECT_FALSE(p.Soy_azul) << "a stored colour of 1 makes the player red";
  EXPECT_FLOAT_EQ(p.musica, 0.25f);
  EXPECT_FLOAT_EQ(p.sonido, 0.75f);
  // Music and effects have different volumes here, so a slider wired to the other value fails.
  // With the first-run defaults both are 0.5 and a swap would go unnoticed.
  EXPECT_FLOAT_EQ(s.bar(p.UI_music), 0.25f);
  EXPECT_FLOAT_EQ(s.bar(p.UI_sonido), 0.75f);
  EXPECT_FLOAT_EQ(s.music().volume, 0.25f);
  EXPECT_EQ(p.estoy_menu, 1);
}

// The colour was switched in the garage after the last level start: the side
// comes from the colour, the tank from the stored selection.
class ColourSwitchedSinceTheLastStart : public MatchTest {
 protected:
  // Colour and selection disagree: colour 0 is blue, while selection 1 is the red entry of tank 0.
  // The start-up has to take the side from one key and the tank from the other.
  void prepare() override {
    Prefs::set_int("recien", 1);
    Prefs::set_int("pref_color", 0);
    Prefs::set_int("current_selt", 1);  // tank 0 in red
    Prefs::set_int("nivel", 0);
  }
};

TEST_F(ColourSwitchedSinceTheLastStart, PlaysTheStoredTankOnTheStoredColoursSide) {
  EXPECT_TRUE(s.p->Soy_azul);
  // 1 / 2 = 0, so the odd, red selection still names tank 0.
  EXPECT_EQ(s.p->current_tank, 0);
  play(0);
  // Guards the index on the next line: with no tanks set up, the test stops here instead of
  // reading past an empty list.
  ASSERT_FALSE(s.p->ftank.empty());
  const MoveTank& player = *s.p->ftank[0];
  EXPECT_EQ(player.game_object().name, "PlayerTank(Clone)");
  EXPECT_TRUE(player.Soy_azul);
  EXPECT_EQ(s.p->current_selt, 1) << "the selection is kept as stored";
}

// The parameter is the value put into estoy_menu, the number of the screen being shown.
class EscapeKey : public MatchTest, public ::testing::WithParamInterface<int> {};

// Sets the screen number directly instead of walking through the menus, so the test is about the
// key alone. The ASSERT comes first because quit_requested() belongs to the engine, not to this
// scene: a request left from an earlier case would make the last check pass for nothing.
TEST_P(EscapeKey, QuitsOnEveryScreen) {
  s.p->estoy_menu = GetParam();
  ASSERT_FALSE(Engine::quit_requested());
  InputFeed::key_tap(Key::kEscape);
  // The tap is only queued as input; the controller gets to see it in the frame that this step
  // runs.
  ctx.step();
  EXPECT_TRUE(Engine::quit_requested());
}

INSTANTIATE_TEST_SUITE_P(Screens, EscapeKey, ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // GoogleTest accepts only letters, digits and underscores in the name
                           // of a parameterised test, so the number gets a plain word in front, as
                           // in Screen7.
                           return "Screen" + std::to_string(info.param);
                         });

// The positions follow x = -600 + 300 * (i % 5) and y = 215 - 265 * (i / 5). Button 7 is in column
// 2 of row 1, which gives x = 0 and y = -50; button 14 is in column 4 of row 2, which gives 600
// and -315.
TEST_F(MatchTest, LevelButtonsFillThreeRowsOfFiveFromTheTopLeft) {
  const principal& p = *s.p;
  // The loops below index up to 14, so a shorter list has to stop the test here.
  ASSERT_EQ(p.ni.size(), 15u);
  struct Case {
    int i;
    float x, y;
  };
  // A sample of the grid: the four corners, the second button of the top row, and the first and
  // middle ones of the second row. Whole numbers are exact in a float, so plain equality is
  // enough.
  for (const Case& c : {Case{0, -600, 215}, Case{1, -300, 215}, Case{4, 600, 215},
                        Case{5, -600, -50}, Case{7, 0, -50}, Case{10, -600, -315},
                        Case{14, 600, -315}}) {
    const GameObject& b = *p.ni[c.i];
    // Positions and scale are local, so they mean something only under the right parent. A copy
    // attached elsewhere could have the same numbers and still be drawn in the wrong place.
    EXPECT_EQ(b.transform().parent(), p.UI_Levels.get()) << c.i;
    EXPECT_EQ(b.transform().local_position(), glm::vec3(c.x, c.y, 0.0f)) << c.i;
    EXPECT_EQ(b.transform().local_scale(), glm::vec3(1.0f)) << c.i;
  }
  // Fifteen distinct copies of the template.
  for (int i = 0; i < 15; ++i)
    for (int j = i + 1; j < 15; ++j) EXPECT_NE(p.ni[i].get(), p.ni[j].get());
}

// The test scene gives label i the text "en" plus i, so an untouched label can be told from a
// translated one. All 36 must keep theirs.
TEST_F(MatchTest, OtherLanguagesKeepTheSceneTexts) {
  EXPECT_FALSE(s.p->lengua);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(s.text(s.p->espanol[i]), "en" + std::to_string(i));
}

// Overrides the fixture's language hook, so the controller already starts up in Spanish.
class SpanishDevice : public MatchTest {
 protected:
  std::string language() const override { return "es"; }
};

// The labels fall into three ranges: 0 to 23 are translated from the list, 24 to 32 keep the
// scene's text, and 33 to 35 are translated again.
TEST_F(SpanishDevice, TranslatesTheListedLabelsOnly) {
  const principal& p = *s.p;
  EXPECT_TRUE(p.lengua);
  // The position in this list is the label's index in espanol, so adding or removing an entry
  // shifts the ones after it. Entry 18 is a single space: that label is blanked, not left in
  // English.
  const std::vector<std::string> es = {"Fin del Juego",
                                       "Captura la Bandera",
                                       "Tienda",
                                       "Ajustes",
                                       "Seleccion Tanque",
                                       "Azul",
                                       "Rojo",
                                       "Equipo",
                                       "Rapidez",
                                       "Destruccion",
                                       "Escudo",
                                       "Esta Ud. Seguro?",
                                       "SI",
                                       "NO",
                                       "No hay suficientes monedas para comprar este tanque",
                                       "Pausa",
                                       "Selecciona Nivel",
                                       "Mision",
                                       " ",
                                       "Mision Complida",
                                       "Total de monedas:",
                                       "Ajustes",
                                       "Musica",
                                       "Efectos de Sonido"};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(s.text(p.espanol[i]), es[i]) << i;
  for (int i = 24; i < 33; ++i) EXPECT_EQ(s.text(p.espanol[i]), "en" + std::to_string(i)) << i;
  EXPECT_EQ(s.text(p.espanol[33]), "Tienda");
  EXPECT_EQ(s.text(p.espanol[34]), "Clasificacion");
  EXPECT_EQ(s.text(p.espanol[35]), "Mira un video para desbloquear");
}

// Calls the formatter directly; the fixture is needed only for the language it sets, which decides
// between the point here and the comma in English.
TEST_F(SpanishDevice, CoinTotalsUseTheSpanishGroupSeparator) {
  EXPECT_EQ(ui::format_n0(1500), "1.500");
  EXPECT_EQ(ui::format_n0(1234567), "1.234.567");
}

// Runs without the fixture, so it sets the language itself; the separator depends on it.
TEST(NumberFormats, GroupSeparatorsAndTwoDigitClock) {
  set_language_override("en");
  struct N {
    long long v;
    const char* text;
  };
  // 999 and 1000 stand on either side of the first separator, and 1234567 needs two. In -4500 the
  // sign does not count as a digit of the group.
  for (const N& c : {N{0, "0"}, N{999, "999"}, N{1000, "1,000"}, N{1500, "1,500"},
                     N{123456, "123,456"}, N{1234567, "1,234,567"}, N{-4500, "-4,500"}})
    EXPECT_EQ(ui::format_n0(c.v), c.text) << c.v;
  struct C {
    int m, s;
    const char* text;
  };
  // Two digits are a minimum width, not a limit: 7 becomes "07" while 120 keeps its three digits.
  // A negative minute puts the sign before the padded number, so -1 gives "-01".
  for (const C& c : {C{7, 0, "07:00"}, C{12, 0, "12:00"}, C{0, 59, "00:59"}, C{0, 0, "00:00"},
                     C{120, 5, "120:05"}, C{-1, 59, "-01:59"}})
    EXPECT_EQ(ui::format_clock(c.m, c.s), c.text) << c.text;
  set_language_override("");
}

// The host is looked up before the reload and its address compared afterwards, which shows that
// the same object lived through the load instead of being destroyed and made again.
TEST_F(MatchTest, AReloadToPlayFindsTheAdsHostAndSetsUpTheMatch) {
  GameObject* host = find("GDPR(Clone)");
  ASSERT_NE(host, nullptr);
  play(0);
  // Bound after play(), so that it refers to the controller the reload left in the scene, not to
  // the one from the menu.
  const principal& p = *s.p;
  EXPECT_FALSE(p.arranca);
  EXPECT_EQ(find_all("GDPR(Clone)").size(), 1u) << "no second ads host";
  EXPECT_EQ(p.empezo_clone.get(), host);
  EXPECT_EQ(p.estoy_menu, 6) << "the briefing, not the home screen";
  EXPECT_TRUE(ctx.log.contains("ads: ensena_publi2"));
  EXPECT_EQ(p.ftank.size(), 2u);
}

// The flag is a static member, so a new controller does not reset it by being constructed. It is
// raised by hand here, and the load has to lower it.
TEST_F(MatchTest, EveryLoadClearsTheVideoFlag) {
  principal::muestro_video = true;
  play(0);
  EXPECT_FALSE(principal::muestro_video);
}

// Scripts and the scene look members up by string, as in "send Camera jugar 3", so the compiler
// cannot notice a renamed or dropped entry; this test does. It works in one direction only: an
// entry in the table that is not listed here passes, so a new member has to be added to these
// lists by hand.
TEST(PrincipalTable, ListsEveryFieldAndOperation) {
  const TypeInfo* t = &principal::static_type_info();
  EXPECT_NE(find_type("principal"), nullptr) << "scripts find the controller by its name";
  for (const char* f : {"audio_fx",
                        "prefabs",
                        "espanol",
                        "estrellas",
                        "juego_elem",
                        "names",
                        "speed",
                        "destruccion",
                        "shield",
                        "Selec_Tank",
                        "sel_tankes",
                        "negro",
                        "cam_posi",
                        "base_azul",
                        "base_roja",
                        "bandera_azul",
                        "bandera_roja",
                        "tanques",
                        "niveles",
                        "waypointContainer",
                        "lineRenderer",
                        "empezo",
                        "htext",
                        "ntank",
                        "ntank2",
                        "UI_base_nivel",
                        "UI_tapon",
                        "UI_control2",
                        "UI_fuego",
                        "UI_Shop",
                        "UI_Setting",
                        "UI_perdio",
                        "UI_vencio",
                        "UI_mission",
                        "UI_mensaje",
                        "UI_confirma",
                        "UI_Pausa",
                        "UI_Fade",
                        "UI_Home",
                        "UI_Tanques",
                        "UI_Levels",
                        "UI_Juego",
                        "UI_capturas_text",
                        "UI_salud",
                        "UI_salud_text",
                        "UI_vidas",
                        "UI_vidas_text",
                        "UI_muertes",
                        "UI_muertes_text",
                        "UI_coins",
                        "UI_coins_text",
                        "UI_tiempo",
                        "UI_tiempo_text",
                        "UI_bazules_text",
                        "UI_brojas_text",
                        "UI_mission_text",
                        "UI_total2_text",
                        "UI_music",
                        "UI_sonido",
                        "UI_mycoins2",
                        "UI_confirma_text",
                        "UI_mycoins_text",
                        "UI_selec_play",
                        "UI_selec_compra",
                        "UI_tank_text",
                        "UI_speed",
                        "UI_destruccion",
                        "UI_shield",
                        "UI_switch_color",
                        "pref_color",
                        "salud",
                        "vidas",
                        "maxvidas",
                        "maxcoins",
                        "muertes",
                        "bazules",
                        "brojas",
                        "coins",
                        "capturas",
                        "kills",
                        "Soy_azul",
                        "current_selt",
                        "current_price",
                        "estoy_menu",
                        "carrera",
                        "arranca",
                        "objetivo",
                        "inicio",
                        "ftank",
                        "current_nivel",
                        "current_tank",
                        "direccion_flecha",
                        "empezo_clone",
                        "juego_iniciado",
                        "muestro_video",
                        "mycoins",
                        "musica",
                        "sonido",
                        "ni",
                        "btiempo",
                        "minu",
                        "segu",
                        "nextActionTime",
                        "reloj",
                        "num_enemigos",
                        "maxniveles",
                        "pagniveles",
                        "lengua",
                        "block_pausa",
                        "trapo_color",
                        "resultado"})
    EXPECT_NE(t->find_field(f), nullptr) << f;
  // Operations are looked up through find_message, apart from the fields, so a name listed on the
  // wrong side of the table fails.
  for (const char* m : {"sonido2d",
                        "lamusica",
                        "actualiza_musica",
                        "actualiza_sonido",
                        "jugar",
                        "carga_nivel",
                        "jugar2",
                        "go_mission",
                        "empieza",
                        "inicia",
                        "actualiza_ui",
                        "line_render",
                        "hlog",
                        "peo",
                        "vacio",
                        "captura_roja",
                        "captura_azul",
                        "go_vencio",
                        "go_perdio",
                        "go_next",
                        "go_volver_a_jugar",
                        "go_home",
                        "home",
                        "go_home2",
                        "home2",
                        "go_setting",
                        "go_shop",
                        "go_pausa2",
                        "go_pausa",
                        "go_sale_pausa",
                        "sale_pausa",
                        "go_sale_pausa2",
                        "sale_pausa2",
                        "privacy",
                        "sale_mensaje",
                        "go_levels",
                        "go_levels_derecha",
                        "go_levels_izquierda",
                        "levels",
                        "go_sel_tanques",
                        "sel_tanques",
                        "go_selt_derecha",
                        "go_selt_izquierda",
                        "go_cambia_color",
                        "cheka_sel_buy",
                        "go_confirma_buy",
                        "compra_tankes",
                        "sale_confirma_buy",
                        "go_video",
                        "premio",
                        "joyx",
                        "joyy",
                        "fuego"})
    EXPECT_NE(t->find_message(m), nullptr) << m;
}

// Looks at a bare object, with no scene and no store, so these are the values before the start-up
// changes them. Other tests rely on the difference: mycoins goes from 1 to the stored amount and
// maxniveles from 0 to 30.
TEST(PrincipalTable, StartsWithTheInitialValues) {
  const principal p;
  EXPECT_EQ(p.pref_color, 0);
  EXPECT_EQ(p.salud, 100);
  // Each of these fields is meant to start at 0. A failure prints only the total, so the field
  // that changed has to be looked up in the class.
  EXPECT_EQ(p.vidas + p.maxvidas + p.maxcoins + p.muertes + p.bazules + p.brojas + p.coins +
                p.capturas + p.kills + p.current_selt + p.current_price + p.estoy_menu +
                p.current_nivel + p.current_tank + p.minu + p.segu + p.reloj + p.num_enemigos +
                p.maxniveles + p.pagniveles,
            0);
  EXPECT_TRUE(p.Soy_azul);
  EXPECT_TRUE(p.arranca);
  EXPECT_EQ(p.direccion_flecha, -1);
  EXPECT_FALSE(p.juego_iniciado || p.btiempo || p.lengua || p.block_pausa || p.trapo_color ||
               p.resultado);
  EXPECT_EQ(p.mycoins, 1);
  EXPECT_FLOAT_EQ(p.musica, 0.5f);
  EXPECT_FLOAT_EQ(p.sonido, 0.5f);
  EXPECT_FLOAT_EQ(p.nextActionTime, 1.0f);
  EXPECT_TRUE(p.carrera.empty() && p.ftank.empty() && p.ni.empty());
}

}  // namespace
}  // namespace tq::match_test
