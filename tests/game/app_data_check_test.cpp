// Data files the game cannot play refuse every start, not only --validate: the same lines,
// exit status 2, and nothing opened or written in the data directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/tanqueta_app.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that edit() writes the untouched bytes back exactly. A file that cannot be
// opened gives an empty string, in which edit() then finds no `from`.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The shipped data files in a directory of their own, one of them edited.
class EditedData {
 public:
  EditedData() {
    // The counter keeps apart the directories made within one process, the pid those of test
    // processes running at the same time.
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("tq_start_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(files());
    // This directory must exist before a start is tried: the closing fs::is_empty check throws on
    // a missing path.
    fs::create_directories(saves());
    for (const char* f : {"map.toml", "levels.toml", "tanks.toml", "game.toml"}) {
      fs::copy_file(fs::path(TQ_SOURCE_DATA_DIR) / f, files() / f);
    }
  }
  ~EditedData() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Replaces the first `from` of the file (or appends `to` when `from` is empty).
  void edit(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = read_text(files() / file);
    if (from.empty()) {
      text += to;
    } else {
      const auto at = text.find(from);
      // ASSERT returns from edit() alone. The calling test goes on with the unedited file, so its
      // exit status checks fail as well.
      ASSERT_NE(at, std::string::npos) << file << " has no " << from;
      text.replace(at, from.size(), to);
    }
    // The temporary stream closes at the end of the statement, so the new text is in the file
    // before run_program() reads it.
    std::ofstream(files() / file, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path files() const { return root_ / "data"; }
  fs::path saves() const { return root_ / "saves"; }

 private:
  fs::path root_;
};

struct Outcome {
  int rc = 0;
  std::string out;  // stdout, then stderr
};

// Runs the program's entry function inside the test process. `args` is a copy that owns the
// strings argv points into; the program name goes in before any pointer is taken, since an insert
// may move the strings.
Outcome run_program(std::vector<std::string> args) {
  args.insert(args.begin(), "tanqueta");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Outcome o;
  o.rc = app::run(static_cast<int>(argv.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.out += ::testing::internal::GetCapturedStderr();
  return o;
}

struct BadData {
  const char* what;
  const char* file;
  std::string from, to;
  std::string says;  // in the one problem line
};

class StartWithBadData : public ::testing::TestWithParam<BadData> {};

TEST_P(StartWithBadData, RefusesWithTheLinesValidatePrints) {
  const BadData& c = GetParam();
  EditedData data;
  data.edit(c.file, c.from, c.to);
  const Outcome validate = run_program({"--validate", "--data", data.files().string()});
  // If the check let the data through, these flags would play 60 frames of level 1 and write to
  // saves().
  const Outcome start = run_program({"--headless", "--autoplay", "--level", "1", "--frames",
                                     "60", "--data", data.files().string(), "--data-dir",
                                     data.saves().string()});
  EXPECT_EQ(validate.rc, app::kExitBadInput) << validate.out;
  EXPECT_EQ(start.rc, app::kExitBadInput) << start.out.substr(0, 2000);
  EXPECT_EQ(start.out, validate.out);
  EXPECT_NE(validate.out.find(c.says), std::string::npos) << validate.out.substr(0, 2000);
  // One mistake, one line (and the count after a validator's line).
  const auto lines = std::count(validate.out.begin(), validate.out.end(), '\n');
  EXPECT_LE(lines, 2) << validate.out.substr(0, 2000);
  // A report has to give a huge value by its size: echoing the ten-megabyte name would still pass
  // the line count above, but not this limit.
  EXPECT_LT(validate.out.size(), 600u);
  EXPECT_TRUE(fs::is_empty(data.saves())) << "a refused start writes nothing";
}

// Several values sit at the edge of their type: 2147483647 is the largest 32-bit int, 3e38 still
// fits a float (at most about 3.4e38) and 1e308 a double, so it takes a range check to refuse
// them. The coins message counts 100 to a coin, rounded up: 2147483647 / 100 = 21474836.47, hence
// 21474837.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartWithBadData,
    ::testing::Values(
        BadData{"BaseOnAnUnknownWaypoint", "levels.toml", "B_Roja = \"G4\"", "B_Roja = \"Z9\"",
                "level 1: B_Roja `Z9` is not a waypoint id"},
        BadData{"NoCapturesAsked", "levels.toml", "capturas = 1", "capturas = 0",
                "level 1: capturas is 0"},
        BadData{"ThirtyOneLevels", "levels.toml", "",
                "\n[[level]]\nnumber = 31\nB_Azul = \"A4\"\nB_Roja = \"G4\"\nnum_enemigos = 1\n"
                "enemigo = 0\ncapturas = 1\ntiempo = 1\n",
                "31 levels, expected 30"},
        BadData{"AMillionTanksATeam", "levels.toml", "num_enemigos = 1", "num_enemigos = 1000000",
                "num_enemigos is 1000000"},
        BadData{"ATimeFactorThatOverflows", "levels.toml", "tiempo = 1", "tiempo = 2147483647",
                "tiempo is 2147483647, expected -20 to 20"},
        BadData{"ACoinsGoalThatOverflows", "levels.toml", "coins = 0", "coins = 2147483647",
                "coins goal 2147483647 needs 21474837 coins"},
        BadData{"HealthThatOverflowsAHit", "tanks.toml", "salud = 100", "salud = 2147483647",
                "salud is 2147483647"},
        BadData{"ATopSpeedOfThreeE38", "tanks.toml", "maxSpeed = 20", "maxSpeed = 3e38",
                "maxSpeed is 3e+38"},
        BadData{"ATenMegabyteName", "tanks.toml", "name = \"Cricket\"",
                "name = \"" + std::string(10 << 20, 'x') + "\"", "(10485760 characters)"},
        BadData{"AnAdsDelayOf1e308", "game.toml", "delay = 0.5", "delay = 1e308",
                "expected a number of seconds from 0 to 3600"},
        BadData{"ANegativeGround", "map.toml", "size = [200, 200]", "size = [-200, 200]",
                "ground: size -200 x 200"}),
    [](const ::testing::TestParamInfo<BadData>& info) { return std::string(info.param.what); });

// The control for the cases above: the same copied files, unedited, must start, so a refusal there
// comes from the edit and not from the setup.
TEST(StartWithShippedData, PassesTheCheckAndPlays) {
  EditedData data;
  const Outcome start = run_program({"--headless", "--frames", "2", "--data",
                                     data.files().string(), "--data-dir", data.saves().string()});
  EXPECT_EQ(start.rc, app::kExitOk) << start.out;
  EXPECT_EQ(start.out.find("problem"), std::string::npos) << start.out;
}

}  // namespace
}  // namespace tq
