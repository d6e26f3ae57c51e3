// The program's command line and the scenario script runner, against a small
// scene: what a line does, what `print` writes, and which lines are errors.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "app/script_runner.h"
#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/reflect.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "failing_reads.h"
#include "test_context.h"

namespace tq {

// The component the scripts act on. Its fields cover the kinds of value `print` and `set` handle,
// and its handlers leave a trace in `recibido` or `texto` for the tests to read back.
class ScriptProbe : public Behaviour {
  TQ_COMPONENT(ScriptProbe)
 public:
  ScriptProbe() = default;
  ScriptProbe(const ScriptProbe&) = default;
  int vidas = 3;
  // 0.1 has no exact float form; the print test expects "0.1" and not the digits of the nearest
  // float.
  float salud = 0.1f;
  bool listo = false;
  std::string nombre = "azul";
  glm::vec3 punto{1.0f, 2.5f, -3.0f};
  Ref<GameObject> objetivo;
  std::vector<int> estrellas{0, 2, 3};
  // Shared by toma, pulsa and elige, so its value depends on the order of the calls: toma 7 and
  // then one pulsa leave 8.
  int recibido = 0;
  std::string texto;
  void toma(int n) { recibido = n; }
  void dime(std::string s) { texto = std::move(s); }
  void pulsa() { ++recibido; }
  // Turns down what it has no use for with an error line, as the game's handlers do.
  void elige(int n) {
    // The error line is what marks the message as refused: the handler returns nothing, yet the
    // runner counts the send as an error. `recibido` keeps its old value.
    if (n > 9) log_error("probe: no choice " + std::to_string(n));
    else recibido = n;
  }
};

// The scripts below name members by these strings, so renaming one means changing the script lines
// too. `recibido` and `texto` are not registered; the tests read them through `probe_`.
TQ_TYPE(ScriptProbe) {
  return TypeBuilder<ScriptProbe>("ScriptProbe")
      .field("vidas", &ScriptProbe::vidas)
      .field("salud", &ScriptProbe::salud)
      .field("listo", &ScriptProbe::listo)
      .field("nombre", &ScriptProbe::nombre)
      .field("punto", &ScriptProbe::punto)
      .field("objetivo", &ScriptProbe::objetivo)
      .field("estrellas", &ScriptProbe::estrellas)
      .message("toma", &ScriptProbe::toma)
      .message("dime", &ScriptProbe::dime)
      .message("pulsa", &ScriptProbe::pulsa)
      .message("elige", &ScriptProbe::elige);
}

namespace {

using app::ScriptRunner;
using testing::TestContext;

// Builds a small scene and a runner wired to it. A test feeds script text to run(), then looks at
// the printed lines, the runner's error count, the log or the probe itself.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.build([this] {
      GameObject& a = create_object("Camera");
      probe_ = &a.add_component<ScriptProbe>();
      GameObject& child = create_object("hijo", &a);
      child.transform().set_local_position({0.0f, 1.0f, 0.0f});
      GameObject& b = create_object("boton");
      b.add_component<RectTransform>();
      button_ = &b.add_component<Button>();
      // Ties the button to the probe: `click boton` calls pulsa, which adds one to `recibido`.
      button_->bind(a, "pulsa");
      // Two objects share a name so that scripts must tell them apart by index. The second alone
      // is moved, so x = 5 proves that `gemelo#1` was the one found.
      create_object("gemelo");
      create_object("gemelo").transform().set_position({5.0f, 0.0f, 0.0f});
    });
  }

  // Runs the script text and returns the lines it printed.
  std::vector<std::string> run(const std::string& text) {
    // Drops the lines of an earlier run, so a test that calls run() twice sees those of the last
    // one. The scene, `frames_` and the probe's values carry over.
    out_.clear();
    runner_.load_text(text);
    runner_.run();
    return out_;
  }

  // Declared before `runner_`, as are `out_` and `frames_`: the runner's callbacks use all three,
  // and members are built in this order and destroyed in reverse.
  TestContext ctx_;
  ScriptProbe* probe_ = nullptr;
  Button* button_ = nullptr;
  std::vector<std::string> out_;
  int frames_ = 0;
  // The runner gets the length of a frame, a callback that advances the scene by one frame, and a
  // callback that takes a printed line.
  ScriptRunner runner_{TestContext::kDt,
                       [this] {
                         ++frames_;
                         ctx_.step();
                       },
                       [this](std::string_view l) { out_.emplace_back(l); }};
};

TEST_F(ScriptTest, PrintWritesEachKindOfValueInItsFormat) {
  const auto out = run(
      "print Camera.ScriptProbe.vidas\n"
      "print Camera.ScriptProbe.salud\n"
      "print Camera.ScriptProbe.listo\n"
      "print Camera.ScriptProbe.nombre\n"
      "print Camera.ScriptProbe.punto\n"
      "print Camera.ScriptProbe.objetivo\n"
      "print Camera.ScriptProbe.estrellas\n"
      "print Camera.ScriptProbe.estrellas[2]\n"
      "print Camera/hijo.position\n"
      "print gemelo#1.position\n"
      "print boton.active\n");
  // Comparing the whole vector also checks the order and number of lines. Whole floats print
  // without decimals (1, -3), an unset reference prints as none, and the path is repeated as the
  // script wrote it, index included.
  EXPECT_EQ(out, (std::vector<std::string>{
                     "Camera.ScriptProbe.vidas = 3",
                     "Camera.ScriptProbe.salud = 0.1",
                     "Camera.ScriptProbe.listo = false",
                     "Camera.ScriptProbe.nombre = azul",
                     "Camera.ScriptProbe.punto = (1, 2.5, -3)",
                     "Camera.ScriptProbe.objetivo = none",
                     "Camera.ScriptProbe.estrellas = [0, 2, 3]",
                     "Camera.ScriptProbe.estrellas[2] = 3",
                     "Camera/hijo.position = (0, 1, 0)",
                     "gemelo#1.position = (5, 0, 0)",
                     "boton.active = true",
                 }));
  EXPECT_EQ(runner_.errors(), 0);
}

TEST_F(ScriptTest, SendSetAndClickReachTheScene) {
  // The quotes keep the two words together as one string argument.
  run("send Camera toma 7\n"
      "send Camera dime \"hola mundo\"\n"
      "set Camera.ScriptProbe.objetivo gemelo#1\n"
      "set Camera.ScriptProbe.estrellas[0] 1\n");
  EXPECT_EQ(probe_->recibido, 7);
  EXPECT_EQ(probe_->texto, "hola mundo");
  // ASSERT and not EXPECT, since the next line dereferences the reference.
  ASSERT_TRUE(probe_->objetivo);
  EXPECT_EQ(probe_->objetivo->transform().position().x, 5.0f);
  EXPECT_EQ(probe_->estrellas[0], 1);
  run("click boton\n");
  // The click adds one to the 7 left by the first script: 7 + 1 = 8.
  EXPECT_EQ(probe_->recibido, 8);
  EXPECT_EQ(runner_.errors(), 0);
}

TEST_F(ScriptTest, FramesAndWaitRunRealFramesEvenWhilePaused) {
  // With game time stopped, a wait measured in scaled time would never end. It is counted in
  // frames: 0.5 s at 60 frames a second is 30, on top of the 3 asked for.
  Time::set_time_scale(0.0f);
  run("frames 3\nwait 0.5\n");
  EXPECT_EQ(frames_, 3 + 30);
  // The scale is global state, so it is put back for the tests that follow in the same process.
  Time::set_time_scale(1.0f);
}

TEST_F(ScriptTest, QuitEndsTheRunAndCommentsAreSkipped) {
  // `#` has two meanings here: right after a name it starts an index, as in gemelo#0, while at the
  // start of a line or after a space it starts a comment. The print after `quit` must leave no
  // output.
  const auto out = run(
      "# a comment\n"
      "print gemelo#0.name   # a trailing comment\n"
      "quit\n"
      "print gemelo.name\n");
  EXPECT_EQ(out, (std::vector<std::string>{"gemelo#0.name = gemelo"}));
  EXPECT_TRUE(runner_.stopped());
}

struct BadLine {
  const char* line;
  const char* says;  // a part of the error line
};

class ScriptErrors : public ScriptTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(ScriptErrors, AreCountedAndNameTheirLine) {
  const BadLine& c = GetParam();
  run(std::string("frames 1\n") + c.line + "\n");
  EXPECT_EQ(runner_.errors(), 1);
  EXPECT_TRUE(ctx_.log.contains("script line 2")) << c.line;
  EXPECT_TRUE(ctx_.log.contains(c.says)) << c.line << " logged: "
                                         << (ctx_.log.lines.empty() ? "" : ctx_.log.lines.back());
}

// The second string is a part of the message that tells this error from the others. The numeric
// cases are well formed but too large: 1e39 and 1e308 exceed a float's 3.4e38 or so, and
// 9999999999 exceeds an int's 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrors,
    ::testing::Values(BadLine{"fly Camera", "fly"}, BadLine{"print nadie.position", "nadie"},
                      BadLine{"frames many", "many"}, BadLine{"click Camera", "Button"},
                      BadLine{"print Camera.ScriptProbe.nada", "nada"},
                      BadLine{"key NoSuchKey", "NoSuchKey"},
                      // A message nobody answers, or one its receiver refuses, is a mistake.
                      BadLine{"send Camera tomar 7", "no component of Camera has a handler tomar"},
                      BadLine{"send Camera toma \"siete\"",
                              "send Camera toma: the receiver refused it"},
                      // Numbers past what the game's floats and ints hold are refused.
                      BadLine{"move Camera 1e308 0 0", "move: expected X Y Z, each from"},
                      BadLine{"send Camera dime 1e39", "float out of range"},
                      BadLine{"set Camera.ScriptProbe.salud 1e308", "fits the field"},
                      BadLine{"set Camera.ScriptProbe.vidas 9999999999", "fits the field"},
                      BadLine{"touch began 0 1e308 5", "touch: expected X Y"},
                      BadLine{"set Camera.ScriptProbe.punto (1e300, 0, 0)", "expected (x, y, z)"}),
    [](const auto& info) { return testing::gtest_name(info.param.line); });

TEST_F(ScriptTest, ASendItsReceiverTurnsDownIsAnErrorOfItsLine) {
  run("send Camera elige 3\n");
  EXPECT_EQ(runner_.errors(), 0);
  EXPECT_EQ(probe_->recibido, 3);
  // 12 is above the 9 that elige accepts. Two lines are expected in the log: the handler's own and
  // the runner's, whose line number starts again at 1 with the newly loaded text.
  run("send Camera elige 12\n");
  EXPECT_EQ(runner_.errors(), 1);
  EXPECT_TRUE(ctx_.log.contains("probe: no choice 12"));
  EXPECT_TRUE(ctx_.log.contains("script line 1: send Camera elige: the receiver refused it"));
}

TEST_F(ScriptTest, AKeyTheSettingsFileCannotReadIsAnErrorOfItsLineNotAZero) {
  testing::FailingReads faults;
  // mkdtemp replaces the XXXXXX in place, so the string must be writable and afterwards holds the
  // real directory name.
  std::string dir = (std::filesystem::temp_directory_path() / "tq_script_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  ASSERT_TRUE(Prefs::open(dir));
  Prefs::set_int("mycoins", 5);
  // Armed after the value is stored, so that the failure falls on the first print. That print
  // gives an error and no output line; the second reads normally and prints 5, which shows that
  // the failure did not lose the value.
  faults.fail_next(1);
  EXPECT_EQ(run("print prefs mycoins\nprint prefs mycoins\n"),
            (std::vector<std::string>{"prefs mycoins = 5"}));
  EXPECT_EQ(runner_.errors(), 1);
  EXPECT_TRUE(
      ctx_.log.contains("script line 1: print prefs mycoins: the settings file could not be read"));
  // The settings are closed before their directory is removed.
  Prefs::close();
  std::filesystem::remove_all(dir);
}

TEST(ScriptFile, ADirectoryIsNotAScript) {
  // Loading is refused before a line could run, so empty callbacks will do and no scene is needed.
  ScriptRunner runner(1.0 / 60.0, [] {}, [](std::string_view) {});
  std::string error;
  EXPECT_FALSE(runner.load_file(::testing::TempDir(), error));
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
}

TEST_F(ScriptTest, AButtonThatCannotBePressedIsAnError) {
  button_->interactable = false;
  run("click boton\n");
  EXPECT_EQ(runner_.errors(), 1);
  // The error alone is not enough: the bound handler must not have run either.
  EXPECT_EQ(probe_->recibido, 0);
}

struct GoodArgs {
  std::vector<std::string> args;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  bool (*check)(const app::Options&);
};

// A case named by its flags: {"--level", "3"} reads "Level3", {"--dt", "-1"}
// "DtMinus1".
std::string args_name(const std::vector<std::string>& args) {
  std::string words;
  for (const auto& a : args) {
    for (size_t i = 0; i < a.size(); ++i) {
      // A minus counts as a sign just before a digit: "-1" becomes " minus 1", while the dashes of
      // "--dt" pass through unchanged. Without the word, the sign would be lost from a name made
      // of letters and digits. The cast is there because isdigit is undefined for negative char
      // values.
      const bool minus =
          a[i] == '-' && i + 1 < a.size() && std::isdigit(static_cast<unsigned char>(a[i + 1]));
      words += minus ? std::string(" minus ") : std::string(1, a[i]);
    }
    words += " ";
  }
  return testing::gtest_name(words);
}

class OptionsParse : public ::testing::TestWithParam<GoodArgs> {};

TEST_P(OptionsParse, ReadsEachFlag) {
  const app::ParseResult r = app::parse_options(GetParam().args);
  // Stops here on a refusal, so that the check does not run on options that were not parsed.
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(GetParam().check(r.options));
}

// Both spellings of a value are covered, "--level 3" and "--level=30". `--tank=level` sets a flag
// of its own and leaves `tank` at -1, while a number sets `tank` and leaves the flag off. `seed`
// is tested for presence before its value is read.
INSTANTIATE_TEST_SUITE_P(
    Flags, OptionsParse,
    ::testing::Values(
        GoodArgs{{"--headless", "--autoplay", "--level", "3"},
                 [](const app::Options& o) { return o.headless && o.autoplay && o.level == 3; }},
        GoodArgs{{"--level=30", "--seed", "42"},
                 [](const app::Options& o) { return o.level == 30 && o.seed && *o.seed == 42; }},
        GoodArgs{{"--level", "24", "--tank", "4"},
                 [](const app::Options& o) { return o.tank == 4 && !o.tank_of_level; }},
        GoodArgs{{"--level", "24", "--tank=level"},
                 [](const app::Options& o) { return o.tank == -1 && o.tank_of_level; }},
        GoodArgs{{"--lang", "es", "--data-dir", "/tmp/x"},
                 [](const app::Options& o) { return o.lang == "es" && o.data_dir == "/tmp/x"; }},
        GoodArgs{{"--ads", "region=eea,consent=decline"},
                 [](const app::Options& o) { return o.ads == "region=eea,consent=decline"; }},
        GoodArgs{{"--width", "800", "--height", "600", "--fullscreen"},
                 [](const app::Options& o) {
                   return o.width == 800 && o.height == 600 && o.fullscreen;
                 }}),
    [](const auto& info) { return args_name(info.param.args); });

class OptionsRefused : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OptionsRefused, WithOneLineNamingTheFlag) {
  const app::ParseResult r = app::parse_options(GetParam());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
  // The message must name the first argument, so a new case has to put the flag at fault first, as
  // {"--tank", "5", "--level", "1"} does.
  EXPECT_NE(r.error.find(GetParam().front()), std::string::npos) << r.error;
}

// Some cases lie just past an accepted value: tank 5 is refused where 4 is read above. 1e-300 is
// above zero as a double but becomes 0 as a float, and it is refused just as 0 is.
INSTANTIATE_TEST_SUITE_P(Flags, OptionsRefused,
                         ::testing::Values(std::vector<std::string>{"--level", "0"},
                                           std::vector<std::string>{"--level", "tres"},
                                           std::vector<std::string>{"--lang", "fr"},
                                           std::vector<std::string>{"--tank", "5", "--level", "1"},
                                           std::vector<std::string>{"--tank", "Titan", "--level", "1"},
                                           // The garage is on the way into a level only.
                                           std::vector<std::string>{"--tank", "2"},
                                           std::vector<std::string>{"--seed"},
                                           std::vector<std::string>{"--ads", "region=mars"},
                                           std::vector<std::string>{"--dt", "1e-300"},
                                           std::vector<std::string>{"--dt", "0"},
                                           std::vector<std::string>{"--bogus"}),
                         [](const auto& info) { return args_name(info.param); });

}  // namespace
}  // namespace tq
