// The sound bank: the clips of the match controller (the thirty slots and the combat sounds), the
// build's voice files and the beeps that stand in for a voice file the game cannot read.
#include "content/sound_bank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "test_context.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

using ::tq::testing::LogRecorder;

// Gives the largest absolute sample of the whole clip, and 0 for a clip without samples.
float peak(const AudioClip& c) {
  float p = 0.0f;
  for (float v : c.samples) p = std::max(p, std::abs(v));
  return p;
}

// The range must lie inside s and count must be above 0: nothing checks either, and a count of 0
// gives NaN. The sum is kept in double so that long clips do not lose small squares.
float rms(const std::vector<float>& s, size_t from, size_t count) {
  double sum = 0.0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return static_cast<float>(std::sqrt(sum / static_cast<double>(count)));
}

// Energy-weighted mean frequency (Hz) of a stretch of a clip, from how fast it moves between
// samples: a higher or brighter sound moves faster.
float mean_frequency(const AudioClip& c, size_t from, size_t count) {
  double energy = 0.0;
  double motion = 0.0;
  // The loop stops one sample short because each pass also reads i + 1, so a stretch may run right
  // up to the clip's end.
  for (size_t i = from; i + 1 < from + count; ++i) {
    energy += static_cast<double>(c.samples[i]) * c.samples[i];
    const double d = c.samples[i + 1] - c.samples[i];
    motion += d * d;
  }
  // For a sine of f Hz the step between samples is about 2 pi f / rate times the sine itself, so
  // the root of motion over energy is turned back into Hz here. A ratio of 0.1 at 22050 Hz gives
  // about 351 Hz. A silent stretch divides 0 by 0, and the NaN fails whichever comparison it
  // enters.
  return static_cast<float>(std::sqrt(motion / energy) * c.sample_rate / (2.0 * std::numbers::pi));
}

// Builds the bank once for the whole suite, since making it anew for each test would repeat the
// same work. The tests share it, so they must only read it.
class SoundBankTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The recorder has to exist before the bank is made, or the lines logged while the voice files
    // are read would be missed.
    LogRecorder log;
    bank_ = new std::vector<AudioClipPtr>(make_sound_bank());
    // Copied because the recorder ends with this function, while the voice test needs the lines
    // later.
    default_dir_log_ = new std::vector<std::string>(log.lines);
  }
  static void TearDownTestSuite() {
    delete bank_;
    delete default_dir_log_;
  }
  // Neither the index nor the pointer is checked, so a slot must be in range and filled.
  static const AudioClip& clip(int slot) { return *(*bank_)[static_cast<size_t>(slot)]; }

  // Static because googletest makes a new fixture object for each test; an ordinary member would
  // not outlive one test.
  static std::vector<AudioClipPtr>* bank_;
  static std::vector<std::string>* default_dir_log_;
};

std::vector<AudioClipPtr>* SoundBankTest::bank_ = nullptr;
std::vector<std::string>* SoundBankTest::default_dir_log_ = nullptr;

TEST_F(SoundBankTest, HoldsEveryNamedAudibleClip) {
  // The position in this list is the slot number, so a clip added in the middle moves the later
  // ones, along with the bare slot numbers used in the tests below.
  const std::vector<std::string> names = {
      "impact_0",
      "impact_1",
      "impact_2",
      "win_1star",
      "win_2stars",
      "win_3stars",
      "lose",
      "music_menu",
      "music_match_0",
      "music_match_1",
      "music_match_2",
      "music_match_3",
      "ui_click",
      "blip",
      "voice_en_blue_flag_taken",
      "voice_en_blue_flag_dropped",
      "voice_en_blue_flag_returned",
      "voice_en_blue_team_scores",
      "voice_en_red_flag_taken",
      "voice_en_red_flag_dropped",
      "voice_en_red_flag_returned",
      "voice_en_red_team_scores",
      "voice_es_blue_flag_taken",
      "voice_es_blue_flag_dropped",
      "voice_es_blue_flag_returned",
      "voice_es_blue_team_scores",
      "voice_es_red_flag_taken",
      "voice_es_red_flag_dropped",
      "voice_es_red_flag_returned",
      "voice_es_red_team_scores",
      "shot",
      "burst",
      "armour_hit",
  };
  // Asserted before the loop, because a shorter bank or a larger kCount would make it index past
  // the end of the bank or of names.
  ASSERT_EQ(bank_->size(), 33u);
  ASSERT_EQ(sound_slot::kCount, 33);
  for (int slot = 0; slot < sound_slot::kCount; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    ASSERT_NE((*bank_)[static_cast<size_t>(slot)], nullptr);
    const AudioClip& c = clip(slot);
    EXPECT_EQ(c.name, names[static_cast<size_t>(slot)]);
    EXPECT_EQ(c.channels, 1);
    EXPECT_GE(c.sample_rate, 8000);
    // A fiftieth of a second at least, 441 samples at 22050 Hz. As an assertion it also keeps an
    // empty clip away from rms.
    ASSERT_GE(c.samples.size(), static_cast<size_t>(c.sample_rate / 50));
    EXPECT_LE(peak(c), 1.0f);
    EXPECT_GT(peak(c), 0.2f);
    // The peak alone would accept a clip that is silent but for one spike; the mean level does
    // not.
    EXPECT_GT(rms(c.samples, 0, c.samples.size()), 0.02f);
    // Checked separately because peak passes over a NaN: std::max keeps its first argument when
    // the comparison is false.
    EXPECT_TRUE(
        std::all_of(c.samples.begin(), c.samples.end(), [](float v) { return std::isfinite(v); }));
  }
}

TEST_F(SoundBankTest, BuildSpokeEveryAnnouncementReadably) {
  // Anything logged while the default bank was built counts as a failure, with the logged text as
  // its message.
  for (const std::string& line : *default_dir_log_) ADD_FAILURE() << line;
  for (int slot = 14; slot < 30; ++slot) {
    EXPECT_TRUE(fs::exists(fs::path(default_voice_dir()) / voice_file_name(slot))) << slot;
  }
}

// Flat effects are cut off 3 s after they start; the impacts are played often and stay short.
TEST_F(SoundBankTest, EffectsAreShortEnoughToPlayWhole) {
  for (int slot = 0; slot < sound_slot::kCount; ++slot) {
    // The menu tune and the four match tunes are left out; they loop and have their own length
    // limits below.
    if (slot >= sound_slot::kMusicMenu && slot <= sound_slot::kMusicMatchFirst + 3) continue;
    const bool combat = slot <= 2 || slot >= sound_slot::kShot;
    // 2.9 s leaves a tenth of a second before the cut-off.
    const float limit = combat ? 1.2f : 2.9f;
    EXPECT_LT(clip(slot).length_seconds(), limit) << clip(slot).name;
  }
}

TEST_F(SoundBankTest, MusicLoopsAreLongAndJoinWithoutAClick) {
  struct Case {
    int slot;
    float min_seconds;
    float max_seconds;
  };
  const std::vector<Case> cases = {{7, 16.0f, 30.0f},
                                   {8, 20.0f, 30.0f},
                                   {9, 20.0f, 30.0f},
                                   {10, 20.0f, 30.0f},
                                   {11, 20.0f, 30.0f}};
  for (const Case& k : cases) {
    const AudioClip& c = clip(k.slot);
    SCOPED_TRACE(c.name);
    EXPECT_GE(c.length_seconds(), k.min_seconds);
    EXPECT_LE(c.length_seconds(), k.max_seconds);
    const std::vector<float>& s = c.samples;
    // Going round, the last sample is followed by the first: that step must be no bigger than
    // the steps the music takes anyway.
    std::vector<float> steps;
    for (size_t i = 0; i + 1 < s.size(); ++i) steps.push_back(std::abs(s[i + 1] - s[i]));
    // Puts the step of rank 99 in 100 at its sorted place without sorting the rest, so it must run
    // before that element is read. With 440999 steps the index is 436589, leaving 4409 steps
    // ranked above it.
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    const float p99 = steps[steps.size() * 99 / 100];
    const float seam = std::abs(s.front() - s.back());
    // A fixed ceiling besides the relative one: a tune with large steps of its own would otherwise
    // allow an audible jump.
    EXPECT_LT(seam, 0.05f);
    EXPECT_LE(seam, p99);
    // Nor does the loop fade to silence at either end.
    const size_t tenth_second = static_cast<size_t>(c.sample_rate / 10);
    const float whole = rms(s, 0, s.size());
    // The first and last tenth of a second must each keep more than a tenth of the loop's overall
    // level.
    EXPECT_GT(rms(s, 0, tenth_second), 0.1f * whole);
    EXPECT_GT(rms(s, s.size() - tenth_second, tenth_second), 0.1f * whole);
  }
}

TEST_F(SoundBankTest, TunesDiffer) {
  // A set keeps equal sample vectors only once, so its size is the number of tunes that really
  // differ.
  std::set<std::vector<float>> tunes;
  for (int slot = 7; slot <= 11; ++slot) tunes.insert(clip(slot).samples);
  EXPECT_EQ(tunes.size(), 5u);
  std::set<std::vector<float>> impacts;
  for (int slot = 0; slot <= 2; ++slot) impacts.insert(clip(slot).samples);
  EXPECT_EQ(impacts.size(), 3u);
}

// A shot is a short crack; a burst rolls on longer and lower; a hit on armour rings on
// brighter than the burst. Each starts at its loudest, as a blow does.
TEST_F(SoundBankTest, CombatSoundsAreACrackABoomAndARing) {
  const AudioClip& shot = clip(sound_slot::kShot);
  const AudioClip& burst = clip(sound_slot::kBurst);
  const AudioClip& ring = clip(sound_slot::kArmourHit);
  EXPECT_LT(shot.length_seconds(), 0.7f);
  EXPECT_GT(burst.length_seconds(), 1.5f * shot.length_seconds());
  // k runs from 0 to 9. The division drops up to nine samples at the clip's end, which keeps the
  // last tenth inside the clip.
  const auto tenth = [](const AudioClip& c, int k) {
    const size_t n = c.samples.size() / 10;
    return rms(c.samples, n * static_cast<size_t>(k), n);
  };
  for (const AudioClip* c : {&shot, &burst, &ring}) {
    SCOPED_TRACE(c->name);
    EXPECT_GT(tenth(*c, 0), 3.0f * tenth(*c, 9));
  }
  // The crack of the shot is brighter at its start than the burst's.
  const size_t start = static_cast<size_t>(shot.sample_rate / 40);
  // The window is 25 ms at the shot's rate, 551 samples at 22050 Hz, and the burst is measured
  // over the same number of samples.
  EXPECT_GT(mean_frequency(shot, 0, start), 1.3f * mean_frequency(burst, 0, start));
  // After the blow itself, the armour's ring is far brighter than the burst's rumble.
  const size_t from = static_cast<size_t>(ring.sample_rate / 10);
  // Together with the offset this reads from 0.1 s to 0.3 s, so both clips must last at least 0.3
  // s.
  const size_t span = static_cast<size_t>(ring.sample_rate / 5);
  EXPECT_GT(mean_frequency(ring, from, span), 2.0f * mean_frequency(burst, from, span));
}

TEST_F(SoundBankTest, WinJinglesRiseAndBrightenWithStarsAndTheLoseJingleFalls) {
  // Compares the mean frequency of the first and last quarter, which tells a rising tune from a
  // falling one without looking for single notes.
  auto quarter = [](const AudioClip& c, bool last) {
    const size_t q = c.samples.size() / 4;
    return mean_frequency(c, last ? c.samples.size() - q : 0, q);
  };
  auto whole = [](const AudioClip& c) { return mean_frequency(c, 0, c.samples.size()); };
  for (int slot = 3; slot <= 5; ++slot) {
    EXPECT_GT(quarter(clip(slot), true), 1.05f * quarter(clip(slot), false)) << clip(slot).name;
  }
  EXPECT_GT(whole(clip(4)), 1.2f * whole(clip(3)));
  EXPECT_GT(whole(clip(5)), 1.2f * whole(clip(4)));
  EXPECT_LT(quarter(clip(6), true), 0.9f * quarter(clip(6), false));
}

TEST_F(SoundBankTest, IsTheSameEveryTime) {
  const auto again = make_sound_bank();
  ASSERT_EQ(again.size(), bank_->size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i]->name, (*bank_)[i]->name);
    EXPECT_EQ(again[i]->sample_rate, (*bank_)[i]->sample_rate);
    // Compared inside EXPECT_TRUE so that a failure prints the clip's name and not its sample
    // values.
    EXPECT_TRUE(again[i]->samples == (*bank_)[i]->samples) << again[i]->name;
  }
}

TEST_F(SoundBankTest, ClipsTheBuildRenderedAreTheOnesItWouldSynthesise) {
  ASSERT_FALSE(default_sound_dir().empty());
  const auto made = synthesise_sound_bank();
  int rendered = 0;
  for (int slot = 0; slot < sound_slot::kCount; ++slot) {
    const std::string file = synthesised_file_name(slot);
    // An empty file name marks a slot the synthesiser does not make; its entry must then be null,
    // and the slot is not counted as rendered.
    if (file.empty()) {
      EXPECT_EQ(made[static_cast<size_t>(slot)], nullptr) << slot;
      continue;
    }
    SCOPED_TRACE(file);
    ASSERT_NE(made[static_cast<size_t>(slot)], nullptr);
    EXPECT_EQ(file, made[static_cast<size_t>(slot)]->name + ".wav");
    EXPECT_TRUE(fs::is_regular_file(fs::path(default_sound_dir()) / file));
    EXPECT_EQ(clip(slot).name, made[static_cast<size_t>(slot)]->name);
    // Exact equality, so writing a clip to its file and reading it back must not change a single
    // sample.
    EXPECT_TRUE(clip(slot).samples == made[static_cast<size_t>(slot)]->samples);
    ++rendered;
  }
  // The announcements in two languages are the slots left out: with eight in each, 33 - 16 leaves
  // 17 rendered clips. The count also catches file names that come back empty for other slots.
  EXPECT_EQ(rendered, sound_slot::kCount - 2 * sound_slot::kVoiceCount);
}

// --- Voice files ----------------------------------------------------------------------------

void put(std::string& out, uint32_t value, int bytes) {
  // Writes the lowest byte first, as WAV files need: 0x1234 in two bytes becomes 34 12. Higher
  // bytes that do not fit are dropped, and bytes must not exceed 4.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The size field counts the body without its padding. A body of "x" is stored with size 1 and
// followed by a zero byte, because chunks start at even offsets.
std::string chunk(const std::string& id, const std::string& body) {
  std::string out = id;
  put(out, static_cast<uint32_t>(body.size()), 4);
  out += body;
  if (body.size() % 2 == 1) out.push_back('\0');
  return out;
}

std::string fmt_body(int format, int channels, int rate, int bits, bool extensible = false) {
  std::string b;
  put(b, extensible ? 0xFFFEu : static_cast<uint32_t>(format), 2);
  put(b, static_cast<uint32_t>(channels), 2);
  put(b, static_cast<uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame: 16-bit mono at 22050 Hz gives 44100 and 2.
  put(b, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  put(b, static_cast<uint32_t>(channels * bits / 8), 2);
  put(b, static_cast<uint32_t>(bits), 2);
  if (extensible) {
    // The length of the extension that follows: 2 + 4 + 2 + 14 bytes.
    put(b, 22, 2);
    put(b, static_cast<uint32_t>(bits), 2);
    put(b, 0, 4);
    put(b, static_cast<uint32_t>(format), 2);
    // The length is passed because the literal contains zero bytes, at the first of which a plain
    // C string would end.
    b += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  return b;
}

std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  // The size covers "WAVE" and the chunks but not the first eight bytes. A 24-byte fmt chunk and a
  // 16-byte data chunk give 44, in a file of 52 bytes.
  put(out, static_cast<uint32_t>(4 + chunks.size()), 4);
  return out + "WAVE" + chunks;
}

std::string pcm16(const std::vector<int16_t>& samples) {
  std::string b;
  for (int16_t s : samples) put(b, static_cast<uint16_t>(s), 2);
  return b;
}

// A voice directory with a short valid file for every slot, so a test can spoil one of them.
class VoiceDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test runs that go on side by side out of each other's
    // directories.
    dir_ = fs::path(::testing::TempDir()) /
           ("voices_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int slot = 14; slot < 30; ++slot) {
      std::vector<int16_t> samples(2000);
      for (size_t i = 0; i < samples.size(); ++i) {
        // The slot sets the pitch, so each file has different samples; slot 14 moves 0.15 radians
        // a sample, about 526 Hz.
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(0.01 * (slot + 1) * i));
      }
      write(slot, riff(chunk("fmt ", fmt_body(1, 1, 22050, 16)) + chunk("data", pcm16(samples))));
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(int slot, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a bank is made from it.
    std::ofstream(dir_ / voice_file_name(slot), std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(VoiceDirTest, UsesTheFilesSamplesAndRateAndFoldsStereoToMono) {
  struct Case {
    const char* what;
    std::string bytes;
    int rate;
    std::vector<float> expected;
  };
  // Samples are divided by 32768, and a stereo pair is averaged: 16384 and 0 give 8192, which is
  // 0.25. The pair of 32767s adds up to 65534, so the sum must not be held in 16 bits.
  const std::vector<Case> cases = {
      {"mono",
       riff(chunk("fmt ", fmt_body(1, 1, 22050, 16)) +
            chunk("data", pcm16({0, 16384, -16384, 32767}))),
       22050,
       {0.0f, 0.5f, -0.5f, 32767.0f / 32768.0f}},
      {"stereo",
       riff(chunk("fmt ", fmt_body(1, 2, 44100, 16)) +
            chunk("data", pcm16({16384, 0, -8192, -8192, 32767, 32767}))),
       44100,
       {0.25f, -0.25f, 32767.0f / 32768.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    write(23, k.bytes);
    LogRecorder log;
    const auto bank = make_sound_bank(dir_.string());
    // The message is evaluated only when the check fails, and then there is a first line to show.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    const AudioClip& c = *bank[23];
    EXPECT_EQ(c.name, "voice_es_blue_flag_dropped");
    EXPECT_EQ(c.sample_rate, k.rate);
    EXPECT_EQ(c.channels, 1);
    ASSERT_EQ(c.samples.size(), k.expected.size());
    for (size_t i = 0; i < k.expected.size(); ++i) EXPECT_NEAR(c.samples[i], k.expected[i], 1e-4);
  }
}

TEST_F(VoiceDirTest, AnUnreadableFileBecomesABeepWithOneErrorNamingIt) {
  struct Case {
    const char* what;
    std::string bytes;
    bool missing;  // no file at all
  };
  const std::string fmt16 = chunk("fmt ", fmt_body(1, 1, 22050, 16));
  const std::vector<Case> cases = {
      {"missing", "", true},
      {"empty", "", false},
      {"not a WAV", "ID3\x03 some mp3 bytes here", false},
      {"compressed samples", riff(chunk("fmt ", fmt_body(2, 1, 22050, 4)) + chunk("data", "abcd")),
       false},
      {"no samples", riff(fmt16 + chunk("data", "")), false},
      {"half a sample", riff(fmt16 + chunk("data", "x")), false},
  };
  const std::string path = (dir_ / voice_file_name(17)).string();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears away what the case before wrote, so that the missing case really finds no file.
    fs::remove(path);
    if (!k.missing) write(17, k.bytes);
    LogRecorder log;
    const auto bank = make_sound_bank(dir_.string());
    // Exactly one line, because the other fifteen voice files are valid. It is asserted since the
    // message below reads the first line.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.count("[error]"), 1);
    EXPECT_TRUE(log.contains(path)) << log.lines[0];
    const AudioClip& c = *bank[17];
    EXPECT_EQ(c.name, "voice_en_blue_team_scores");
    EXPECT_GT(c.samples.size(), 1000u);
    EXPECT_GT(peak(c), 0.2f);
    EXPECT_LE(peak(c), 1.0f);
    // The other slots still read their files.
    EXPECT_EQ(bank[16]->samples.size(), 2000u);
  }
}

TEST(SoundBankVoices, LanguagesAndAnnouncementsSoundDifferentEvenAsBeeps) {
  // The build's spoken files, and the beeps used when there are no files at all.
  for (const std::string& dir : {default_voice_dir(), std::string("/nonexistent/voices")}) {
    SCOPED_TRACE(dir);
    const auto bank = make_sound_bank(dir);
    std::set<std::vector<float>> distinct;
    for (int k = 0; k < 8; ++k) {
      // Slots 14 + k and 22 + k hold the same announcement in English and in Spanish.
      EXPECT_TRUE(bank[static_cast<size_t>(14 + k)]->samples !=
                  bank[static_cast<size_t>(22 + k)]->samples)
          << bank[static_cast<size_t>(14 + k)]->name;
    }
    for (int slot = 14; slot < 30; ++slot)
      distinct.insert(bank[static_cast<size_t>(slot)]->samples);
    EXPECT_EQ(distinct.size(), 16u);
  }
}

TEST(SoundBankVoices, FilesAreNamedBySlotAndLanguage) {
  EXPECT_EQ(voice_file_name(14), "en_14.wav");
  EXPECT_EQ(voice_file_name(21), "en_21.wav");
  EXPECT_EQ(voice_file_name(22), "es_22.wav");
  EXPECT_EQ(voice_file_name(29), "es_29.wav");
}

}  // namespace
}  // namespace tq

namespace tq {
namespace {

// A copy of the build's rendered clips in which one file is damaged or gone.
class SoundDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("sounds_" + std::to_string(getpid()));
    // A directory left over from an earlier run must go first: fs::copy without options reports an
    // error for a file that already exists.
    fs::remove_all(dir_);
    fs::copy(default_sound_dir(), dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SoundDirTest, AMissingOrUnusableClipIsSynthesisedAndTheRestAreRead) {
  struct Case {
    const char* what;
    std::string bytes;
    bool missing;
    int errors;
  };
  // A missing file is replaced without an error, while one that is there but unusable logs one.
  // The last two hold whole samples, eight bytes being two mono floats or one stereo pair, so only
  // the rate or the channel count is wrong.
  const std::vector<Case> cases = {
      {"missing", "", true, 0},
      {"not a WAV", "not a sound", false, 1},
      {"at another rate", riff(chunk("fmt ", fmt_body(3, 1, 44100, 32)) + chunk("data", "abcdefgh")),
       false, 1},
      {"stereo", riff(chunk("fmt ", fmt_body(3, 2, 22050, 32)) + chunk("data", "abcdefgh")), false, 1},
  };
  const auto made = synthesise_sound_bank();
  const int slot = sound_slot::kClick;
  const fs::path path = dir_ / synthesised_file_name(slot);
  // A whole file is read, not made again: the copy's shot is four samples of a quarter.
  std::string quarter;
  // These are the bits of the float 0.25, a value the synthesised shot would not hold four times
  // over, so finding it shows the file was read.
  for (int i = 0; i < 4; ++i) put(quarter, 0x3e800000u, 4);
  std::ofstream(dir_ / synthesised_file_name(sound_slot::kShot), std::ios::binary)
      << riff(chunk("fmt ", fmt_body(3, 1, 22050, 32)) + chunk("data", quarter));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove(path);
    if (!k.missing) std::ofstream(path, std::ios::binary) << k.bytes;
    LogRecorder log;
    // The build's own voice files are used, so that the errors counted come from the damaged clip
    // alone.
    const auto bank = make_sound_bank(default_voice_dir(), dir_.string());
    EXPECT_EQ(log.count("[error]"), k.errors);
    if (k.errors > 0) {
      EXPECT_TRUE(log.contains(path.string()));
    }
    EXPECT_EQ(bank[slot]->name, "ui_click");
    EXPECT_TRUE(bank[slot]->samples == made[slot]->samples);
    // The shot's file was written once before the loop, so this also shows that one bad clip does
    // not stop its neighbours from being read.
    EXPECT_EQ(bank[sound_slot::kShot]->samples, std::vector<float>(4, 0.25f));
  }
}

}  // namespace
}  // namespace tq
