// The data files: the shipped content loads and validates clean; a broken file gives one
// line naming the file, the line and the field; the validator names every problem.
#include "content/game_data.h"

#include <gtest/gtest.h>

#include "test_context.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <map>
#include <sstream>
#include <unistd.h>
#include <string>

namespace tq::content {
namespace {

namespace fs = std::filesystem;

// ---- a small sound data set, written to a temporary directory -----------------------------

const char* kMiniMap = R"([ground]
size = [40, 40]

[views.home]
position = [0, 20, -30]
rotation = [30, 0, 0]

[views.garage]
position = [0, 2, -50]
rotation = [10, 0, 0]

[views.levels]
position = [0, 30, -30]
rotation = [40, 0, 0]

[garage]
position = [0, 0, -45]
yaw = 180

[[hole]]
centre = [18, 0]
size = [4, 6]

[[box]]
name = "wall"
kind = "wall"
centre = [0, 1, 0]
size = [2, 2, 10]

[[box]]
name = "ramp"
kind = "ramp"
centre = [-10, 0.5, 10]
size = [4, 1, 8]
yaw = 90
pitch = -10
colour = [0.5, 0.5, 0.5]

[coins]
positions = [
  [-10, 1, -10],
  [10, 1, -10],
]

[[waypoint]]
id = "a"
position = [-10, 0, -10]
yaw = 0
targets = ["b"]

[[waypoint]]
id = "b"
position = [10, 0, -10]
targets = ["a"]
)";

// One level that runs between the two waypoints `a` and `b` of kMiniMap. The small set goes
// through load_game_data and not through the validator, which asks for thirty levels and five
// tanks. The broken-file cases edit these texts by exact substring, so changing the spacing or a
// value here can leave a case without its text to replace.
const char* kMiniLevels = R"([[level]]
number = 1
B_Azul = "a"
B_Roja = "b"
vidas = 0
capturas = 1
enemigo = 0
num_enemigos = 1
kills = 0
tiempo = 2
coins = 100
untimed = false
)";

// The body colours are left out on purpose, so the loader test can compare them with those of a
// default TankType. `garage` is an inline table on one line, so a mistake in one of its keys is
// reported on the line that starts with `garage`.
const char* kMiniTanks = R"([[tank]]
name = "Runner"
template = "RunnerTank"
acceleration = 5
maxSpeed = 25
rotationSpeed = 30
escudo = 1
salud = 100
twin_guns = true
garage = { speed = 0.5, destruccion = 0.25, shield = 0.75 }
robot = { pos_hor = 2, Es_captura = true, Es_carrera = false, nvueltas = 0 }
)";

// `fill.banner` is a dotted key, which TOML reads as a table `fill` inside `ads`. The loader has
// to join it back into the single option name `fill.banner`, and the loader test checks for that
// name.
const char* kMiniGame = R"(privacy_policy_url = "https://example.com/privacy"
device_id = "desk"
test_device_ids = ["ABC"]
hashed_test_device_id = "00112233445566778899aabbccddeeff"

[ad_units]
interstitial = "ca-app-pub-3940256099942544/1033173712"
rewarded = "ca-app-pub-3940256099942544/5224354917"
rewarded_interstitial = "ca-app-pub-3940256099942544/5354046379"
banner = "ca-app-pub-3940256099942544/6300978111"

[ads]
region = "eea"
fill.banner = 0.25
delay = 0.5
watch = 5
)";

// A directory holding the four sound files for as long as the object lives. A test builds one,
// overwrites or removes a single file, then passes dir() to load_game_data. The other files stay
// sound, so an error can be pinned to the one that was touched.
class DataDir {
 public:
  DataDir() {
    // Shared by all objects of the process, so two live DataDirs never get the same path. The
    // process id in the name keeps apart test programs that run side by side: process 4711 uses
    // tq_data_4711_0, then tq_data_4711_1.
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("tq_data_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Has to come before the writes, because an ofstream creates a file but not the directory it
    // sits in.
    fs::create_directories(path_);
    write("map.toml", kMiniMap);
    write("levels.toml", kMiniLevels);
    write("tanks.toml", kMiniTanks);
    write("game.toml", kMiniGame);
  }
  ~DataDir() {
    // The overload taking an error_code reports a failure there instead of throwing. An exception
    // leaving a destructor would end the whole test program over a cleanup problem.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Opening the stream truncates the file, so a second write under the same name replaces the
  // first text. Binary mode keeps each byte as given, which the test with a NUL byte relies on.
  // The temporary stream closes at the end of the statement, so the text is on disk before a load
  // starts.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  void remove(const std::string& name) { fs::remove(path_ / name); }
  std::string dir() const { return path_.string(); }
  // Tests compare this with the start of the loader's error, so it must spell the path as the
  // loader does when it is given dir().
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Gives the 1-based line of the first place the marker occurs, by counting the newlines before it.
// A marker on the first line has none before it and gives 1; a missing one gives -1, which callers
// catch by asserting a result above 0. Where a text occurs more than once, the wanted place must
// be the first.
int line_of(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return -1;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Changes the first occurrence and leaves later ones alone. The text comes in by value, so the
// caller's copy is untouched. A missing `from` marks the test as failed but still returns the text
// unedited, since gtest's fatal ASSERT macros cannot be used in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "fixture has no " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// ---- the shipped data -----------------------------------------------------------------

const GameData& shipped() {
  // Loaded once, on first use, and shared by the tests. Being local to the function, it is also
  // ready when the parameter lists further down call shipped() to build their expected texts. The
  // result is not checked here; the test below loads the files again and prints the error. Tests
  // that edit the data take a copy first.
  static const LoadResult result = load_game_data(TQ_SOURCE_DATA_DIR);
  return result.data;
}

// Does its own load instead of using shipped(), because it needs the LoadResult with its error
// text.
TEST(ShippedData, LoadsAndValidatesClean) {
  const LoadResult result = load_game_data(TQ_SOURCE_DATA_DIR);
  ASSERT_TRUE(result.ok()) << result.error;
  const std::vector<std::string> problems = validate_game_data(result.data);
  // Joined into one string so that a failing run prints the whole list of problems, not just how
  // many there are.
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

// Levels and tanks have exact counts, while the map contents have ranges, so waypoints, coins and
// ramps can be added or moved within them without touching this test.
TEST(ShippedData, HoldsOneFullMapThirtyLevelsAndFiveTanks) {
  const GameData& d = shipped();
  EXPECT_EQ(d.levels.size(), 30u);
  EXPECT_EQ(d.tanks.size(), 5u);
  EXPECT_GE(d.map.waypoints.size(), 40u);
  EXPECT_LE(d.map.waypoints.size(), 60u);
  EXPECT_GE(d.map.coins.size(), 35u);
  EXPECT_GE(d.map.holes.size(), 1u);
  const auto ramps = std::count_if(d.map.boxes.begin(), d.map.boxes.end(),
                                   [](const Box& b) { return b.kind == BoxKind::kRamp; });
  EXPECT_GE(ramps, 2);
  for (const TankType& t : d.tanks) EXPECT_NE(t.template_name.find("Tank"), std::string::npos);
}

// Compares each level with the one before it, so a single step down anywhere in the list fails and
// the message names the later level of the pair.
TEST(ShippedData, LevelsNeverGetEasier) {
  const auto& levels = shipped().levels;
  // Fatal, because front() and back() below are undefined on an empty list.
  ASSERT_EQ(levels.size(), 30u);
  EXPECT_EQ(levels.front().num_enemigos, 1);
  EXPECT_EQ(levels.front().enemigo, 0);
  EXPECT_EQ(levels.back().num_enemigos, kMaxTanksPerTeam);
  // `enemigo` is a zero-based index into the tank types, so the last type is one less than their
  // number.
  EXPECT_EQ(levels.back().enemigo, kTankTypeCount - 1);
  // The pairs are ordered: a level from one base to another and a level the opposite way count as
  // two.
  std::set<std::pair<std::string, std::string>> base_pairs;
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const LevelData &a = levels[i - 1], &b = levels[i];
    EXPECT_GE(b.num_enemigos, a.num_enemigos) << "level " << b.number;
    EXPECT_GE(b.enemigo, a.enemigo) << "level " << b.number;
    EXPECT_GE(b.capturas, a.capturas) << "level " << b.number;
    // Once a lives limit appears it never loosens or goes away.
    if (a.vidas > 0) {
      // A `vidas` of 0 stands for no limit, so it must not follow a positive value. Going 0 to 5
      // or 5 to 3 passes; 3 to 0 fails here, and 3 to 4 fails on the next line.
      EXPECT_GT(b.vidas, 0) << "level " << b.number;
      EXPECT_LE(b.vidas, a.vidas) << "level " << b.number;
    }
  }
  for (const LevelData& l : levels) base_pairs.insert({l.B_Azul, l.B_Roja});
  // With thirty levels this leaves room for at most five that repeat an earlier pair.
  EXPECT_GE(base_pairs.size(), 25u) << "levels should play on different base pairs";
}

// ---- the loader ---------------------------------------------------------------------------

TEST(LoadGameData, ReadsEveryFieldOfTheSmallSet) {
  // The constructor has already written the four sound files, so this test loads them as they are.
  DataDir dir;
  const LoadResult r = load_game_data(dir.dir());
  ASSERT_TRUE(r.ok()) << r.error;
  const GameData& d = r.data;
  EXPECT_EQ(d.map.ground.size, glm::vec2(40, 40));
  EXPECT_EQ(d.map.garage.yaw, 180.0f);
  EXPECT_EQ(d.map.levels_view.rotation, glm::vec3(40, 0, 0));
  ASSERT_EQ(d.map.holes.size(), 1u);
  // Holes are flat, so the centre has two numbers, and the second is a position along z.
  EXPECT_EQ(d.map.holes[0].centre, glm::vec2(18, 0));
  ASSERT_EQ(d.map.boxes.size(), 2u);
  EXPECT_EQ(d.map.boxes[0].kind, BoxKind::kWall);
  EXPECT_FALSE(d.map.boxes[0].colour.has_value());
  // The wall in kMiniMap gives no yaw and no colour: the yaw falls back to 0, while the colour
  // stays an empty optional so that "not given" can be told from a real colour.
  EXPECT_EQ(d.map.boxes[0].yaw, 0.0f);
  EXPECT_EQ(d.map.boxes[1].kind, BoxKind::kRamp);
  // Pitch goes first and yaw second, as rotations about x and y. The ramp gives yaw 90 and pitch
  // -10, so swapping the two would show up here; the third angle is 0.
  EXPECT_EQ(d.map.boxes[1].euler(), glm::vec3(-10, 90, 0));
  ASSERT_TRUE(d.map.boxes[1].colour.has_value());
  EXPECT_EQ(d.map.coins.size(), 2u);
  ASSERT_EQ(d.map.waypoints.size(), 2u);
  EXPECT_EQ(d.map.waypoints[1].id, "b");
  EXPECT_EQ(d.map.waypoints[1].targets, std::vector<std::string>{"a"});
  // A waypoint remembers the line of its `[[waypoint]]` header, which stands one line above its
  // id, hence the minus one.
  EXPECT_EQ(d.map.waypoints[1].line, line_of(kMiniMap, "id = \"b\"") - 1);
  EXPECT_EQ(d.map.find_waypoint("b"), 1);
  // An unknown id gives -1 and not an error, so callers have to test the result before using it as
  // an index.
  EXPECT_EQ(d.map.find_waypoint("z"), -1);

  ASSERT_EQ(d.levels.size(), 1u);
  EXPECT_EQ(d.levels[0].B_Roja, "b");
  EXPECT_EQ(d.levels[0].tiempo, 2);
  EXPECT_EQ(d.levels[0].coins, 100);

  ASSERT_EQ(d.tanks.size(), 1u);
  EXPECT_EQ(d.tanks[0].template_name, "RunnerTank");
  EXPECT_TRUE(d.tanks[0].twin_guns);
  // Comes from `shield` inside the inline `garage` table, which ends up as a plain member of the
  // tank, as `pos_hor` does from `robot`.
  EXPECT_EQ(d.tanks[0].shield, 0.75f);
  EXPECT_EQ(d.tanks[0].pos_hor, 2);
  EXPECT_EQ(d.tanks[0].blue_body, TankType{}.blue_body);  // colours left to their defaults

  EXPECT_EQ(d.settings.banner_unit, "ca-app-pub-3940256099942544/6300978111");
  EXPECT_EQ(d.settings.test_device_ids, std::vector<std::string>{"ABC"});
  // Options are kept as text whatever their TOML type, so the number 0.25 becomes "0.25" and the
  // integer 5 becomes "5". Comparing whole maps also fails on an extra key.
  const std::map<std::string, std::string> ads = {
      {"region", "eea"}, {"fill.banner", "0.25"}, {"delay", "0.5"}, {"watch", "5"}};
  EXPECT_EQ(d.settings.ads, ads);
}

// One edit to one file of the small set and the error it must lead to. `from` has to occur in that
// file. `expected` is matched as a part of the message, so it may stop before the message ends, as
// with "one of the keys ground, views".
struct BrokenCase {
  const char* what;
  const char* file;
  std::string from, to;  // the edit made to the small set's file
  std::string marker;    // text on the line the error must name, in the edited file
  std::string field;     // the field the error must name ("" for none)
  std::string expected;  // what the error must say was expected
};

// Empty, as it only ties the parameter type to the tests; each case builds its own DataDir.
class BrokenFile : public ::testing::TestWithParam<BrokenCase> {};

// Any name not tested for falls through to the game settings, which is how "game.toml" gets there.
std::string mini(const std::string& file) {
  if (file == "map.toml") return kMiniMap;
  if (file == "levels.toml") return kMiniLevels;
  if (file == "tanks.toml") return kMiniTanks;
  return kMiniGame;
}

TEST_P(BrokenFile, GivesOneLineNamingFileLineAndField) {
  const BrokenCase& c = GetParam();
  DataDir dir;
  // The edited text is kept because the expected line number is counted in it: an edit may add or
  // remove lines.
  const std::string text = replaced(mini(c.file), c.from, c.to);
  // Replaces the sound file the DataDir constructor wrote under this name.
  dir.write(c.file, text);
  const LoadResult r = load_game_data(dir.dir());
  ASSERT_FALSE(r.ok()) << c.what;
  EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  const int line = line_of(text, c.marker);
  ASSERT_GT(line, 0) << "marker not in the edited file: " << c.marker;
  // rfind with a start position of 0 can match at the very beginning and nowhere else, so this is
  // a "starts with" test: path, line number, then the message.
  EXPECT_EQ(r.error.rfind(dir.file(c.file) + ":" + std::to_string(line) + ": ", 0), 0u)
      << c.what << "\n  got: " << r.error;
  if (!c.field.empty()) {
    EXPECT_NE(r.error.find("field `" + c.field + "`"), std::string::npos)
        << c.what << "\n  got: " << r.error;
  }
  EXPECT_NE(r.error.find("expected " + c.expected), std::string::npos)
      << c.what << "\n  got: " << r.error;
  // The edit may be in the last file while the earlier ones parse well, so a half-filled result is
  // possible unless the loader drops it on failure.
  EXPECT_TRUE(r.data.levels.empty()) << "a failed load hands back no data";
}

// A field that is left out has no line of its own, so those cases expect the line of the table's
// header, such as `[[tank]]` for maxSpeed. Indices in field names count from 0: `waypoint[1]` is
// the second waypoint of the file. `nan` is a legal TOML float, so that case gets past the parser
// and has to be refused by the loader's own check.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFile,
    ::testing::Values(
        BrokenCase{"a value left out", "map.toml", "yaw = 180", "yaw = ", "yaw =", "yaw",
                   "valid TOML"},
        BrokenCase{"a key given twice", "map.toml", "yaw = 180", "yaw = 180\nyaw = 90", "yaw = 90",
                   "yaw", "valid TOML"},
        BrokenCase{"a misspelt key", "map.toml", "position = [10, 0, -10]",
                   "postion = [10, 0, -10]", "postion", "waypoint[1].postion",
                   "one of the keys id, position, yaw, targets"},
        BrokenCase{"an unknown box kind", "map.toml", "kind = \"wall\"", "kind = \"wal\"",
                   "\"wal\"", "box[0].kind", "one of \"wall\", \"obstacle\", \"ramp\", \"deco\""},
        BrokenCase{"a position with two numbers", "map.toml", "position = [-10, 0, -10]",
                   "position = [-10, 0]", "position = [-10, 0]", "waypoint[0].position",
                   "an array of 3 numbers, found an array of 2"},
        BrokenCase{"a target that is not a string", "map.toml", "targets = [\"b\"]",
                   "targets = [\"b\", 3]", "targets = [\"b\", 3]", "waypoint[0].targets",
                   "an array of strings, found an array holding an integer"},
        BrokenCase{"a coin that is not a position", "map.toml", "  [10, 1, -10],", "  \"x\",",
                   "\"x\"", "coins.positions[1]", "an array of 3 numbers, found a string"},
        BrokenCase{"a table where the map has none", "map.toml", "[ground]",
                   "[grounds]\nsize = [1, 1]\n[ground]", "[grounds]", "grounds",
                   "one of the keys ground, views"},
        BrokenCase{"a string for a number of captures", "levels.toml", "capturas = 1",
                   "capturas = \"two\"", "capturas", "level[0].capturas",
                   "an integer, found a string"},
        BrokenCase{"a number beyond 32 bits", "levels.toml", "vidas = 0", "vidas = 9999999999",
                   "vidas", "level[0].vidas", "an integer that fits in 32 bits"},
        BrokenCase{"a word for a flag", "levels.toml", "untimed = false", "untimed = \"no\"",
                   "untimed", "level[0].untimed", "true or false, found a string"},
        BrokenCase{"a single table for the level list", "levels.toml", "[[level]]", "[level]",
                   "[level]", "level", "an array of tables ([[level]])"},
        BrokenCase{"a required field left out", "tanks.toml", "maxSpeed = 25\n", "", "[[tank]]",
                   "tank[0].maxSpeed", "a number, found nothing"},
        BrokenCase{"a fraction for health", "tanks.toml", "salud = 100", "salud = 99.5", "salud",
                   "tank[0].salud", "an integer, found a number with a fraction"},
        BrokenCase{"not a number", "tanks.toml", "acceleration = 5", "acceleration = nan",
                   "acceleration", "tank[0].acceleration", "a finite number"},
        BrokenCase{"a misspelt garage bar", "tanks.toml", "destruccion = 0.25", "destrucion = 0.25",
                   "garage", "tank[0].garage.destrucion",
                   "one of the keys speed, destruccion, shield"},
        BrokenCase{"an ad unit left out", "game.toml",
                   "banner = \"ca-app-pub-3940256099942544/6300978111\"\n", "", "[ad_units]",
                   "ad_units.banner", "a string, found nothing"},
        BrokenCase{"an unknown key of the ads network", "game.toml", "delay = 0.5", "dela = 0.5",
                   "dela", "ads.dela",
                   "a setting the advertising network accepts, found unknown ads option"},
        BrokenCase{"an unknown fill format", "game.toml", "fill.banner = 0.25", "fill.video = 0.25",
                   "fill.video", "ads.fill.video", "a setting the advertising network accepts"},
        BrokenCase{"a list for an ads value", "game.toml", "watch = 5", "watch = [5]", "watch",
                   "ads.watch", "a string, a number or a boolean, found an array"},
        BrokenCase{"a fill rate above 1", "game.toml", "fill.banner = 0.25", "fill.banner = 3",
                   "fill.banner", "ads.fill.banner",
                   "a setting the advertising network accepts, found ads option \"fill.banner\""}),
    tq::testing::NameFromWhat());

// With no file there is no line to name, so the message goes straight from the path to what was
// expected.
TEST(LoadGameData, AMissingFileIsNamed) {
  DataDir dir;
  dir.remove("tanks.toml");
  const LoadResult r = load_game_data(dir.dir());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind(dir.file("tanks.toml") + ": expected a readable TOML file", 0), 0u)
      << r.error;
}

TEST(LoadGameData, ReportsTheEarliestProblemOfTheFirstBadFile) {
  DataDir dir;
  std::string levels = replaced(kMiniLevels, "kills = 0", "kills = \"none\"");
  levels = replaced(levels, "vidas = 0", "vidas = false");
  dir.write("levels.toml", levels);
  dir.write("tanks.toml", replaced(kMiniTanks, "salud = 100", "salud = \"full\""));
  const LoadResult r = load_game_data(dir.dir());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind(dir.file("levels.toml") + ":" + std::to_string(line_of(levels, "vidas")) +
                              ": field `level[0].vidas`",
                          0),
            0u)
      << r.error;
}

TEST(LoadGameData, ANonTomlFileDoesNotThrow) {
  DataDir dir;
  dir.write("map.toml", std::string("\xff\xfe\x00garbage = [[[", 15));
  // Declared outside the macro so that the result can still be checked after it.
  LoadResult r;
  EXPECT_NO_THROW(r = load_game_data(dir.dir()));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("map.toml:1: "), std::string::npos) << r.error;
}

// ---- the validator ----------------------------------------------------------------------

Waypoint& waypoint(GameData& d, const std::string& id) {
  // Finds a waypoint for a case to edit. An unknown id fails the test but still yields the first
  // waypoint, so that there is something to return. The reference points into the vector, so
  // adding a waypoint to the map afterwards can leave it dangling.
  const int i = d.map.find_waypoint(id);
  EXPECT_GE(i, 0) << id;
  return d.map.waypoints[static_cast<std::size_t>(std::max(i, 0))];
}

// One edit to a copy of the shipped data and what the validator must say about it. The texts quote
// names, positions and counts from the shipped files, so a change to the map or the levels can
// call for new numbers here.
struct ProblemCase {
  const char* what;
  std::function<void(GameData&)> edit;
  std::string expected;  // a problem line must contain this
  // Compared exactly, so neither a missing nor an extra line goes unnoticed. A fault in a shared
  // waypoint can give several lines, one for each thing that depends on it.
  std::size_t count;     // how many problems the edit causes
};

// The parameterised tests run under the suite name Cases/Validator, so the plain TESTs named
// Validator further down are a separate suite and need not use this class.
class Validator : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(Validator, NamesTheProblem) {
  const ProblemCase& c = GetParam();
  // A copy, because shipped() is shared by the whole program and an edit to it would leak into
  // later tests.
  GameData d = shipped();
  // The edits index into the levels, so a failed load of the shipped files must stop here.
  ASSERT_FALSE(d.levels.empty());
  c.edit(d);
  const std::vector<std::string> problems = validate_game_data(d);
  std::string all;
  for (const std::string& p : problems) all += "  " + p + "\n";
  EXPECT_EQ(problems.size(), c.count) << c.what << "\n" << all;
  // The order of the problems does not matter, only that one of them holds the expected text.
  EXPECT_TRUE(
      std::any_of(problems.begin(), problems.end(),
                  [&](const std::string& p) { return p.find(c.expected) != std::string::npos; }))
      << c.what << ": no problem says \"" << c.expected << "\"\n"
      << all;
}

// Edits use indices from 0 while messages use the level's own number, so `levels[4]` shows up as
// "level 5". Tanks are named by index in both. The first two cases make the same edit: one looks
// for the file name in the problem, the other for the wording.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validator,
    ::testing::Values(
        ProblemCase{"unknown red base", [](GameData& d) { d.levels[4].B_Roja = "Z9"; },
                    "levels.toml:", 1},
        ProblemCase{"unknown red base, named", [](GameData& d) { d.levels[4].B_Roja = "Z9"; },
                    "level 5: B_Roja `Z9` is not a waypoint id", 1},
        ProblemCase{"the same waypoint for both bases",
                    [](GameData& d) { d.levels[0].B_Roja = d.levels[0].B_Azul; },
                    "level 1: B_Azul and B_Roja are the same waypoint", 1},
        ProblemCase{"an edge to an unknown id",
                    [](GameData& d) { waypoint(d, "A1").targets.push_back("Q1"); },
                    "waypoint `A1`: target `Q1` is not a waypoint id", 1},
        ProblemCase{"a duplicate id",
                    [](GameData& d) {
                      // A copy, not a reference, since the push_back below may move the whole
                      // vector.
                      Waypoint w = waypoint(d, "A2");
                      w.id = "A1";
                      // Shifted along x so that the new waypoint does not share a spot with A2.
                      w.position.x += 2;
                      w.targets = {"A2"};
                      d.map.waypoints.push_back(w);  // edges to "A1" lead to the first one
                    },
                    "waypoint `A1`: duplicate id", 2},
        ProblemCase{"a waypoint with no way out",
                    [](GameData& d) {
                      // In the corner behind A1, where no route would turn.
                      d.map.waypoints.push_back({"X", {-92, 0, -92}, 0, {}});
                      // Looked up after the push_back, so the reference is into the vector as it
                      // now stands. The link also gives X a way in, leaving the missing way out as
                      // its mistake.
                      waypoint(d, "A1").targets.push_back("X");
                    },
                    "waypoint `X`: no targets", 2},
        ProblemCase{"a dead-end spur the walk cannot leave",
                    [](GameData& d) {
                      // Off the blue base of level 1 and nearer to every northern base than
                      // the lane itself: the walk runs in and bounces between the two nodes.
                      d.map.waypoints.push_back({"X1", {4, 0, -50}, 0, {"A4", "X2"}});
                      d.map.waypoints.push_back({"X2", {4, 0, -46}, 0, {"X1"}});
                      // Opens the way into the spur. X2 leads nowhere but back to X1, so a walk
                      // that prefers the nearer node goes X1, X2, X1 and so on.
                      waypoint(d, "A4").targets.push_back("X1");
                    },
                    "level 1: the route walk from B_Azul `A4` does not reach B_Roja `G4`", 4},
        ProblemCase{"an edge through a wall",
                    [](GameData& d) { waypoint(d, "B3").targets.push_back("C3"); },
                    "edge `B3` -> `C3` passes through box `south-west barrier`", 1},
        ProblemCase{"a waypoint that faces a bunker close ahead",
                    // A stuck robot put back on D2 would face the bunker's corner.
                    [](GameData& d) { waypoint(d, "D2").yaw = 90; },
                    "waypoint `D2`: a tank put back here faces box `west bunker` 4.1 units ahead",
                    1},
        ProblemCase{"a waypoint inside a bunker",
                    [](GameData& d) {
                      // The middle of a bunker, which breaks more than the waypoint's own
                      // position: the count covers the lines that follow from it too.
                      waypoint(d, "E2").position = {-42, 0, 0};
                    },
                    "waypoint `E2` at (-42, 0, 0) is inside or against box `west bunker`", 4},
        ProblemCase{"a waypoint over a hole",
                    [](GameData& d) {
                      waypoint(d, "D7").position = {96, 0, 2};
                    },
                    "waypoint `D7` at (96, 0, 2) is not over the ground", 9},
        ProblemCase{"a base whose tanks would start in the wall",
                    [](GameData& d) {
                      Waypoint& a4 = waypoint(d, "A4");
                      // The expected start (-3, 1, -98) is 3 units behind the moved waypoint along
                      // z and 3 to the side, so the waypoint itself does not have to be in the
                      // wall for the start to be.
                      a4.position.z = -95;
                      a4.yaw = 0;
                    },
                    "level 1: a tank start of the blue base `A4` at (-3, 1, -98) is inside", 8},
        ProblemCase{"a wall between a base's tank starts and their first route point",
                    [](GameData& d) {
                      // Across the yard behind the A4 base (levels 1, 8, 12 and 23): the
                      // robots starting there would drive into it (at level 12 one start
                      // takes a runner-up in the clear).
                      Box wall;
                      // The kind is left at its default, which the validator must treat as
                      // something that blocks a tank.
                      wall.name = "yard wall";
                      // The wall is 0.2 thick and covers z from -85.6 to -85.4, x from -5 to 5 and
                      // y from 0 to 3. The start at (-3, 1, -87) lies just behind it, so the
                      // straight line to A4 has to cross it.
                      wall.centre = {0, 1.5f, -85.5f};
                      wall.size = {10, 3, 0.2f};
                      d.map.boxes.push_back(wall);
                    },
                    "level 1: a tank start of the blue base `A4` at (-3, 1, -87) heads first for "
                    "waypoint `A4`, but a wall or obstacle stands in the way",
                    7},
        ProblemCase{"a base whose robots find their next route point behind them",
                    // B2 facing north-east: the robots starting right of it reach B2 with
                    // B3 behind on their right and loop round to the left (towards the
                    // tower south of it) at levels 24 and 28.
                    [](GameData& d) { waypoint(d, "B2").yaw = 40; },
                    "level 28: a tank start of the red base `B2` at (-53.6302, 1, -63.2265) "
                    "reaches its first route point `B2` with the next, `B3`, 99 degrees off to its "
                    "right, so it turns a loop to the left",
                    2},
        ProblemCase{"a clock below one minute", [](GameData& d) { d.levels[0].tiempo = 0; },
                    "level 1: the time limit comes out at 0 minutes", 1},
        ProblemCase{"an untimed level that gets a clock",
                    [](GameData& d) { d.levels[0].untimed = true; },
                    "level 1: untimed = true, but the time limit comes out at 3 minutes", 1},
        ProblemCase{"a coins goal above the coins in reach",
                    [](GameData& d) {
                      // One more than all the coins of the map are worth together, the smallest
                      // goal that stays impossible even with every coin collected. Computed from
                      // the map so that it holds when coins are added.
                      d.levels[2].coins = kCoinValue * static_cast<int>(d.map.coins.size()) + 1;
                    },
                    "level 3: coins goal", 1},
        ProblemCase{"a coin in a wall",
                    [](GameData& d) {
                      // On the ground plan and at normal coin height, so the refusal has to come
                      // from the wall around it.
                      d.map.coins[0] = {0, 1, -99};
                    },
                    "coin 0 at (0, 1, -99) is out of reach", 1},
        ProblemCase{"a coin floating out of reach", [](GameData& d) { d.map.coins[0].y = 6; },
                    "coin 0 at", 1},
        ProblemCase{"a robot type past the last tank", [](GameData& d) { d.levels[6].enemigo = 5; },
                    "level 7: enemigo is 5, expected a tank type 0 to 4", 1},
        ProblemCase{"a negative robot type", [](GameData& d) { d.levels[6].enemigo = -1; },
                    "level 7: enemigo is -1", 1},
        ProblemCase{"no captures asked", [](GameData& d) { d.levels[1].capturas = 0; },
                    "level 2: capturas is 0, expected 1 or more", 1},
        ProblemCase{"too many tanks per team", [](GameData& d) { d.levels[1].num_enemigos = 6; },
                    "level 2: num_enemigos is 6, expected 0 to 5", 1},
        ProblemCase{"a kills goal with nobody to destroy",
                    [](GameData& d) { d.levels[2].num_enemigos = 0; },
                    "level 3: kills goal 1 with no enemy tanks", 1},
        ProblemCase{"levels out of order",
                    [](GameData& d) { std::swap(d.levels[3].number, d.levels[4].number); },
                    "level 4: number is 5, expected 4", 2},
        ProblemCase{"a level missing", [](GameData& d) { d.levels.pop_back(); },
                    "29 levels, expected 30", 1},
        ProblemCase{"a tank template without Tank in its name",
                    [](GameData& d) { d.tanks[1].template_name = "Hornet"; },
                    "tank 1 `Hornet`: template `Hornet` must contain \"Tank\"", 1},
        ProblemCase{"a tank that takes no damage", [](GameData& d) { d.tanks[2].escudo = 0; },
                    "tank 2 `Bulldog`: escudo is 0, expected above 0", 1},
        ProblemCase{"a garage bar past full", [](GameData& d) { d.tanks[0].speed = 1.5f; },
                    "garage speed is 1.5, expected 0 to 1", 1},
        ProblemCase{"health above a reset's", [](GameData& d) { d.tanks[0].salud = 150; },
                    "salud is 150, expected 1 to 100", 1},
        ProblemCase{"a sixth tank",
                    [](GameData& d) {
                      // The copy gets a name and template of its own, so it differs from tank 0 in
                      // both, and the template still holds "Tank" as the validator demands. That
                      // leaves the number of tanks as the one problem.
                      d.tanks.push_back(d.tanks[0]);
                      d.tanks.back().name = "Extra";
                      d.tanks.back().template_name = "ExtraTank";
                    },
                    "6 tank types, expected 5", 1},
        ProblemCase{"no place to fall off", [](GameData& d) { d.map.holes.clear(); }, "no [[hole]]",
                    1},
        ProblemCase{"a malformed ad unit",
                    [](GameData& d) { d.settings.rewarded_unit = "ca-app-pub-123/456"; },
                    "ad_units.rewarded `ca-app-pub-123/456`", 1},
        ProblemCase{"a privacy page without https",
                    [](GameData& d) { d.settings.privacy_policy_url = "http://example.com/p"; },
                    "privacy_policy_url `http://example.com/p`, expected an https:// address", 1},
        ProblemCase{"a hashed device id in capitals",
                    [](GameData& d) {
                      // Has the right length, 32 hex digits, so the capitals alone must be enough
                      // to refuse it.
                      d.settings.hashed_test_device_id = "0C8B16A964C4F123CAD37D0921BD303E";
                    },
                    "hashed_test_device_id", 1},
        ProblemCase{"an unknown region", [](GameData& d) { d.settings.ads["region"] = "eu"; },
                    "ads option \"region\": expected eea or other", 1},
        ProblemCase{"a fill rate above 1", [](GameData& d) { d.settings.ads["fill.banner"] = "2"; },
                    "ads option \"fill.banner\": expected a number from 0 to 1", 1},
        ProblemCase{"a delay that is not a number",
                    [](GameData& d) { d.settings.ads["delay"] = "soon"; },
                    "ads option \"delay\": expected a number of seconds", 1},
        ProblemCase{"an ads key the network does not know",
                    [](GameData& d) { d.settings.ads["colour"] = "red"; },
                    "unknown ads option \"colour\"", 1},
        // Every number has a range the game can play; values that would overflow are refused.
        ProblemCase{"a time factor that overflows the clock",
                    [](GameData& d) { d.levels[0].tiempo = 2147483647; },
                    "level 1: tiempo is 2147483647, expected -20 to 20", 1},
        ProblemCase{"a clock longer than a match should run",
                    [](GameData& d) { d.levels[29].tiempo = 20; },
                    "expected at most 99", 1},
        ProblemCase{"a coins goal that wraps the coins-needed sum",
                    [](GameData& d) { d.levels[2].coins = 2147483647; },
                    "level 3: coins goal 2147483647 needs 21474837 coins", 1},
        ProblemCase{"health past a float's whole numbers",
                    [](GameData& d) { d.tanks[0].salud = 2147483647; },
                    "salud is 2147483647, expected 1 to 100", 1},
        ProblemCase{"a top speed no physics step can take",
                    [](GameData& d) { d.tanks[3].maxSpeed = 3e38f; },
                    "maxSpeed is 3e+38, expected above 0 and at most 100", 1},
        ProblemCase{"a damage factor that overflows a hit",
                    [](GameData& d) { d.tanks[1].escudo = 1e30f; },
                    "escudo is 1e+30, expected above 0 and at most 10", 1},
        ProblemCase{"a 10 MB tank name",
                    [](GameData& d) { d.tanks[0].name = std::string(10 << 20, 'x'); },
                    "name expected at most 24 characters", 1},
        ProblemCase{"a million tanks a team",
                    [](GameData& d) { d.levels[0].num_enemigos = 1000000; },
                    "level 1: num_enemigos is 1000000, expected 0 to 5", 1},
        ProblemCase{"thirty-one levels",
                    [](GameData& d) {
                      d.levels.push_back(d.levels.back());
                      // Continues the numbering after 30; a second level 30 would add an "out of
                      // order" problem to the one about the count.
                      d.levels.back().number = 31;
                    },
                    "31 levels, expected 30", 1},
        ProblemCase{"a box far off the map",
                    [](GameData& d) { d.map.boxes[0].centre.x = 1e30f; },
                    "centre (1e+30, 2, -99), expected each from -1000 to 1000", 1},
        ProblemCase{"a waypoint far off the map",
                    [](GameData& d) { waypoint(d, "C4").position.z = -3e38f; },
                    "waypoint `C4`: position", 1},
        ProblemCase{"an ads delay past any match",
                    [](GameData& d) { d.settings.ads["delay"] = "1e308"; },
                    "ads option \"delay\": expected a number of seconds from 0 to 3600", 1}),
    tq::testing::NameFromWhat());

// One mistake gives one line, however much the rest of the data leans on it.
struct OneMistakeCase {
  // Shown in failure messages, and also the source of the test's name through NameFromWhat.
  const char* what;
  std::function<void(GameData&)> edit;
  std::string says;
};

class OneMistake : public ::testing::TestWithParam<OneMistakeCase> {};

// Stricter than the cases above: it asks for one line in total, even where the edit upsets many
// later checks, and for a line of bounded length.
TEST_P(OneMistake, GivesOneLine) {
  const OneMistakeCase& c = GetParam();
  GameData d = shipped();
  c.edit(d);
  const std::vector<std::string> problems = validate_game_data(d);
  std::string all;
  // Stops at ten lines, so a run that does report 100,000 problems still prints something
  // readable.
  for (std::size_t i = 0; i < problems.size() && i < 10; ++i) all += "  " + problems[i] + "\n";
  // Fatal, since the checks below read the first problem.
  ASSERT_EQ(problems.size(), 1u) << c.what << "\n" << all;
  EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
  // A name of 10 MB must be cut before it goes into the message, not copied whole.
  EXPECT_LT(problems[0].size(), 400u) << c.what;
}

// `10 << 20` is 10 times 1,048,576, which gives the 10485760 characters in the expected text. The
// repeated-target case takes its text from `waypoints[0]` but edits the waypoint with id A1, so
// the two must have the same first target.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneMistake,
    ::testing::Values(
        OneMistakeCase{"a negative ground size", [](GameData& d) { d.map.ground.size.x = -200; },
                       "ground: size -200 x 200, expected each from 10 to 1000"},
        OneMistakeCase{"a ground too small for the map",
                       [](GameData& d) {
                         // Nearly everything on the map now lies outside the ground, yet the
                         // complaints about each waypoint and coin must give way to the one about
                         // the size.
                         d.map.ground.size = {1, 1};
                       },
                       "ground: size 1 x 1"},
        OneMistakeCase{"one target repeated 100,000 times",
                       [](GameData& d) {
                         Waypoint& w = waypoint(d, "A1");
                         // Adds 100,000 copies to the one already there, hence "100001 times" in
                         // the message.
                         w.targets.insert(w.targets.end(), 100000, w.targets.front());
                       },
                       "target `" + shipped().map.waypoints[0].targets.front() + "` 100001 times"},
        OneMistakeCase{"100,000 targets that are not waypoints",
                       [](GameData& d) {
                         Waypoint& w = waypoint(d, "A1");
                         // Makes ids Q0 to Q99999. The message names the first three and counts
                         // the rest: 100,000 - 3 = 99,997.
                         for (int i = 0; i < 100000; ++i) {
                           std::string id = "Q";  // GCC 12 warns falsely on "Q" + string
                           id += std::to_string(i);
                           w.targets.push_back(std::move(id));
                         }
                       },
                       "targets `Q0`, `Q1`, `Q2` and 99997 more are not waypoint ids"},
        OneMistakeCase{"a 10 MB tank name, shown cut",
                       [](GameData& d) { d.tanks[0].name = std::string(10 << 20, 'x'); },
                       "...` (10485760 characters): name expected at most 24 characters"},
        OneMistakeCase{"a box at infinity", [](GameData& d) { d.map.boxes[3].size.y = 1e30f; },
                       "expected all above 0 and at most 1000"}),
    tq::testing::NameFromWhat());

// Problems of the shipped files name the line they are on.
struct LineCase {
  // Names the case in failure messages and in the test's name.
  const char* what;
  std::function<void(GameData&)> edit;
  const char* file;
  std::string marker;  // text on the line the problem must name
  // For the missing level the marker is `number = 29` and the problem belongs to the `[[level]]`
  // header one line up, so this is 1.
  int above = 0;       // or on the line this many lines above it (a table's header)
};

class ProblemLine : public ::testing::TestWithParam<LineCase> {};

// Reads the file as it is on disk, apart from the loader. A file that cannot be opened gives an
// empty string, in which no marker is found, and the test then stops at its check of the line
// number.
std::string shipped_text(const std::string& file) {
  std::ifstream in(std::string(TQ_SOURCE_DATA_DIR) + "/" + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_P(ProblemLine, NamesFileAndLine) {
  const LineCase& c = GetParam();
  GameData d = shipped();
  c.edit(d);
  const std::vector<std::string> problems = validate_game_data(d);
  // Fatal, because the prefix check reads the first problem. The message guards against an empty
  // list for the same reason.
  ASSERT_EQ(problems.size(), 1u) << c.what << (problems.empty() ? "" : "\n  " + problems[0]);
  // Counted from the text on disk and not taken from the loaded data, so a wrong line stored by
  // the loader fails here as well as a wrong one printed by the validator.
  const int line = line_of(shipped_text(c.file), c.marker) - c.above;
  ASSERT_GT(line, 0) << c.marker;
  const std::string prefix =
      std::string(TQ_SOURCE_DATA_DIR) + "/" + c.file + ":" + std::to_string(line) + ": ";
  EXPECT_EQ(problems[0].rfind(prefix, 0), 0u) << c.what << "\n  expected " << prefix
                                               << "\n  got      " << problems[0];
}

// The first place a marker occurs must be the one meant. `device_id =` is also the tail of
// `hashed_test_device_id =`, so the plain key has to come first in game.toml.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemLine,
    ::testing::Values(
        LineCase{"the ground size", [](GameData& d) { d.map.ground.size.y = 0; }, "map.toml",
                 "size = [200, 200]"},
        LineCase{"an unreachable coin", [](GameData& d) { d.map.coins[1].y = 40; }, "map.toml",
                 "[-42, 1, -84]"},
        LineCase{"a missing level", [](GameData& d) { d.levels.pop_back(); }, "levels.toml",
                 "number = 29", 1},
        LineCase{"a sixth tank",
                 [](GameData& d) {
                   // The extra tank is a copy of the last one, and the problem is expected on that
                   // tank's `[[tank]]` header, one line above its name.
                   d.tanks.push_back(d.tanks[4]);
                   d.tanks.back().name = "Extra";
                   d.tanks.back().template_name = "ExtraTank";
                 },
                 "tanks.toml", "name = \"" + shipped().tanks[4].name + "\"", 1},
        LineCase{"an ad unit", [](GameData& d) { d.settings.banner_unit = "x"; }, "game.toml",
                 "banner = "},
        LineCase{"the privacy page", [](GameData& d) { d.settings.privacy_policy_url = "x"; },
                 "game.toml", "privacy_policy_url ="},
        LineCase{"the device id", [](GameData& d) { d.settings.device_id.clear(); }, "game.toml",
                 "device_id ="},
        LineCase{"the test devices", [](GameData& d) { d.settings.test_device_ids.clear(); },
                 "game.toml", "test_device_ids ="},
        LineCase{"the hashed test device",
                 [](GameData& d) { d.settings.hashed_test_device_id = "0"; }, "game.toml",
                 "hashed_test_device_id ="},
        LineCase{"an ads setting", [](GameData& d) { d.settings.ads["delay"] = "-1"; }, "game.toml",
                 "delay = "}),
    tq::testing::NameFromWhat());

// The arguments are the level's factor, the number of waypoints on its route and the level's index
// from 0. The limit is factor times waypoints, divided by 2.5, plus the index: 2 * 10 / 2.5 + 4 =
// 12. Fractions are cut, so 1 * 3 / 2.5 = 1.2 gives 1.
TEST(TimeLimit, KeepsTheRuleAndHoldsEveryFactorWithoutOverflow) {
  EXPECT_EQ(time_limit_minutes(2, 10, 4), 12);
  EXPECT_EQ(time_limit_minutes(1, 3, 0), 1);
  EXPECT_EQ(time_limit_minutes(-3, 9, 5), -5);  // -27 / 2.5 + 5 = -5.8, toward zero
  // The true result is far beyond an int, so it must stop at the largest value instead of wrapping
  // round to a negative clock.
  EXPECT_EQ(time_limit_minutes(2147483647, 101, 29), 2147483647);
  // The smallest int is written as a subtraction because 2147483648 on its own does not fit an
  // int.
  EXPECT_EQ(time_limit_minutes(-2147483647 - 1, 101, 0), -2147483647 - 1);
}

TEST(Validator, AnUntimedLevelWithoutAClockPasses) {
  GameData d = shipped();
  // At level 1 the index adds nothing, so a factor of 0 gives 0 minutes. On a timed level that is
  // a problem, as a case above shows; with `untimed` set it is what the validator wants.
  d.levels[0].tiempo = 0;
  d.levels[0].untimed = true;
  EXPECT_TRUE(validate_game_data(d).empty());
}

TEST(Validator, ProblemsNameTheFileAndLineTheyCameFrom) {
  GameData d = shipped();
  d.levels[9].capturas = 0;
  const std::vector<std::string> problems = validate_game_data(d);
  ASSERT_EQ(problems.size(), 1u);
  // Uses the line stored in the level, where the ProblemLine cases count it in the file.
  const std::string prefix =
      std::string(TQ_SOURCE_DATA_DIR) + "/levels.toml:" + std::to_string(d.levels[9].line) + ": ";
  // A line of 0 stands for data that came from no file, so this makes sure the loader did fill it
  // in.
  EXPECT_GT(d.levels[9].line, 0);
  EXPECT_EQ(problems[0].rfind(prefix, 0), 0u) << problems[0];
}

TEST(Validator, CheckedDataBuiltInCodeNamesTheBareFile) {
  GameData d = shipped();
  // With no directory and a line of 0, the problem must start with the bare file name, without a
  // stray slash or a ":0".
  d.dir.clear();
  d.levels[0].line = 0;
  d.levels[0].capturas = 0;
  const std::vector<std::string> problems = validate_game_data(d);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind("levels.toml: level 1: capturas", 0), 0u) << problems[0];
}

// ---- helpers for the scene builders -----------------------------------------------------

TEST(LevelRoute, EveryShippedLevelRunsFromItsBlueBaseToItsRedBase) {
  const GameData& d = shipped();
  for (const LevelData& l : d.levels) {
    // The route is a list of indices into the map's waypoints, with both bases included.
    const std::vector<int> route = level_route(d.map, l);
    // Fatal, as front() and back() need a route that is not empty; two is the least for a start
    // and a different end.
    ASSERT_GE(route.size(), 2u) << "level " << l.number;
    EXPECT_EQ(d.map.waypoints[route.front()].id, l.B_Azul);
    EXPECT_EQ(d.map.waypoints[route.back()].id, l.B_Roja);
    // The index is the level's number less one, so later levels get a little more time for the
    // same route. With a factor of 2 and 10 waypoints, level 5 gets 2 * 10 / 2.5 + 4 = 12 minutes.
    const int minutes = time_limit_minutes(l.tiempo, static_cast<int>(route.size()), l.number - 1);
    EXPECT_GE(minutes, 3) << "level " << l.number;
    EXPECT_LE(minutes, 12) << "level " << l.number;
  }
  LevelData unknown = d.levels[0];
  // A base that is not on the map must give an empty route, not a partial one.
  unknown.B_Roja = "nowhere";
  EXPECT_TRUE(level_route(d.map, unknown).empty());
}

TEST(GroundPieces, CoverTheGroundExceptTheHoles) {
  const MapData& map = shipped().map;
  const std::vector<GroundPiece> pieces = ground_pieces(map);
  // Summed over the pieces and compared below with the ground less its holes. A gap makes the sum
  // too small, and pieces that overlap make it too large.
  float area = 0;
  for (const GroundPiece& p : pieces) {
    area += p.size.x * p.size.y;
    for (const Hole& h : map.holes) {
      // Length of the overlap along x: the smaller of the two right edges less the larger of the
      // two left edges. A piece from 0 to 10 and a hole from 8 to 12 give 10 - 8 = 2; a hole that
      // starts at 10 gives 0, so touching edges are allowed.
      const float ox = std::min(p.centre.x + p.size.x / 2, h.centre.x + h.size.x / 2) -
                       std::max(p.centre.x - p.size.x / 2, h.centre.x - h.size.x / 2);
      // The same along z, which these flat sizes and centres keep in their second number.
      const float oz = std::min(p.centre.y + p.size.y / 2, h.centre.y + h.size.y / 2) -
                       std::max(p.centre.y - p.size.y / 2, h.centre.y - h.size.y / 2);
      // The two rectangles share an area only if they overlap along both axes.
      EXPECT_FALSE(ox > 0 && oz > 0) << "a floor piece covers a hole";
    }
  }
  float holes = 0;
  // Adding the hole areas up is right as long as the holes neither overlap each other nor stick
  // out past the ground.
  for (const Hole& h : map.holes) holes += h.size.x * h.size.y;
  EXPECT_FLOAT_EQ(area, map.ground.size.x * map.ground.size.y - holes);
  EXPECT_LE(pieces.size(), 8u);

  // A default map has no holes, so the ground must come back whole, as a single piece.
  MapData plain;
  ASSERT_EQ(ground_pieces(plain).size(), 1u);
  EXPECT_EQ(ground_pieces(plain)[0].size, plain.ground.size);
}

// A coin position on the map of reach_map() and whether a tank should be able to touch it.
struct ReachCase {
  const char* what;
  glm::vec3 coin;
  bool in_reach;
};

class CoinReach : public ::testing::TestWithParam<ReachCase> {};

// A 60 x 60 field with a waypoint at the origin and one on a plateau, a crate, a ramp
// and a hole.
MapData reach_map() {
  MapData m;
  m.ground.size = {60, 60};
  // Open from 17 to 23 in x and from -3 to 3 in z.
  m.holes.push_back({{20, 0}, {6, 6}, 0});
  // Centre height 1.5 and height 3 put its top at 3, which is the height of waypoint `p` on it.
  m.boxes.push_back({"plateau", BoxKind::kObstacle, {-15, 1.5f, 0}, {10, 3, 10}, 0, 0, {}, 0});
  // Its top is at height 2 and no waypoint stands there, which is what sets it apart from the
  // plateau.
  m.boxes.push_back({"crate", BoxKind::kObstacle, {0, 1, 10}, {2, 2, 2}, 0, 0, {}, 0});
  m.boxes.push_back({"ramp", BoxKind::kRamp, {0, 0.5f, -12}, {4, 1, 8}, 0, -15, {}, 0});
  // Only 0.02 high and of the deco kind, so it must not block the coin above it.
  m.boxes.push_back({"stripe", BoxKind::kDeco, {5, 0.01f, 0}, {1, 0.02f, 5}, 0, 0, {}, 0});
  // The two waypoints target each other, which makes the plateau part of the network that tanks
  // drive.
  m.waypoints.push_back({"o", {0, 0, 0}, 0, {"p"}, 0});
  m.waypoints.push_back({"p", {-15, 3, 0}, 0, {"o"}, 0});
  return m;
}

TEST_P(CoinReach, JudgesWhetherATankCanTouchTheCoin) {
  const ReachCase& c = GetParam();
  // The map is built afresh for each case, so no case can affect another.
  EXPECT_EQ(coin_in_reach(reach_map(), c.coin), c.in_reach) << c.what;
}

// The first, the high and the buried coin share the spot x = 3, z = 3 and differ in height alone:
// 1, 5 and -1. The coin at (28, 1, -28) is still on the field, whose edge is at 30, but about 40
// units from the waypoint at the origin, so it fails on distance and not for lack of ground.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoinReach,
    ::testing::Values(ReachCase{"on the ground by a waypoint", {3, 1, 3}, true},
                      ReachCase{"over a deco stripe", {5, 1, 0}, true},
                      ReachCase{"on the plateau the network drives", {-13, 4, 2}, true},
                      ReachCase{"on the ramp", {0, 2, -12}, true},
                      ReachCase{"floating high", {3, 5, 3}, false},
                      ReachCase{"inside the crate", {0, 1, 10}, false},
                      ReachCase{"on top of the crate", {0, 3, 10}, false},
                      ReachCase{"over the hole", {20, 1, 0}, false},
                      ReachCase{"off the ground", {40, 1, 0}, false},
                      ReachCase{"under the ground", {3, -1, 3}, false},
                      ReachCase{"far from every waypoint", {28, 1, -28}, false}),
    tq::testing::NameFromWhat());

}  // namespace
}  // namespace tq::content
