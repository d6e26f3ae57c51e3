// The level data drives the scene: every level of levels.toml is a `nivel`
// on the controller's list with its bases on the map's waypoints, an edited
// file changes the level the match set-up builds, and the content's own entry
// points report bad data files.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ads/google_mobile_ads_controller.h"
#include "ads/interstitial_ad_controller.h"
#include "content/content.h"
#include "content/content_internal.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "match/nivel.h"
#include "match/principal.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

principal& controller() {
  return *find("Camera")->get_component<principal>();
}

TEST(LevelList, EveryLevelOfTheFileIsANivelOnTheControllersList) {
  testing::TestContext ctx;
  content::register_scenes();
  Scenes::load_now(content::kGameScene);
  const content::GameData& data = content::game_data();
  const principal& p = controller();
  ASSERT_EQ(p.niveles.size(), data.levels.size());
  ASSERT_EQ(data.levels.size(), static_cast<size_t>(content::kLevelCount));
  for (size_t k = 0; k < data.levels.size(); ++k) {
    const content::LevelData& L = data.levels[k];
    const nivel* n = p.niveles[k]->get_component<nivel>();
    ASSERT_NE(n, nullptr) << k;
    ASSERT_TRUE(n->B_Azul.get() && n->B_Roja.get()) << k;
    EXPECT_EQ(n->B_Azul->name, L.B_Azul) << k;
    EXPECT_EQ(n->B_Roja->name, L.B_Roja) << k;
    // Both bases are nodes of the network the route arrow walks.
    EXPECT_EQ(n->B_Azul->transform().parent(), p.waypointContainer.get()) << k;
    EXPECT_EQ(n->B_Roja->transform().parent(), p.waypointContainer.get()) << k;
    EXPECT_EQ(n->vidas, L.vidas) << k;
    EXPECT_EQ(n->capturas, L.capturas) << k;
    EXPECT_GE(n->capturas, 1) << k;
    EXPECT_EQ(n->enemigo, L.enemigo) << k;
    EXPECT_EQ(n->num_enemigos, L.num_enemigos) << k;
    EXPECT_EQ(n->kills, L.kills) << k;
    EXPECT_EQ(n->tiempo, L.tiempo) << k;
    EXPECT_EQ(n->coins, L.coins) << k;
  }
}

// A copy of the shipped data files in a directory of its own, to edit.
class EditedData : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tq_content_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* f : {"map.toml", "levels.toml", "tanks.toml", "game.toml"})
      fs::copy_file(fs::path(content::default_data_dir()) / f, dir_ / f);
  }
  void TearDown() override {
    // Later tests run on the shipped files.
    std::string error;
    EXPECT_TRUE(content::load(content::default_data_dir(), error)) << error;
    fs::remove_all(dir_);
  }
  // Replaces the first occurrence of `from` in `file`.
  void edit(const char* file, const std::string& from, const std::string& to) {
    std::ifstream in(dir_ / file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(dir_ / file) << text;
  }
  std::string dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

TEST_F(EditedData, AnEditedLevelIsTheMatchTheSetUpBuilds) {
  // Level 1 from the west corner, three tanks a side, a kills goal.
  edit("levels.toml",
       "number = 1\nB_Azul = \"A4\"\nB_Roja = \"G4\"\nnum_enemigos = 1\nenemigo = 0\ncapturas = 1\n"
       "kills = 0",
       "number = 1\nB_Azul = \"A1\"\nB_Roja = \"G4\"\nnum_enemigos = 3\nenemigo = 2\ncapturas = 2\n"
       "kills = 2");
  std::string error;
  ASSERT_TRUE(content::load(dir(), error)) << error;
  EXPECT_TRUE(content::validate().empty()) << ::testing::PrintToString(content::validate());

  testing::TestContext ctx;
  Prefs::set_int("nivel", 0);
  Prefs::set_int("current_selt", 0);
  content::register_scenes();
  // A reload to play a level: the ads host of the run is already there.
  Scenes::load_now(content::kGameScene);
  ctx.run_for(0.2);
  ASSERT_TRUE(find("GDPR(Clone)"));
  Scenes::load_now(content::kGameScene);
  ctx.run_for(1.0);

  const principal& p = controller();
  const content::GameData& data = content::game_data();
  EXPECT_EQ(p.estoy_menu, 6);  // the briefing of the edited level
  EXPECT_EQ(p.capturas, 2);
  EXPECT_EQ(p.kills, 2);
  ASSERT_EQ(p.num_enemigos, 6);
  ASSERT_EQ(p.ftank.size(), 6u);
  for (size_t i = 1; i < p.ftank.size(); ++i)
    EXPECT_EQ(p.ftank[i]->game_object().name, data.tanks[2].template_name + "(Clone)") << i;
  // The blue base stands on A1 and the route runs from there to G4.
  const glm::vec3 a1 = data.map.waypoints[data.map.find_waypoint("A1")].position;
  GameObject* base = find("base_azul(Clone)");
  ASSERT_NE(base, nullptr);
  EXPECT_LT(glm::distance(base->transform().position(), a1), 0.1f);
  ASSERT_FALSE(p.carrera.empty());
  EXPECT_EQ(p.carrera.front()->name, "A1");
  EXPECT_EQ(p.carrera.back()->name, "G4");
  const int route = static_cast<int>(content::level_route(data.map, data.levels[0]).size());
  EXPECT_EQ(static_cast<int>(p.carrera.size()), route);
  EXPECT_EQ(p.reloj, content::time_limit_minutes(data.levels[0].tiempo, route, 0));
  // The player's tank starts left of its base, behind it.
  const Transform& bt = base->transform();
  const glm::vec3 start = p.ftank[0]->salida_pos;
  EXPECT_LT(glm::dot(start - bt.position(), bt.forward()), -2.0f);
  EXPECT_LT(glm::dot(start - bt.position(), bt.right()), -2.0f);
}

TEST_F(EditedData, TheAdsHostCarriesTheUnitsAndTestDeviceOfTheSettingsFile) {
  edit("game.toml", "interstitial = \"ca-app-pub-3940256099942544/1033173712\"",
       "interstitial = \"ca-app-pub-1111111111111111/2222222222\"");
  edit("game.toml", "test_device_ids = [\"0C5D595B6F63C4BCAA3035F0A5700DE1\"]",
       "test_device_ids = [\"ABCDEF\"]");
  std::string error;
  ASSERT_TRUE(content::load(dir(), error)) << error;
  testing::TestContext ctx;
  const GameObject& host = *content::templates().gdpr.get();
  EXPECT_EQ(host.name, "GDPR");
  ASSERT_NE(host.get_component<InterstitialAdController>(), nullptr);
  EXPECT_EQ(host.get_component<InterstitialAdController>()->_adUnitId,
            "ca-app-pub-1111111111111111/2222222222");
  EXPECT_EQ(host.get_component<GoogleMobileAdsController>()->test_device_id, "ABCDEF");
}

struct BadData {
  const char* name;
  const char* file;
  const char* from;
  const char* to;
  bool loads;           // a shape error refuses at load; a meaning error is found by validate
  const char* message;  // part of the one line that names it
};

class BrokenData : public EditedData, public ::testing::WithParamInterface<BadData> {};

TEST_P(BrokenData, IsReportedWithOneClearLine) {
  const BadData& c = GetParam();
  edit(c.file, c.from, c.to);
  std::string error;
  const bool loaded = content::load(dir(), error);
  ASSERT_EQ(loaded, c.loads) << error;
  if (!loaded) {
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    return;
  }
  const std::vector<std::string> problems = content::validate();
  ASSERT_FALSE(problems.empty());
  bool named = false;
  for (const std::string& p : problems) named = named || p.find(c.message) != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenData,
    ::testing::Values(BadData{"TextForANumber", "levels.toml", "num_enemigos = 1",
                              "num_enemigos = \"one\"", false, "num_enemigos"},
                      BadData{"UnknownBase", "levels.toml", "B_Roja = \"G4\"", "B_Roja = \"Z9\"",
                              true, "Z9"},
                      BadData{"TankTypeOutOfRange", "levels.toml", "enemigo = 0", "enemigo = 7",
                              true, "enemigo"}),
    [](const ::testing::TestParamInfo<BadData>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tq
