// Whole matches on the real game scene, played headless with the player's tank
// on autopilot: level 1 ends in a win within its time limit with a capture on
// the way, and the same seed plays the same match twice, down to the final
// state dump (every object, every field, the physics fingerprint).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tq {
namespace {

struct Played {
  int rc = -1;
  std::string dump;
  std::string out;  // what the run printed
  bool has(const std::string& s) const { return out.find(s) != std::string::npos; }
  // The game time of the autopilot's result line, or -1.
  double result_seconds() const {
    const auto at = out.find("autopilot: result: ");
    if (at == std::string::npos) return -1.0;
    const auto t = out.find(" at ", at);
    int m = 0, sec = 0;
    if (t == std::string::npos || std::sscanf(out.c_str() + t + 4, "%d:%d", &m, &sec) != 2)
      return -1.0;
    return m * 60.0 + sec;
  }
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The program next to this test binary (build/tests/ and build/app/).
std::filesystem::path program() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" /
         "tanqueta";
}

// One run of `tanqueta --headless --autoplay --level N --seed S` in a process of
// its own, on a fresh data directory.
Played play(int level, uint64_t seed, const std::string& tag) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tq_soak_" + std::to_string(::getpid()) + "_" + tag);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string dump = (dir / "state.json").string();
  const std::string out = (dir / "out.txt").string();
  const std::string exe = program().string();
  std::vector<std::string> args = {exe,
                                   "--headless",
                                   "--autoplay",
                                   "--level",
                                   std::to_string(level),
                                   "--seed",
                                   std::to_string(seed),
                                   "--data-dir",
                                   (dir / "data").string(),
                                   "--dump-state",
                                   dump};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Played r;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
    r.rc = WEXITSTATUS(status);
  r.out = read_file(out);
  r.dump = read_file(dump);
  std::filesystem::remove_all(dir);
  return r;
}

TEST(AutopilotMatch, WinsLevel1WithinItsTimeLimitAndTheSameSeedRepeatsTheMatch) {
  ASSERT_TRUE(std::filesystem::exists(program())) << program();
  const Played a = play(1, 7, "a");
  ASSERT_EQ(a.rc, 0) << a.out;
  EXPECT_TRUE(a.has("level 1: won")) << a.out;
  EXPECT_TRUE(a.has("autopilot: took the enemy flag"));
  EXPECT_TRUE(a.has("autopilot: capture at"));
  EXPECT_TRUE(a.has("autopilot: result: won"));
  // Level 1's limit is 3 minutes.
  EXPECT_GT(a.result_seconds(), 5.0);
  EXPECT_LT(a.result_seconds(), 180.0);
  ASSERT_FALSE(a.dump.empty());
  EXPECT_NE(a.dump.find("physics_state_hash"), std::string::npos);

  const Played b = play(1, 7, "b");
  ASSERT_EQ(b.rc, 0);
  EXPECT_EQ(b.out, a.out) << "the same match, line for line";
  EXPECT_TRUE(b.dump == a.dump) << "the same final state, physics fingerprint included";
}

TEST(AutopilotMatch, LaterLevelsWithMoreTanksEndInAResult) {
  ASSERT_TRUE(std::filesystem::exists(program())) << program();
  // Level 4: two tanks a side, kills to make as well as a capture.
  const Played r = play(4, 3, "l4");
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(r.has("level 4: won") || r.has("level 4: lost")) << r.out;
  EXPECT_TRUE(r.has("autopilot: result: ")) << r.out;
}

}  // namespace
}  // namespace tq
