// The tank garage: browsing, the colour switch, buying with coins after a
// confirmation (both stored keys land together), the rewarded-video unlock.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include "engine/prefs.h"
#include "frontend_fixture.h"

namespace tq::front_test {
namespace {

namespace fs = std::filesystem;

// A selection index is tank * 2 + colour, blue 0 and red 1: tank 2 is index 4 in blue and 5 in
// red. Tests check principal's fields and the stored keys separately, since either can change
// without the other.
class Garage : public FrontTest {
 protected:
  // Runs long enough for the entry's waits and slides to finish. A failed ASSERT here ends open()
  // alone, not the calling test.
  void open() {
    s.p->go_sel_tanques();
    settle(ctx, 1.0);
    ASSERT_EQ(s.p->estoy_menu, 2);
  }
  // The models shown, as selection indices.
  std::vector<int> models() const {
    // Collects every active model, so comparing with a one-element vector also proves that no
    // second model was left showing.
    std::vector<int> out;
    for (int i = 0; i < 10; ++i)
      if (s.p->sel_tankes[i]->active_self()) out.push_back(i);
    return out;
  }
  bool play() const { return s.p->UI_selec_play->active_self(); }
  bool buy() const { return s.p->UI_selec_compra->active_self(); }
  // Uses the real arrow handler, which wraps from tank 4 to 0. Keep t within 0 to 4; any other
  // value loops forever.
  void go_to_tank(int t) {
    while (s.p->current_tank != t) s.p->go_selt_derecha();
  }
};

TEST_F(Garage, FirstRunOwnsTankZero) {
  principal& p = *s.p;
  const size_t clicks_before = s.flat_slots().size();
  open();
  EXPECT_EQ(ctx.log.count("ads: inicia"), 1);
  EXPECT_TRUE(ui::on_screen(p.UI_Tanques));
  EXPECT_FALSE(ui::on_screen(p.UI_Home));
  EXPECT_FALSE(ui::on_screen(p.UI_Fade));
  EXPECT_TRUE(at(*s.camera, s.viewpoint(1)));
  EXPECT_FLOAT_EQ(s.camera->get_component<Camera>()->field_of_view, 60.0f);
  EXPECT_TRUE(p.Selec_Tank->active_self());
  EXPECT_EQ(models(), std::vector<int>{0});
  EXPECT_TRUE(play());
  EXPECT_FALSE(buy());
  EXPECT_EQ(s.text(p.UI_tank_text), "Cobra");
  EXPECT_FLOAT_EQ(ui::slider_value(p.UI_speed), 10.0f);
  EXPECT_FLOAT_EQ(ui::slider_value(p.UI_shield), 12.0f);
  EXPECT_EQ(s.text(p.UI_mycoins_text), "0");
  // Setting the switch from code is no player's change: no click, no write.
  EXPECT_EQ(s.flat_slots().size(), clicks_before);
  EXPECT_EQ(Prefs::get_int("pref_color"), 0);
  EXPECT_FALSE(p.trapo_color);
}

TEST_F(Garage, EntryRereadsTheStoredCoinsAndStopsTheSceneTanks) {
  principal& p = *s.p;
  GameObject& shown = create_object("ntank");
  MoveTank& t = shown.add_component<MoveTank>();
  // A disabled component gets no calls, so fin has to be set by the garage's entry.
  t.set_enabled(false);
  p.ntank = &shown;
  // Written to the store alone; p.mycoins keeps its start-up value until the entry rereads the
  // key.
  Prefs::set_int("mycoins", 4321);  // won in a match since start-up
  open();
  EXPECT_EQ(p.mycoins, 4321);
  EXPECT_EQ(s.text(p.UI_mycoins_text), "4,321");
  EXPECT_TRUE(t.fin);
}

// color must equal the lowest bit of from_selt. A step moves two indices and wraps within one
// colour: red 9 is tank 4, the next is tank 0, so 0 * 2 + 1 = 1.
struct BrowseCase {
  const char* what;
  int color;
  int from_selt;
  bool next;
  int to_selt;
};

class GarageBrowse : public Garage, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(GarageBrowse, ArrowsKeepTheColourAndWrapAround) {
  const BrowseCase& c = GetParam();
  principal& p = *s.p;
  // These three fields describe one selection and must agree: index 7 means colour 1 and tank 7 /
  // 2 = 3.
  p.pref_color = c.color;
  p.current_selt = c.from_selt;
  p.current_tank = c.from_selt / 2;
  open();
  ASSERT_EQ(models(), std::vector<int>{c.from_selt});
  if (c.next) {
    p.go_selt_derecha();
  } else {
    p.go_selt_izquierda();
  }
  EXPECT_EQ(p.current_selt, c.to_selt);
  EXPECT_EQ(p.current_tank, c.to_selt / 2);
  EXPECT_EQ(models(), std::vector<int>{c.to_selt});
  EXPECT_EQ(s.text(p.UI_tank_text), p.names[c.to_selt / 2]);
  EXPECT_FLOAT_EQ(ui::slider_value(p.UI_destruccion), p.destruccion[c.to_selt / 2]);
  // A first-run save owns just tank 0. The others cost 3000 coins per tank number, so index 8,
  // tank 4, is priced at 12000.
  const bool owned = c.to_selt / 2 == 0;
  EXPECT_EQ(play(), owned);
  EXPECT_EQ(buy(), !owned);
  if (!owned) {
    EXPECT_EQ(p.current_price, (c.to_selt / 2) * 3000);
  }
}

// The what string becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores. Four rows wrap around an end; the other two stay inside.
INSTANTIATE_TEST_SUITE_P(Arrows, GarageBrowse,
                         ::testing::Values(BrowseCase{"next_blue", 0, 2, true, 4},
                                           BrowseCase{"next_from_tank4_blue", 0, 8, true, 0},
                                           BrowseCase{"next_from_tank4_red", 1, 9, true, 1},
                                           BrowseCase{"previous_from_tank0_blue", 0, 0, false, 8},
                                           BrowseCase{"previous_from_tank0_red", 1, 1, false, 9},
                                           BrowseCase{"previous_red", 1, 7, false, 5}),
                         [](const auto& i) { return std::string(i.param.what); });

TEST_F(Garage, ColourSwitchShowsTheSameTankInTheOtherColourAndStoresIt) {
  principal& p = *s.p;
  open();
  go_to_tank(2);
  const bool buy_before = buy();
  const float speed_before = ui::slider_value(p.UI_speed);
  const size_t clicks_before = s.flat_slots().size();
  // The fixture binds this slider to go_cambia_color, so the handler runs: index 4 becomes 5, the
  // tank stays 5 / 2 = 2, and slot 12 plays once.
  ui::set_slider(p.UI_switch_color, 1.0f);  // as the player's finger would
  EXPECT_EQ(models(), std::vector<int>{5});
  EXPECT_EQ(p.pref_color, 1);
  EXPECT_EQ(Prefs::get_int("pref_color"), 1);
  EXPECT_FALSE(p.Soy_azul);
  EXPECT_EQ(p.current_selt, 5);
  EXPECT_EQ(p.current_tank, 2);
  EXPECT_EQ(buy(), buy_before);
  EXPECT_FLOAT_EQ(ui::slider_value(p.UI_speed), speed_before);
  EXPECT_EQ(s.flat_slots().size(), clicks_before + 1);
  EXPECT_EQ(s.flat_slots().back(), 12);

  ui::set_slider(p.UI_switch_color, 0.0f);
  EXPECT_EQ(models(), std::vector<int>{4});
  EXPECT_TRUE(p.Soy_azul);
  EXPECT_EQ(Prefs::get_int("pref_color"), 0);
}

TEST_F(Garage, ColourSwitchIsIgnoredWhileTheDisplayIsHidden) {
  principal& p = *s.p;
  // Home hid the display.
  ASSERT_FALSE(p.Selec_Tank->active_self());
  const size_t clicks_before = s.flat_slots().size();
  // The bound handler still receives this change, but must leave the colour, the stored key and
  // the sounds alone.
  ui::set_slider(p.UI_switch_color, 1.0f);
  EXPECT_EQ(p.pref_color, 0);
  EXPECT_EQ(Prefs::get_int("pref_color"), 0);
  EXPECT_EQ(s.flat_slots().size(), clicks_before);
}

TEST_F(Garage, ReenteringInRedSetsTheSwitchWithoutTakingItForAChange) {
  principal& p = *s.p;
  open();
  ui::set_slider(p.UI_switch_color, 1.0f);
  p.go_home();
  settle(ctx);
  // With the garage closed this move is ignored, leaving the switch at 0 while the chosen colour
  // is red. The next open() must set it back to 1 without a click.
  ui::set_slider(p.UI_switch_color, 0.0f);  // moved behind the player's back
  Prefs::set_int("pref_color", 1);
  const size_t clicks_before = s.flat_slots().size();
  open();
  EXPECT_FLOAT_EQ(ui::slider_value(p.UI_switch_color), 1.0f);
  EXPECT_EQ(p.pref_color, 1);
  EXPECT_EQ(s.flat_slots().size(), clicks_before);
}

TEST_F(Garage, ShowsThePriceOfATankForSaleAndConfirmsAPurchaseForAMoment) {
  principal& p = *s.p;
  p.mycoins = 10000;
  Prefs::set_int("mycoins", 10000);
  open();
  go_to_tank(2);
  EXPECT_EQ(s.text(p.UI_precio_text), "6,000");
  EXPECT_FALSE(p.UI_aviso->active_self());
  p.go_confirma_buy();
  p.compra_tankes();
  EXPECT_TRUE(p.UI_aviso->active_self());
  EXPECT_EQ(s.text(p.UI_aviso), "\u2713 Lince");
  ctx.run_for(3.0);
  EXPECT_FALSE(p.UI_aviso->active_self());
  // A video's reward confirms the same way.
  go_to_tank(4);
  EXPECT_EQ(s.text(p.UI_precio_text), "12,000");
  p.premio();
  EXPECT_EQ(s.text(p.UI_aviso), "\u2713 Rayo");
  EXPECT_TRUE(p.UI_aviso->active_self());
}

// Red chosen in the last run, after the level that stored a blue selection.
class GarageAfterRelaunch : public Garage {
 protected:
  // Runs before the scene is built, so principal starts from these keys. They disagree: index 4 is
  // tank 2 in blue, pref_color says red. The tank is kept and the colour wins, giving 2 * 2 + 1 =
  // 5.
  void prepare() override {
    Prefs::set_int("recien", 1);
    Prefs::set_int("mytanks0", 1);
    Prefs::set_int("current_selt", 4);
    Prefs::set_int("pref_color", 1);
  }
};

TEST_F(GarageAfterRelaunch, ShowsTheModelOfTheColourTheSwitchShows) {
  principal& p = *s.p;
  open();
  EXPECT_FLOAT_EQ(ui::slider_value(p.UI_switch_color), 1.0f);
  EXPECT_EQ(models(), std::vector<int>{5});
  EXPECT_EQ(p.current_selt, 5);
  EXPECT_EQ(p.current_tank, 2);
  EXPECT_FALSE(p.Soy_azul);
}

// left is the balance after paying tank * 3000: 10000 - 9000 = 1000 for tank 3. Exactly 6000 buys
// tank 2, while 5999 is refused and stays whole.
struct BuyCase {
  const char* what;
  int coins;
  int tank;
  bool bought;
  int left;
};

class GarageBuy : public Garage, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(GarageBuy, ConfirmsThenPays) {
  const BuyCase& c = GetParam();
  principal& p = *s.p;
  Prefs::set_int("mycoins", c.coins);
  open();
  go_to_tank(c.tank);
  ASSERT_TRUE(buy());
  EXPECT_EQ(p.current_price, c.tank * 3000);
  p.go_confirma_buy();
  // Too few coins bring up UI_mensaje instead of the question. The early return is needed because
  // the steps below answer a question that was not asked.
  if (!c.bought) {
    EXPECT_TRUE(ui::on_screen(p.UI_mensaje));
    EXPECT_FALSE(ui::on_screen(p.UI_confirma));
    EXPECT_EQ(Prefs::get_int("mycoins"), c.coins);
    EXPECT_EQ(Prefs::get_int("mytanks" + std::to_string(c.tank)), 0);
    EXPECT_EQ(p.mycoins, c.coins);
    p.sale_mensaje();
    EXPECT_FALSE(ui::on_screen(p.UI_mensaje));
    return;
  }
  EXPECT_TRUE(ui::on_screen(p.UI_confirma));
  EXPECT_FALSE(ui::on_screen(p.UI_mensaje));
  EXPECT_EQ(s.text(p.UI_confirma_text),
            "Are you sure to buy this Tank with " + ui::format_n0(c.tank * 3000) + " coins");
  // Coins, ownership key, label and buttons must all change within this call, as no frame runs
  // before the checks.
  p.compra_tankes();
  EXPECT_EQ(p.mycoins, c.left);
  EXPECT_EQ(Prefs::get_int("mycoins"), c.left);
  EXPECT_EQ(Prefs::get_int("mytanks" + std::to_string(c.tank)), 1);
  EXPECT_EQ(s.text(p.UI_mycoins_text), ui::format_n0(c.left));
  EXPECT_FALSE(ui::on_screen(p.UI_confirma));
  EXPECT_TRUE(play());
  EXPECT_FALSE(buy());
  // Owned for good: browsing away and back shows the play button.
  p.go_selt_derecha();
  p.go_selt_izquierda();
  EXPECT_TRUE(play());
}

INSTANTIATE_TEST_SUITE_P(Coins, GarageBuy,
                         ::testing::Values(BuyCase{"tank3_with_10000", 10000, 3, true, 1000},
                                           BuyCase{"exactly_the_price", 6000, 2, true, 0},
                                           BuyCase{"too_few", 5999, 2, false, 5999},
                                           BuyCase{"none", 0, 1, false, 0}),
                         [](const auto& i) { return std::string(i.param.what); });

TEST_F(Garage, TheConfirmationSentenceReadsTheSameInSpanish) {
  principal& p = *s.p;
  p.lengua = true;
  Prefs::set_int("mycoins", 7000);
  open();
  go_to_tank(2);
  p.go_confirma_buy();
  // Searching with rfind from position 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(s.text(p.UI_confirma_text).rfind("Are you sure to buy this Tank with ", 0), 0u);
  p.sale_confirma_buy();
  EXPECT_FALSE(ui::on_screen(p.UI_confirma));
  EXPECT_EQ(Prefs::get_int("mycoins"), 7000);
}

TEST_F(Garage, ARewardUnlocksTheTankSelectedWhenItArrives) {
  principal& p = *s.p;
  open();
  go_to_tank(1);
  p.go_video();
  EXPECT_TRUE(principal::muestro_video);
  EXPECT_EQ(ctx.log.count("ads: ensena_video"), 1);
  // The video plays on; the player browses to tank 4 meanwhile.
  go_to_tank(4);
  p.premio();
  EXPECT_FALSE(principal::muestro_video);
  EXPECT_EQ(Prefs::get_int("mytanks4"), 1);
  EXPECT_EQ(Prefs::get_int("mytanks1"), 0);
  EXPECT_TRUE(play());
  EXPECT_FALSE(buy());
  EXPECT_EQ(ctx.log.count("ads: pide_publi1"), 1);
  EXPECT_EQ(Prefs::get_int("mycoins"), 0) << "a reward costs nothing";
}

TEST_F(Garage, ATankUnlockedByARewardDuringItsConfirmationIsNotPaidFor) {
  principal& p = *s.p;
  Prefs::set_int("mycoins", 10000);
  open();
  go_to_tank(3);
  p.go_video();
  p.go_confirma_buy();
  ASSERT_TRUE(ui::on_screen(p.UI_confirma));
  p.premio();  // the video pays while the question is up
  // The tank is already owned here, so the answer must close the question without charging: 10000
  // stays, instead of falling to 1000.
  p.compra_tankes();
  EXPECT_EQ(Prefs::get_int("mycoins"), 10000);
  EXPECT_EQ(p.mycoins, 10000);
  EXPECT_EQ(Prefs::get_int("mytanks3"), 1);
  EXPECT_FALSE(ui::on_screen(p.UI_confirma));
  EXPECT_TRUE(play());
}

TEST_F(Garage, AVideoThatNeverPaysLeavesTheRequestStanding) {
  principal& p = *s.p;
  open();
  go_to_tank(3);
  p.go_video();
  settle(ctx, 2.0);
  EXPECT_TRUE(principal::muestro_video);
  EXPECT_EQ(Prefs::get_int("mytanks3"), 0);
  EXPECT_TRUE(buy());
  // The flag is static and outlives the scene, so it is cleared by hand to keep the pending
  // request out of later tests.
  principal::muestro_video = false;
}

// --- the purchase on a real settings file ------------------------------------------

// The settings file in a directory of its own, and a second connection that
// makes the store refuse the coin total's write: what a crash or a full disk
// between the two writes of a purchase leaves behind.
class GaragePurchaseOnDisk : public Garage {
 protected:
  // Replaces the in-memory store before the scene is built, so principal starts up on the file as
  // well.
  void prepare() override {
    // One directory per process: builds side by side may run this test at once.
    dir_ = fs::temp_directory_path() /
           ("tq_garage_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_TRUE(Prefs::open(dir_.string()));
  }
  // Order matters: fresh_store() closes the settings file before its directory is deleted, and
  // leaves later tests an in-memory store.
  void TearDown() override {
    fresh_store();
    fs::remove_all(dir_);
  }
  // Call this after storing the starting coins, since later writes of that key fail. Triggers live
  // in the database file, so they also act on the game's own connection.
  void refuse_coin_writes() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "prefs.sqlite").c_str(), &db), SQLITE_OK);
    // Two triggers cover a total written as an update or as an insert. RAISE(ABORT) undoes the
    // failing statement but not earlier ones in the same transaction, so an ownership key written
    // first disappears only with a rollback.
    for (const char* sql :
         {"CREATE TRIGGER no_coins_u BEFORE UPDATE ON prefs WHEN NEW.key = 'mycoins' "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
          "CREATE TRIGGER no_coins_i BEFORE INSERT ON prefs WHEN NEW.key = 'mycoins' "
          "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"})
      ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // Reopens the store so the value comes from the file, not from memory; the reopened store stays
  // in use. EXPECT is used because ASSERT needs a function returning void.
  int stored(const char* key) {
    Prefs::close();
    EXPECT_TRUE(Prefs::open(dir_.string()));
    return Prefs::get_int(key);
  }
  fs::path dir_;
};

TEST_F(GaragePurchaseOnDisk, APurchaseCutOffBeforeThePaymentKeepsNoTank) {
  principal& p = *s.p;
  Prefs::set_int("mycoins", 10000);
  open();
  go_to_tank(3);
  p.go_confirma_buy();
  // Placed between question and answer, so the price check runs normally and the payment inside
  // compra_tankes() is what fails.
  refuse_coin_writes();
  p.compra_tankes();
  EXPECT_TRUE(ctx.log.contains("[error] principal: the purchase of tank 3 could not be stored"));
  // Nothing changed on screen or in memory either.
  EXPECT_EQ(p.mycoins, 10000);
  EXPECT_TRUE(buy());
  EXPECT_FALSE(play());
  EXPECT_FALSE(ui::on_screen(p.UI_confirma));
  // As the next run of the game finds the file.
  EXPECT_EQ(stored("mytanks3"), 0) << "a tank handed out without its price";
  EXPECT_EQ(stored("mycoins"), 10000);
}

TEST_F(GaragePurchaseOnDisk, APurchaseIsOnDiskWhenTheButtonReturns) {
  principal& p = *s.p;
  Prefs::set_int("mycoins", 10000);
  open();
  go_to_tank(3);
  p.go_confirma_buy();
  p.compra_tankes();
  // Tank 3 costs 9000, so 1000 remains. No frame runs after compra_tankes(), so the purchase
  // cannot leave its two keys for a later one to store.
  EXPECT_EQ(stored("mytanks3"), 1);
  EXPECT_EQ(stored("mycoins"), 1000);
}

}  // namespace
}  // namespace tq::front_test
