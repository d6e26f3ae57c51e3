// The device layer: data directory, language, the browser, the machine id, and
// the WAV reader.
#include "engine/app.h"
#include "engine/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/log.h"
#include "test_context.h"

namespace fs = std::filesystem;

namespace {

// Collects log lines while it is in scope: kError lines go to `errors`, and lines of any other
// level go to `infos`. Tests create it after the setup whose output they don't want counted, and
// just before the call they check.
class LogRecorder {
 public:
  LogRecorder() {
    // The sink holds `this`, so a recorder has to stay where it was built. A copy would carry the
    // same id and unregister the sink a second time.
    id_ = tq::add_log_sink([this](tq::LogLevel level, std::string_view text) {
      (level == tq::LogLevel::kError ? errors : infos).emplace_back(text);
    });
  }
  ~LogRecorder() { tq::remove_log_sink(id_); }
  std::vector<std::string> errors;
  std::vector<std::string> infos;

 private:
  int id_;
};

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The current values are saved before they are changed, one variable at a time. If a name
  // appeared twice, `emplace` would keep the first saved value, so the destructor would still
  // restore the original one.
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      // The old value is copied into a string at once, because the pointer from `getenv` may stop
      // being valid when the variable is set again. A variable that did not exist is remembered as
      // nullopt and is removed again at the end, not left empty.
      saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
      set(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) set(name.c_str(), value);
  }

 private:
  // An empty string and nullopt differ here: the first leaves the variable defined but empty, the
  // second removes it. The headless and language tests depend on that difference.
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// `mkdtemp` replaces the six X characters inside the buffer it is given, so the template has to be
// a writable string, and that same string is then the result. The check is EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
fs::path make_temp_dir(const char* stem) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
  EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
  return tmpl;
}

// A file that cannot be opened reads as an empty string, with no error. The machine id test and
// the timeout in wait_for_record both use this.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// Gives each test a fresh folder of its own. Cleanup uses the error_code overload, so a folder
// that cannot be removed does not throw out of TearDown.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("tq_platform"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// ---- data directory -------------------------------------------------------

using DataDirectoryTest = TempDirTest;

TEST_F(DataDirectoryTest, ChosenDirectoryIsCreated) {
  const fs::path chosen = dir_ / "a" / "b" / "data";
  tq::set_data_directory(chosen.string());
  // A chosen directory comes back exactly as given, while the default one, checked in the next
  // test, ends in a slash.
  EXPECT_EQ(tq::data_directory(), chosen.string());
  EXPECT_TRUE(fs::is_directory(chosen));
  // The choice outlives the test because it is held behind free functions. Passing an empty string
  // goes back to the default, so later tests do not inherit a folder that TearDown is about to
  // delete.
  tq::set_data_directory("");
}

TEST_F(DataDirectoryTest, DefaultIsThePerUserFolder) {
  {
    ScopedEnv env{{"XDG_DATA_HOME", (dir_ / "xdg").string()}, {"HOME", (dir_ / "home").string()}};
    tq::set_data_directory("");
    EXPECT_EQ(tq::data_directory(), (dir_ / "xdg" / "tanqueta").string() + "/");
    EXPECT_TRUE(fs::is_directory(dir_ / "xdg" / "tanqueta"));
  }
  {
    // Unset, or relative (which the XDG rules say to ignore): the home folder.
    for (std::optional<std::string> xdg :
         {std::optional<std::string>(), std::optional<std::string>("rel/x")}) {
      ScopedEnv env{{"XDG_DATA_HOME", xdg}, {"HOME", (dir_ / "home").string()}};
      tq::set_data_directory("");
      EXPECT_EQ(tq::data_directory(),
                (dir_ / "home" / ".local" / "share" / "tanqueta").string() + "/");
      EXPECT_TRUE(fs::is_directory(dir_ / "home" / ".local" / "share" / "tanqueta"));
    }
  }
  // This call comes after the ScopedEnv blocks have ended, so the default is asked for again with
  // the real variables back in place and not with the temporary ones.
  tq::set_data_directory("");
}

TEST_F(DataDirectoryTest, DirectoryThatCannotBeCreatedIsReported) {
  // A plain file stands where a parent folder would be needed, so creating `data` below it fails
  // whatever the user's rights are. Removing write permission would not stop a test run as root.
  write_file(dir_ / "file", "x");
  LogRecorder log;
  tq::set_data_directory((dir_ / "file" / "data").string());
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find((dir_ / "file" / "data").string()), std::string::npos);
  tq::set_data_directory("");
}

// ---- the installed game's files ---------------------------------------------

// A tree laid out under the test's folder: the program at `exe`, the folders in `dirs`, an
// empty file at `file` if set.
struct InstalledLayoutCase {
  // Used directly as the gtest parameter name, so it has to be unique and free of spaces and
  // punctuation.
  const char* name;
  const char* exe;
  // Must include the parent folders of `exe` and `file`, since write_file does not create folders.
  std::vector<const char*> dirs;
  const char* file;
  const char* expected;  // relative to the test's folder; "" for none
};

// The expected folder is found from the program's path: for usr/bin/tanqueta, leave bin and look
// for usr/share/tanqueta. It has to exist and be a directory, so a share folder holding only
// `other`, or a plain file named tanqueta, gives an empty result.
const InstalledLayoutCase kInstalledLayouts[] = {
    {"InstalledPrefix", "usr/bin/tanqueta", {"usr/bin", "usr/share/tanqueta/data"}, nullptr,
     "usr/share/tanqueta"},
    {"PrefixWithoutItsShareFolder", "opt/t/bin/tanqueta", {"opt/t/bin", "opt/t/share/other"},
     nullptr, ""},
    {"BuildTree", "build/app/tanqueta", {"build/app", "build/sounds", "build/voices"}, nullptr,
     ""},
    {"ShareFolderIsAFile", "usr/bin/tanqueta", {"usr/bin", "usr/share"}, "usr/share/tanqueta",
     ""},
};

class InstalledLayoutTest : public TempDirTest,
                            public ::testing::WithParamInterface<InstalledLayoutCase> {};

TEST_P(InstalledLayoutTest, FindsTheShareFolderBesideTheProgramsBinFolder) {
  const InstalledLayoutCase& c = GetParam();
  for (const char* d : c.dirs) fs::create_directories(dir_ / d);
  if (c.file) write_file(dir_ / c.file, "");
  write_file(dir_ / c.exe, "");
  // The empty case is handled apart because joining an empty path to `dir_` would give the test
  // folder itself with a trailing slash, not an empty string.
  const std::string expected = *c.expected ? (dir_ / c.expected).string() : std::string();
  EXPECT_EQ(tq::installed_files_directory_for(dir_ / c.exe), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstalledLayoutTest, ::testing::ValuesIn(kInstalledLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledFiles, TheBuildTreeUsesTheBuildsOwnFolders) {
  // The tests run from the build tree, which has no share folder beside its programs.
  EXPECT_EQ(tq::installed_files_directory(), "");
  // With no installed folder, the second argument is returned as it is and "voices" plays no part.
  EXPECT_EQ(tq::installed_or_build_path("voices", "/build/voices"), "/build/voices");
}

// ---- language -------------------------------------------------------------

struct LanguageCase {
  // In the three locale fields nullptr means unset and "" means set but empty. For the override
  // both end up as an empty string.
  const char* override_lang;
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
  const char* expected;
};

std::optional<std::string> maybe(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

class LanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageTest, ComesFromOverrideThenLocale) {
  const LanguageCase& c = GetParam();
  // All three variables are set or removed in every case, so the locale of the machine running the
  // tests cannot affect the result.
  ScopedEnv env{
      {"LC_ALL", maybe(c.lc_all)}, {"LC_MESSAGES", maybe(c.lc_messages)}, {"LANG", maybe(c.lang)}};
  tq::set_language_override(c.override_lang ? c.override_lang : "");
  EXPECT_EQ(tq::device_language(), c.expected);
  EXPECT_EQ(tq::device_language_is_spanish(), std::string(c.expected) == "es");
  tq::set_language_override("");
}

// The first non-empty value wins, in the order override, LC_ALL, LC_MESSAGES, LANG. It is then cut
// at the first separator and lowercased: "ES_es" gives "es", "de_DE@euro" gives "de" and "es-419"
// gives "es". C and POSIX, with or without an encoding, give "en", as does having nothing set.
const LanguageCase kLanguages[] = {
    {nullptr, "es_ES.UTF-8", "fr_FR", "de_DE", "es"},
    {nullptr, "", "fr_FR.UTF-8", "es_ES", "fr"},  // empty counts as unset
    {nullptr, nullptr, nullptr, "es_MX.UTF-8", "es"},
    {nullptr, nullptr, nullptr, "pt_BR", "pt"},
    {nullptr, nullptr, nullptr, "ES_es", "es"},
    {nullptr, nullptr, nullptr, "es", "es"},
    {nullptr, nullptr, nullptr, "de_DE@euro", "de"},
    {nullptr, nullptr, nullptr, "C", "en"},
    {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
    {nullptr, nullptr, nullptr, "POSIX", "en"},
    {nullptr, "C", nullptr, "es_ES", "en"},  // LC_ALL wins even when it is C
    {nullptr, nullptr, nullptr, nullptr, "en"},
    {nullptr, nullptr, nullptr, "", "en"},
    {"es", "en_US.UTF-8", nullptr, nullptr, "es"},
    {"EN", "es_ES.UTF-8", nullptr, nullptr, "en"},
    {"es-419", nullptr, nullptr, nullptr, "es"},
    {"", "es_ES", nullptr, nullptr, "es"},  // an empty override is no override
};

// Names a case by the variables it sets: "Override_es_LcAll_enUSUTF8", an
// empty one as "Empty", none at all as "NothingSet".
std::string language_case_name(const ::testing::TestParamInfo<LanguageCase>& info) {
  const std::pair<const char*, const char*> vars[] = {{"Override", info.param.override_lang},
                                                      {"LcAll", info.param.lc_all},
                                                      {"LcMessages", info.param.lc_messages},
                                                      {"Lang", info.param.lang}};
  std::string name;
  for (const auto& [key, value] : vars) {
    if (!value) continue;
    if (!name.empty()) name += "_";
    name += std::string(key) + "_";
    // Test names cannot hold dots, dashes or at signs, so only letters and digits are kept:
    // "en_US.UTF-8" becomes "enUSUTF8". Two cases that differ only in punctuation would get the
    // same name, which gtest rejects.
    std::string kept;
    for (const char* c = value; *c; ++c)
      if (std::isalnum(static_cast<unsigned char>(*c))) kept += *c;
    name += kept.empty() ? "Empty" : kept;
  }
  return name.empty() ? "NothingSet" : name;
}

INSTANTIATE_TEST_SUITE_P(Locales, LanguageTest, ::testing::ValuesIn(kLanguages),
                         language_case_name);

// ---- open_url -------------------------------------------------------------

// A fake xdg-open on PATH that records its arguments, so the test can see what
// the browser would have been given.
class OpenUrlTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    record_ = dir_ / "record";
    const fs::path script = dir_ / "xdg-open";
    // The script writes its argument count and first argument to a .tmp file, then renames it. The
    // rename makes the record appear complete, so a polling test cannot read half of it. `mv` is
    // called by its full path because the tests reduce PATH to this folder.
    write_file(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record_.string() +
                           ".tmp' && /bin/mv '" + record_.string() + ".tmp' '" + record_.string() +
                           "'\n");
    // Without the execute bit the launcher could not be started.
    fs::permissions(script, fs::perms::owner_all);
  }

  // Waits for the fake launcher's record; the game does not wait for it.
  std::string wait_for_record() {
    // Polls every 10 ms for at most 500 rounds, about 5 seconds. If no record appears the result
    // is an empty string, so the caller's comparison fails instead of the test hanging.
    for (int i = 0; i < 500 && !fs::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_file(record_);
  }

  fs::path record_;
};

struct RefusedUrl {
  const char* what;
  const char* url;
};

class RefusedUrlTest : public OpenUrlTest, public ::testing::WithParamInterface<RefusedUrl> {};

TEST_P(RefusedUrlTest, IsRefusedWithAnErrorAndStartsNothing) {
  // A display is set and a working launcher is on PATH, so the address itself is the only reason
  // left for a refusal.
  ScopedEnv env{{"DISPLAY", ":0"}, {"PATH", dir_.string()}};
  LogRecorder log;
  EXPECT_FALSE(tq::open_url(GetParam().url));
  ASSERT_EQ(log.errors.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(log.errors[0].rfind("open_url: ", 0), 0u) << log.errors[0];
  EXPECT_EQ(log.errors[0].find('\n'), std::string::npos);  // one line, whatever the input
  // Something that must not happen cannot be waited for, so a launcher started by mistake gets 50
  // ms to leave its record before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(record_));
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RefusedUrlTest,
    ::testing::Values(
        RefusedUrl{"a file", "file:///etc/passwd"}, RefusedUrl{"javascript", "javascript:alert(1)"},
        RefusedUrl{"a space in the host", "http://x y"}, RefusedUrl{"empty", ""},
        RefusedUrl{"http with no host", "http://"}, RefusedUrl{"https with no host", "https://"},
        RefusedUrl{"a path with no host", "http:///etc"}, RefusedUrl{"ftp", "ftp://example.com/"},
        RefusedUrl{"mailto", "mailto:a@example.com"}, RefusedUrl{"data", "data:text/html,<b>x</b>"},
        RefusedUrl{"a leading space", " https://example.com"},
        RefusedUrl{"a newline forging a log line", "https://example.com/\n[error] forged"},
        RefusedUrl{"a tab", "https://exa\tmple.com"},
        RefusedUrl{"a delete character", "https://example.com/\x7f"},
        RefusedUrl{"an unknown scheme", "httpx://example.com"},
        RefusedUrl{"one slash", "http:/example.com"}, RefusedUrl{"no scheme", "example.com"},
        RefusedUrl{"a flag", "--help"}),
    tq::testing::NameFromWhat());

TEST_F(OpenUrlTest, StartsTheLauncherWithTheUrlAsOneArgumentAndNoShell) {
  // PATH holds only the test folder, so the real xdg-open cannot be found and no browser opens
  // during a test run.
  ScopedEnv env{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", std::nullopt}, {"PATH", dir_.string()}};
  // Shell syntax in a valid address must reach the browser as plain text.
  const std::string url = "https://example.com/a?b=$(touch%20pwned);c=`id`&d='e'";
  LogRecorder log;
  EXPECT_TRUE(tq::open_url(url));
  // The leading 1 is the script's argument count: the address arrived whole, not split at the
  // semicolon or the ampersand.
  EXPECT_EQ(wait_for_record(), "1|" + url);
  EXPECT_TRUE(log.errors.empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(OpenUrlTest, WaylandAloneCountsAsADisplay) {
  ScopedEnv env{
      {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}, {"PATH", dir_.string()}};
  // The scheme is matched without regard to case, and the address is passed on with its capitals
  // unchanged.
  EXPECT_TRUE(tq::open_url("HTTP://Example.com/"));
  EXPECT_EQ(wait_for_record(), "1|HTTP://Example.com/");
}

TEST_F(OpenUrlTest, HeadlessLogsTheUrlAndStartsNothing) {
  // An empty WAYLAND_DISPLAY counts as no display, just like the removed DISPLAY.
  ScopedEnv env{{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", ""}, {"PATH", dir_.string()}};
  LogRecorder log;
  EXPECT_FALSE(tq::open_url("https://example.com/privacy"));
  // Having no display is not an error: the call returns false, but the address goes out as one
  // ordinary log line for the user to find.
  EXPECT_EQ(log.infos, (std::vector<std::string>{"open_url: https://example.com/privacy"}));
  EXPECT_TRUE(log.errors.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OpenUrlTest, AHeadlessRunStartsNothingEvenWithADisplay) {
  ScopedEnv env{{"DISPLAY", ":0"}, {"PATH", dir_.string()}};
  tq::EngineOptions opt;
  opt.headless = true;
  std::string error;
  ASSERT_TRUE(tq::Engine::init(opt, error)) << error;
  // Created after init so that startup messages stay out of `infos`. It is still listening during
  // shutdown, so the exact comparison below also requires shutdown to log nothing there.
  LogRecorder log;
  EXPECT_FALSE(tq::open_url("https://example.com/privacy"));
  tq::Engine::shutdown();
  EXPECT_EQ(log.infos, (std::vector<std::string>{"open_url: https://example.com/privacy"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(record_));
}

TEST_F(OpenUrlTest, MissingLauncherIsReported) {
  // An existing but empty folder as the whole PATH hides both the fake launcher in `dir_` and any
  // real one.
  const fs::path empty = dir_ / "empty";
  fs::create_directory(empty);
  ScopedEnv env{{"DISPLAY", ":0"}, {"PATH", empty.string()}};
  LogRecorder log;
  EXPECT_FALSE(tq::open_url("https://example.com/"));
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("xdg-open"), std::string::npos) << log.errors[0];
}

// ---- device identifier ----------------------------------------------------

TEST(DeviceIdentifier, IsTheMachineIdElseTheFallback) {
  // The expected value is worked out from the machine the test runs on. The file's trailing
  // newline is trimmed, and a missing or blank file leaves an empty string, which is when the
  // fallback is expected.
  std::string machine_id = read_file("/etc/machine-id");
  while (!machine_id.empty() && std::isspace(static_cast<unsigned char>(machine_id.back()))) {
    machine_id.pop_back();
  }
  tq::set_device_id_fallback("fallback-device");
  EXPECT_EQ(tq::device_identifier(), machine_id.empty() ? "fallback-device" : machine_id);
  tq::set_device_id_fallback("");
  // With the fallback cleared, a machine without an id yields an empty string, so this comparison
  // holds on both kinds of machine.
  EXPECT_EQ(tq::device_identifier(), machine_id);
  EXPECT_EQ(tq::device_identifier().find('\n'), std::string::npos);
}

// ---- WAV ------------------------------------------------------------------

void put_u16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}

void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Builds one RIFF chunk: a four-character id, the size, the body and a zero byte if the body is
// odd. The size leaves that padding out, so a 17-byte body declares 17 but takes 26 bytes in all.
// `size` replaces the declared size to make a header that disagrees with its body.
std::string chunk(const char* id, const std::string& body, std::optional<uint32_t> size = {}) {
  std::string s(id, 4);
  put_u32(s, size.value_or(static_cast<uint32_t>(body.size())));
  s += body;
  if (body.size() % 2) s += '\0';
  return s;
}

// Produces the 16-byte basic format block. The frame size is derived from the other fields, so 2
// channels of 16 bits give 4 bytes, and at 22050 Hz the byte rate is 88200. `align` overrides the
// frame size to build inconsistent headers.
std::string fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                     std::optional<uint16_t> align = {}) {
  std::string s;
  put_u16(s, tag);
  put_u16(s, channels);
  put_u32(s, rate);
  const uint16_t block = align.value_or(static_cast<uint16_t>(channels * bits / 8));
  put_u32(s, rate * block);
  put_u16(s, block);
  put_u16(s, bits);
  return s;
}

// Extends the basic block to 40 bytes. The outer tag only says that the format is extensible, and
// the real one, 1 for PCM or 3 for float, sits in `sub_format`. The declared 22 bytes are 2 for
// valid bits, 4 for the mask, 2 for the sub-format and the 14 that follow it. Those need an
// explicit length, because the literal contains zero bytes and would otherwise end at the first.
std::string extensible_fmt_body(uint16_t sub_format, uint16_t channels, uint32_t rate,
                                uint16_t bits) {
  std::string s = fmt_body(0xFFFE, channels, rate, bits);
  put_u16(s, 22);                     // extension size
  put_u16(s, bits);                   // valid bits
  put_u32(s, channels == 2 ? 3 : 4);  // speaker mask
  put_u16(s, sub_format);
  s += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return s;
}

// The declared size covers "WAVE" and the chunks but not the 8 bytes before them, hence the 4.
std::string riff(const std::string& chunks) {
  std::string s = "RIFF";
  put_u32(s, static_cast<uint32_t>(4 + chunks.size()));
  return s + "WAVE" + chunks;
}

std::string pcm16(const std::vector<int16_t>& samples) {
  std::string s;
  // The cast keeps the two's complement bits, so -1 is written as ff ff.
  for (int16_t v : samples) put_u16(s, static_cast<uint16_t>(v));
  return s;
}

std::string float32(const std::vector<float>& samples) {
  std::string s;
  for (float v : samples) {
    uint32_t raw;
    // Copies the bit pattern, since a cast would convert the value and turn 0.5 into 0.
    std::memcpy(&raw, &v, sizeof raw);
    put_u32(s, raw);
  }
  return s;
}

using WavTest = TempDirTest;

TEST_F(WavTest, Pcm16StereoRoundTripsAroundOtherChunks) {
  const std::vector<int16_t> samples = {0, 16384, -32768, 32767, -1, 1, 1000, -1000};
  // A LIST chunk of odd length before fmt, and an unknown chunk between fmt
  // and data: both are skipped, the padding byte included.
  const std::string bytes =
      riff(chunk("LIST", std::string("INFOISFT\x05\x00\x00\x00tq01\x00", 17)) +
           chunk("fmt ", fmt_body(1, 2, 22050, 16)) + chunk("fact", "abcd") +
           chunk("data", pcm16(samples)));
  write_file(dir_ / "a.wav", bytes);
  LogRecorder log;
  const tq::AudioClipPtr clip = tq::load_wav((dir_ / "a.wav").string(), "disparo");
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(log.errors.empty());
  EXPECT_EQ(clip->name, "disparo");
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->sample_rate, 22050);
  ASSERT_EQ(clip->samples.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // Dividing by 32768 maps -32768 to exactly -1, 16384 to 0.5 and 32767 to just under 1.
    EXPECT_FLOAT_EQ(clip->samples[i], samples[i] / 32768.0f) << i;
  }
  // Length counts frames, not samples: 8 samples in 2 channels are 4 frames.
  EXPECT_FLOAT_EQ(clip->length_seconds(), 4.0f / 22050.0f);
}

// Out-of-range samples are clamped; infinities and NaN become silence.
TEST_F(WavTest, Float32MonoRoundTripsAndBadSamplesAreTamed) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples = {0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 3.0f, -inf, std::nanf("")};
  write_file(dir_ / "f.wav",
             riff(chunk("fmt ", fmt_body(3, 1, 48000, 32)) + chunk("data", float32(samples))));
  const tq::AudioClipPtr clip = tq::load_wav((dir_ / "f.wav").string(), "motor");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels, 1);
  EXPECT_EQ(clip->sample_rate, 48000);
  // Negative infinity becomes 0, not -1, so non-finite values have to be caught before clamping.
  // Exact comparison works because the values within range pass through unchanged.
  EXPECT_EQ(clip->samples, (std::vector<float>{0.0f, 0.5f, -0.25f, 1.0f, -1.0f, 1.0f, 0.0f, 0.0f}));
}

TEST_F(WavTest, ExtensibleFormatReadsItsSubFormat) {
  write_file(dir_ / "pcm.wav", riff(chunk("fmt ", extensible_fmt_body(1, 1, 8000, 16)) +
                                    chunk("data", pcm16({-16384, 8192}))));
  write_file(dir_ / "flt.wav", riff(chunk("fmt ", extensible_fmt_body(3, 2, 8000, 32)) +
                                    chunk("data", float32({0.75f, -0.5f}))));
  const auto pcm = tq::load_wav((dir_ / "pcm.wav").string(), "pcm");
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(pcm->samples, (std::vector<float>{-0.5f, 0.25f}));
  const auto flt = tq::load_wav((dir_ / "flt.wav").string(), "flt");
  ASSERT_NE(flt, nullptr);
  EXPECT_EQ(flt->channels, 2);
  EXPECT_EQ(flt->samples, (std::vector<float>{0.75f, -0.5f}));
}

TEST_F(WavTest, DataCutShortKeepsTheWholeFramesThatAreThere) {
  // Declares 100 bytes but holds 3 stereo frames and half of a fourth.
  std::string data = pcm16({100, 200, 300, 400, 500, 600, 700});
  // The data chunk is added after riff() has fixed its size at 28, so it lies beyond the end the
  // header declares. The loader is expected to go by the bytes in the file.
  write_file(
      dir_ / "cut.wav", riff(chunk("fmt ", fmt_body(1, 2, 44100, 16))) + "data" + [] {
        std::string s;
        put_u32(s, 100);
        return s;
      }() + data);
  const auto clip = tq::load_wav((dir_ / "cut.wav").string(), "cut");
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->samples.size(), 6u);
  EXPECT_FLOAT_EQ(clip->samples[5], 600 / 32768.0f);
}

// `label` becomes the test name unchanged, so it may use only letters, digits and underscores.
// `bytes` is a std::string because the files contain zero bytes.
struct BadWav {
  const char* label;
  std::string bytes;
};

class BadWavTest : public TempDirTest, public ::testing::WithParamInterface<BadWav> {};

TEST_P(BadWavTest, IsRefusedWithOneErrorNamingTheFile) {
  const fs::path path = dir_ / "bad.wav";
  write_file(path, GetParam().bytes);
  LogRecorder log;
  EXPECT_EQ(tq::load_wav(path.string(), "x"), nullptr);
  // Exactly one error is required, so a loader that reported the same failure at two levels would
  // fail here.
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find(path.string()), std::string::npos) << log.errors[0];
}

// A well-formed chunk shared by the cases whose fault lies in the format, so that missing sound
// data cannot be the reason for the refusal.
const std::string kData = chunk("data", pcm16({1, 2, 3, 4}));

// Each format case breaks one thing. zero_channels passes a frame size of 2, because the derived
// one would be 0 as well; block_align declares 2 where 16-bit stereo needs 4. fmt_past_end claims
// 4000 bytes but holds 16: a format chunk cut short is refused, though a data chunk cut short is
// accepted. short_extensible has the extensible tag without the extension. The "RIFF" literal is
// split before "AVI " because the A would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Files, BadWavTest,
    ::testing::Values(
        BadWav{"empty", ""}, BadWav{"text", "hello, this is not a sound"},
        BadWav{"riff_not_wave", std::string("RIFF\x10\x00\x00\x00"
                                            "AVI ",
                                            12) +
                                    kData},
        BadWav{"no_fmt", riff(kData)},
        BadWav{"no_data", riff(chunk("fmt ", fmt_body(1, 1, 44100, 16)))},
        BadWav{"pcm8", riff(chunk("fmt ", fmt_body(1, 1, 44100, 8)) + kData)},
        BadWav{"pcm24", riff(chunk("fmt ", fmt_body(1, 1, 44100, 24)) + kData)},
        BadWav{"float64", riff(chunk("fmt ", fmt_body(3, 1, 44100, 64)) + kData)},
        BadWav{"adpcm", riff(chunk("fmt ", fmt_body(2, 1, 44100, 16)) + kData)},
        BadWav{"zero_channels", riff(chunk("fmt ", fmt_body(1, 0, 44100, 16, 2)) + kData)},
        BadWav{"six_channels", riff(chunk("fmt ", fmt_body(1, 6, 44100, 16)) + kData)},
        BadWav{"zero_rate", riff(chunk("fmt ", fmt_body(1, 1, 0, 16)) + kData)},
        BadWav{"block_align", riff(chunk("fmt ", fmt_body(1, 2, 44100, 16, 2)) + kData)},
        BadWav{"short_fmt", riff(chunk("fmt ", fmt_body(1, 1, 44100, 16).substr(0, 12)) + kData)},
        BadWav{"fmt_past_end", riff(chunk("fmt ", fmt_body(1, 1, 44100, 16), 4000))},
        BadWav{"short_extensible", riff(chunk("fmt ", fmt_body(0xFFFE, 1, 44100, 16)) + kData)}),
    [](const auto& info) { return std::string(info.param.label); });

// Unlike the "empty" case above, nothing exists at this path, so it is the failure to open the
// file that has to be reported.
TEST_F(WavTest, MissingFileIsRefusedWithOneError) {
  LogRecorder log;
  EXPECT_EQ(tq::load_wav((dir_ / "nope.wav").string(), "x"), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find("nope.wav"), std::string::npos);
}

}  // namespace
