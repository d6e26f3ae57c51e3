// What the controller leaves in the settings file on a player's device: the
// keys and their SQLite types after real runs of the game, and the writes that
// must land together when the game dies half-way through them (a crash is a
// child process ended from inside SQLite at a chosen write).
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tanqueta_app.h"
#include "failing_reads.h"
#include "principal_fixture.h"

namespace tq::match_test {
namespace {

namespace fs = std::filesystem;

constexpr int kCrashed = 42;

// A data directory of its own for each test, removed after it.
template <class Base = ::testing::Test>
class OnDataDir : public Base {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tq_principal_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

struct Row {
  std::string type;  // "integer" or "real"
  double value = 0;
};

// Every row of the file's prefs table, read with SQLite itself.
std::map<std::string, Row> read_file(const std::string& dir) {
  std::map<std::string, Row> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dir + "/prefs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << dir << "/prefs.sqlite";
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, typeof(value), value FROM prefs", -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    rows[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = {
        reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_double(st, 2)};
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

void exec_on_file(const std::string& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir + "/prefs.sqlite").c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Runs the real game headless on `dir` with a script.
int run_game(const std::string& dir, const std::string& script) {
  const std::string file = dir + "/script.txt";
  std::ofstream(file) << script;
  std::vector<std::string> args = {"tanqueta", "--headless", "--data-dir", dir,
                                   "--script", file,         "--lang",     "en"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return app::run(static_cast<int>(argv.size()), argv.data());
}

using SettingsFile = OnDataDir<>;

TEST_F(SettingsFile, HoldsTheFirstRunDefaultsAndALevelStartAsADeviceWould) {
  ASSERT_EQ(run_game(dir_, "wait 5\nquit\n"), 0);

  std::map<std::string, Row> rows = read_file(dir_);
  EXPECT_EQ(rows.size(), 7u + 100u + 5u) << "recien, mycoins, pref_color, current_selt, rate, "
                                            "musica, sonido, 100 level keys, 5 tank keys";
  std::map<std::string, Row> want = {
      {"recien", {"integer", 1}},     {"mycoins", {"integer", 0}},
      {"pref_color", {"integer", 0}}, {"current_selt", {"integer", 0}},
      {"rate", {"integer", 0}},       {"musica", {"real", 0.5}},
      {"sonido", {"real", 0.5}},      {"mytanks0", {"integer", 1}},
      {"nivel0", {"integer", 1}}};
  for (int n = 1; n < 100; ++n) want["nivel" + std::to_string(n)] = {"integer", 0};
  for (int t = 1; t < 5; ++t) want["mytanks" + std::to_string(t)] = {"integer", 0};
  for (const auto& [key, w] : want) {
    ASSERT_TRUE(rows.count(key)) << key;
    EXPECT_EQ(rows[key].type, w.type) << key;
    EXPECT_EQ(rows[key].value, w.value) << key;
  }

  // A later run reads the file and writes no default over what it holds.
  exec_on_file(dir_, "UPDATE prefs SET value = 777 WHERE key = 'mycoins'");
  ASSERT_EQ(run_game(dir_,
                     "wait 5\n"
                     "print Camera.principal.mycoins\n"
                     "send Camera jugar 3\n"
                     "wait 2\n"
                     "quit\n"),
            0);
  rows = read_file(dir_);
  EXPECT_EQ(rows["mycoins"].value, 777);
  ASSERT_TRUE(rows.count("nivel"));
  EXPECT_EQ(rows["nivel"].type, "integer");
  EXPECT_EQ(rows["nivel"].value, 3);
  EXPECT_EQ(rows["current_selt"].value, 0);
  EXPECT_EQ(rows.size(), 7u + 100u + 5u + 1u);
}

// --- crashes --------------------------------------------------------------

void crash_now(sqlite3_context*, int, sqlite3_value**) {
  _exit(kCrashed);
}

int add_crash_function(sqlite3* db, char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "crash", 0, SQLITE_UTF8, nullptr, crash_now, nullptr, nullptr);
}

// In the child: every connection gets crash(), and the file a trigger that
// calls it at the chosen write.
void arm(const std::string& dir, const std::string& trigger) {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(add_crash_function));
  exec_on_file(dir,
               "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT;"
               "CREATE TRIGGER crash_here " +
                   trigger + " BEGIN SELECT crash(); END;");
}

void disarm(const std::string& dir) {
  exec_on_file(dir, "DROP TRIGGER IF EXISTS crash_here");
}

// A game scene on the settings file of `dir`, past its start-up; `opened` runs
// once the file is open, before the scene is built.
struct GameOnFile {
  explicit GameOnFile(const std::string& dir, const std::function<void()>& opened = {}) {
    set_language_override("en");
    Prefs::close();
    Prefs::open(dir);
    if (opened) opened();
    ctx.build([this] { build_match_scene(s); });
    ctx.run_for(kSettle);
  }
  ~GameOnFile() {
    Prefs::close();
    set_language_override("");
  }
  testing::TestContext ctx;
  MatchScene s;
};

using Crash = OnDataDir<>;

TEST_F(Crash, InTheFirstRunDefaultsLeavesAStoreThatWritesThemAllNextTime) {
  EXPECT_EXIT(
      {
        arm(dir_, "AFTER INSERT ON prefs WHEN NEW.key = 'nivel50'");
        GameOnFile game(dir_);
        std::exit(0);  // not reached when the crash came
      },
      ::testing::ExitedWithCode(kCrashed), "");
  disarm(dir_);

  std::map<std::string, Row> rows = read_file(dir_);
  EXPECT_EQ(rows.count("recien"), 0u) << "the first-run marker landed without the rest";
  EXPECT_TRUE(rows.empty());

  {
    GameOnFile game(dir_);
    EXPECT_EQ(Prefs::get_int("recien"), 1);
    EXPECT_EQ(Prefs::get_int("nivel0"), 1) << "the first level must not stay locked";
    EXPECT_EQ(Prefs::get_int("mytanks0"), 1);
    EXPECT_EQ(game.s.p->estoy_menu, 1);
  }
}

TEST_F(Crash, WhileStoringAWinPaysNothingAndStoresNothing) {
  EXPECT_EXIT(
      {
        arm(dir_, "AFTER UPDATE ON prefs WHEN NEW.key = 'nivel1'");
        GameOnFile game(dir_);
        principal& p = *game.s.p;
        p.coins = 250;
        p.current_nivel = 0;
        p.start_routine(p.go_vencio());
        std::exit(0);
      },
      ::testing::ExitedWithCode(kCrashed), "");
  disarm(dir_);

  std::map<std::string, Row> rows = read_file(dir_);
  ASSERT_TRUE(rows.count("recien")) << "the first run before the win landed";
  EXPECT_EQ(rows["mycoins"].value, 0) << "coins paid without the stars or the unlock";
  EXPECT_EQ(rows["nivel0"].value, 1);
  EXPECT_EQ(rows["nivel1"].value, 0);
}

TEST_F(Crash, InALevelStartLeavesTheSelectionAsItWas) {
  EXPECT_EXIT(
      {
        arm(dir_, "AFTER INSERT ON prefs WHEN NEW.key = 'nivel'");
        GameOnFile game(dir_);
        principal& p = *game.s.p;
        p.current_selt = 4;
        p.jugar(0);
        game.ctx.run_for(1.0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(kCrashed), "");
  disarm(dir_);

  std::map<std::string, Row> rows = read_file(dir_);
  ASSERT_TRUE(rows.count("recien"));
  EXPECT_EQ(rows["current_selt"].value, 0) << "the selection landed without its level";
  EXPECT_EQ(rows.count("nivel"), 0u);
}

TEST_F(Crash, NoneMeansTheWinLandsWhole) {
  {
    GameOnFile game(dir_);
    principal& p = *game.s.p;
    p.coins = 250;
    p.start_routine(p.go_vencio());
    game.ctx.run_for(1.5);
  }
  std::map<std::string, Row> rows = read_file(dir_);
  EXPECT_EQ(rows["mycoins"].value, 250);
  EXPECT_EQ(rows["nivel0"].value, 2) << "no time limit: one star";
  EXPECT_EQ(rows["nivel1"].value, 1);
}

// --- values another program left ------------------------------------------

// A first-run marker the store reads only with a conversion, or not at all,
// still stands for a player's progress: no default goes over it.
using StrangeMarker = OnDataDir<::testing::TestWithParam<const char*>>;

TEST_P(StrangeMarker, WritesNoDefaultOverTheProgress) {
  exec_on_file(dir_, std::string("CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) "
                                 "STRICT; INSERT INTO prefs VALUES('recien', ") +
                         GetParam() +
                         "), ('mycoins', 1900), ('nivel0', 4), ('nivel1', 1), ('mytanks0', 1), "
                         "('mytanks2', 1)");
  {
    GameOnFile game(dir_);
    EXPECT_EQ(game.s.p->mycoins, 1900);
  }
  std::map<std::string, Row> rows = read_file(dir_);
  EXPECT_EQ(rows.size(), 6u) << "first-run defaults were written";
  EXPECT_EQ(rows["mycoins"].value, 1900);
  EXPECT_EQ(rows["nivel0"].value, 4);
  EXPECT_EQ(rows["mytanks2"].value, 1);
}

INSTANTIATE_TEST_SUITE_P(Markers, StrangeMarker, ::testing::Values("1.0", "'1'", "'loud'"),
                         [](const auto& info) {
                           const std::string v = info.param;
                           return v == "1.0" ? std::string("Real") : v == "'1'" ? "Text" : "Word";
                         });

// A read that fails when the game starts (a disk error, a lock another program
// keeps) says nothing about the marker: no default goes over the progress.
TEST_F(SettingsFile, ThatCannotBeReadAtStartGetsNoDefaultOverTheProgress) {
  exec_on_file(dir_,
               "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT; "
               "INSERT INTO prefs VALUES('recien', 1), ('mycoins', 1900), ('nivel0', 4), "
               "('nivel1', 1), ('mytanks0', 1), ('mytanks2', 1)");
  {
    testing::FailingReads faults;
    GameOnFile game(dir_, [&] { faults.fail_next(1); });
    ASSERT_EQ(faults.failed(), 1) << "the fixture did not reach the game's first read";
    EXPECT_TRUE(game.ctx.log.contains("could not read \"recien\"")) << "not the marker's read";
    EXPECT_TRUE(game.ctx.log.contains("no first-run defaults are written"));
    EXPECT_EQ(game.s.p->mycoins, 1900) << "the reads after the failed one work";
  }
  std::map<std::string, Row> rows = read_file(dir_);
  EXPECT_EQ(rows.size(), 6u) << "first-run defaults were written";
  EXPECT_EQ(rows["mycoins"].value, 1900);
  EXPECT_EQ(rows["nivel0"].value, 4);
}

TEST_F(Crash, CoinsStoredAsTextAreShownAndAWinAddsToThem) {
  exec_on_file(dir_, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value ANY NOT NULL) STRICT");
  { GameOnFile first_run(dir_); }
  exec_on_file(dir_, "UPDATE prefs SET value = '5000' WHERE key = 'mycoins'");
  {
    GameOnFile game(dir_);
    principal& p = *game.s.p;
    EXPECT_EQ(p.mycoins, 5000);
    p.coins = 250;
    p.current_nivel = 0;
    p.start_routine(p.go_vencio());
    game.ctx.run_for(1.5);
  }
  std::map<std::string, Row> rows = read_file(dir_);
  EXPECT_EQ(rows["mycoins"].type, "integer");
  EXPECT_EQ(rows["mycoins"].value, 5250);
}

}  // namespace
}  // namespace tq::match_test
