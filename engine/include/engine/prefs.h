// The device settings store: 32-bit ints and floats under text keys, kept in
// SQLite (prefs.sqlite in the data directory). An absent key reads 0.
//
// What a write promises. A write (or a whole transaction()) is committed to
// the settings file before the call returns, without waiting for the disk: a
// game that is killed or crashes right after the call still finds the value
// at its next start. It reaches the disk itself (survives a power cut) within
// about a quarter of a second, when a background thread syncs the file (and
// keeps SQLite's write-ahead log short: under half a megabyte once the writes
// pause, however many came before). Reads see every write at once. Two cases
// keep writes in memory instead: another program holding the file's write lock
// (the writes wait, in order, and land when the lock is free; they are lost if
// the game is killed before that), and a second copy of the game on the same
// data directory (it plays without saving). Each case is said in one log line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tq {

class Prefs {
 public:
  // Opens (or creates) DIR/prefs.sqlite. A file that is not a readable database
  // is moved aside as prefs.sqlite.bad-<time> with one error line, and an empty
  // store takes its place. A directory that cannot be written gives an error
  // line and an in-memory store. Returns false when it fell back to memory.
  // When another copy of the game has the store open, this one reads it but
  // writes nothing to it (one line says so).
  static bool open(const std::string& data_dir);
  static void open_in_memory();
  // Lands every waiting write first (giving up, with an error line, if another
  // program keeps the file locked for seconds).
  static void close();
  static bool is_open();

  // A stored value of the other type, or a number stored as text, reads as
  // that number when it converts without loss (1.0 as an int, '5000', 2 as a
  // float). Anything else (a text like 'loud', an int past 32 bits, 0.5 as an
  // int) reads 0, with one error line naming the key, and the settings file is
  // copied aside as prefs.sqlite.bad-<time> before anything is written over it.
  // A read that fails (a disk error, a lock another program keeps longer than
  // a read waits) logs an error line and reads 0, as an absent key does; a
  // caller to whom the two differ asks key_state.
  static int32_t get_int(std::string_view key);
  static float get_float(std::string_view key);

  // Whether the key was ever written. kUnreadable when the read failed: the
  // error line is in the log, and the key may well be there, so a caller must
  // not take it as absent (writing first-run values over the player's).
  enum class KeyState { kAbsent, kPresent, kUnreadable };
  static KeyState key_state(std::string_view key);

  static void set_int(std::string_view key, int32_t value);
  static void set_float(std::string_view key, float value);

  // Runs `writes`; every set_* inside lands in one SQLite transaction. Nested
  // calls join the outer one. If `writes` throws, nothing of it is stored.
  static void transaction(const std::function<void()>& writes);

  // Waits until every write so far is on the disk. Nothing in the game needs
  // it; tests and benchmarks do.
  static void flush();
};

}  // namespace tq
