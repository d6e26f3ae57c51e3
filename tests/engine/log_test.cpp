// The log: line format and order on stdout, in the file and in the sinks.
#include "engine/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, so line ends compare exactly. A file that
// cannot be opened gives an empty string, which then fails the caller's comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The log's outputs are global state, so each test gets its own directory and TearDown resets
// stdout and the file for the next test. A sink is not reset here: a test that adds one removes it
// itself.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tq_log_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the writable buffer, and
    // tmpl is the real path only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    tq::set_log_to_stdout(false);
    tq::set_log_file("");
    std::error_code ec;
    // The overload with an error code does not throw on a file system error, so cleaning up cannot
    // end the test run.
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(LogTest, StdoutLinesCarryTheirLevelInOrder) {
  tq::set_log_to_stdout(true);
  testing::internal::CaptureStdout();
  tq::log_info("partida empieza");
  // Written straight to C stdout between two log lines: the log must keep its place among other
  // output there, not hold its lines back.
  std::fputs("script output\n", stdout);
  tq::log_error("boo?");
  // An empty message still makes a line: the level, a space and the newline.
  tq::log_info("");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[info] partida empieza\nscript output\n[error] boo?\n[info] \n");
}

TEST_F(LogTest, NothingOnStdoutUnlessAsked) {
  testing::internal::CaptureStdout();
  tq::log_info("quiet");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogTest, FileIsAppendedToNotReplaced) {
  const fs::path file = dir_ / "tanqueta.log";
  {
    // The inner block closes this stream before the log opens the same file, so the old line is
    // already on disk.
    std::ofstream out(file);
    out << "[info] from the last run\n";
  }
  tq::set_log_file(file.string());
  tq::log_info("one");
  tq::log_error("two");
  // Flushed per line: the file is complete while the log is still open.
  EXPECT_EQ(read_file(file), "[info] from the last run\n[info] one\n[error] two\n");
  tq::set_log_file("");
  tq::log_info("not in the file");
  tq::set_log_file(file.string());
  tq::log_info("three");
  EXPECT_EQ(read_file(file), "[info] from the last run\n[info] one\n[error] two\n[info] three\n");
}

TEST_F(LogTest, FileThatCannotBeOpenedIsReportedOnceAndTheLogGoesOn) {
  // A regular file used as a directory: opening a path beneath it fails whatever rights the user
  // has.
  const fs::path blocker = dir_ / "file";
  std::ofstream(blocker) << "x";
  std::vector<std::string> seen;
  const int id =
      tq::add_log_sink([&](tq::LogLevel, std::string_view text) { seen.emplace_back(text); });
  testing::internal::CaptureStderr();
  tq::set_log_file((blocker / "tanqueta.log").string());
  tq::log_info("a");
  tq::log_error("b");
  const std::string err = testing::internal::GetCapturedStderr();
  tq::remove_log_sink(id);
  EXPECT_NE(err.find((blocker / "tanqueta.log").string()), std::string::npos) << err;
  // One newline means one report: the two lines logged after the failure add nothing to stderr.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

TEST_F(LogTest, SinksRunInOrderAndStopWhenRemoved) {
  std::vector<std::pair<std::string, std::string>> seen;
  auto sink = [&](const char* who) {
    // who is copied because the parameter is gone by the time the sink runs; seen is shared by
    // both sinks, which is what shows their order.
    return [&seen, who](tq::LogLevel level, std::string_view text) {
      seen.emplace_back(who, (level == tq::LogLevel::kError ? "E:" : "I:") + std::string(text));
    };
  };
  const int first = tq::add_log_sink(sink("first"));
  const int second = tq::add_log_sink(sink("second"));
  EXPECT_NE(first, second);
  tq::log_info("x");
  tq::remove_log_sink(first);
  tq::log_error("y");
  tq::remove_log_sink(second);
  tq::log_info("z");
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(seen, (std::vector<P>{{"first", "I:x"}, {"second", "I:x"}, {"second", "E:y"}}));
}

TEST_F(LogTest, SinkThatLogsOrRemovesItselfIsSafe) {
  std::vector<std::string> seen;
  int self = 0;
  // self is captured by reference because the id exists only once add_log_sink has returned; the
  // sink first runs later, at "outer".
  self = tq::add_log_sink([&](tq::LogLevel, std::string_view text) {
    seen.emplace_back(text);
    tq::log_error("from inside a sink");  // must not recurse into the sinks
    tq::remove_log_sink(self);
  });
  const fs::path file = dir_ / "log.txt";
  tq::set_log_file(file.string());
  tq::log_info("outer");
  tq::log_info("after");
  EXPECT_EQ(seen, (std::vector<std::string>{"outer"}));
  // "outer" stands before the line logged from within the sink, so a line reaches the file before
  // the sinks see it.
  EXPECT_EQ(read_file(file), "[info] outer\n[error] from inside a sink\n[info] after\n");
}

TEST_F(LogTest, TwoThreadsWriteWholeLines) {
  const fs::path file = dir_ / "threads.log";
  tq::set_log_file(file.string());
  constexpr int kLines = 2000;
  auto writer = [](char tag) {
    for (int i = 0; i < kLines; ++i) tq::log_info(std::string(40, tag) + std::to_string(i));
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();
  tq::set_log_file("");
  std::istringstream in(read_file(file));
  // The number expected next from each thread. The two may interleave in any way, but each one's
  // lines must count up from 0 without a gap.
  int next[2] = {0, 0};
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    ASSERT_EQ(line.rfind("[info] ", 0), 0u) << line;
    const std::string body = line.substr(7);
    // Forty tag letters and at least one digit: the shortest body is 41 characters.
    ASSERT_GE(body.size(), 41u) << line;
    const int who = body[0] == 'a' ? 0 : 1;
    ASSERT_EQ(body.substr(0, 40), std::string(40, body[0])) << line;
    ASSERT_EQ(body.substr(40), std::to_string(next[who])) << line;  // each thread in its order
    ++next[who];
  }
  EXPECT_EQ(count, 2 * kLines);
}

}  // namespace
