// The game's sound bank: the clips of the match controller's `audio_fx`, by slot.
// Impacts, result jingles, click, music and the combat sounds are synthesised here; the
// build renders them once into WAV files that a start reads back. The flag announcements
// are WAV files spoken at build time (one per slot, en_14.wav .. es_29.wav).
#pragma once

#include <string>
#include <vector>

#include "engine/audio_clip.h"

namespace tq {

// Slot numbers of the bank.
namespace sound_slot {
constexpr int kImpactFirst = 0;  // three collision impacts, 0..2
constexpr int kImpactCount = 3;
constexpr int kWin1Star = 3;
constexpr int kWin2Stars = 4;
constexpr int kWin3Stars = 5;
constexpr int kLose = 6;
constexpr int kMusicMenu = 7;
constexpr int kMusicMatchFirst = 8;  // four match tunes, 8..11
constexpr int kMusicMatchCount = 4;
constexpr int kClick = 12;
constexpr int kSpare = 13;
constexpr int kVoiceEnglishFirst = 14;  // blue taken, dropped, returned, scores; then red
constexpr int kVoiceSpanishFirst = 22;  // the same eight in Spanish
constexpr int kVoiceCount = 8;
// Combat, after the thirty slots the controller's operations name.
constexpr int kShot = 30;       // a gun firing, at the muzzle
constexpr int kBurst = 31;      // a missile bursting, wherever it struck
constexpr int kArmourHit = 32;  // a missile striking a tank's armour
constexpr int kCount = 33;
}  // namespace sound_slot

// Sample rate of the synthesised clips (voice clips keep their file's rate).
constexpr int kSoundBankSampleRate = 22050;

// Where the spoken announcements are: voices/ of an installed game, else the build's folder.
std::string default_voice_dir();
// Where the rendered clips are: sounds/ of an installed game, else the build's folder ("" where
// it rendered none).
std::string default_sound_dir();

// File name of a voice slot inside the voice directory: "en_14.wav" .. "es_29.wav".
std::string voice_file_name(int slot);

// All kCount clips, named ("impact_0", "win_1star", "music_menu", "voice_en_blue_flag_taken",
// ..., "shot", "burst", "armour_hit").
// Every clip is mono, non-empty and within -1..1; music loops end where they begin. A voice
// file that is missing or unreadable becomes a short tone, with one error line naming it.
// Deterministic: two calls give the same samples.
// The synthesised clips come from `sound_dir` where the build rendered them, and are made
// afresh where a file is missing or unusable.
std::vector<AudioClipPtr> make_sound_bank(const std::string& voice_dir = default_voice_dir(),
                                          const std::string& sound_dir = default_sound_dir());

// File name of a synthesised slot's clip inside that directory ("music_menu.wav"); empty for
// the voice slots.
std::string synthesised_file_name(int slot);
// The synthesised clips made afresh, those of `wanted` only when it is not empty (a flag per
// slot); the voice slots and those not wanted stay null.
std::vector<AudioClipPtr> synthesise_sound_bank(const std::vector<bool>& wanted = {});

}  // namespace tq
