// The device settings store: 32-bit ints and floats under text keys, kept in
// SQLite (prefs.sqlite in the data directory). An absent key reads 0. Every
// write is committed before the call returns; transaction() groups writes that
// must land together or not at all.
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
  static bool open(const std::string& data_dir);
  static void open_in_memory();
  static void close();
  static bool is_open();

  static int32_t get_int(std::string_view key);  // absent or not an int: 0
  static float get_float(std::string_view key);  // absent or not a float: 0
  static bool has_key(std::string_view key);
  static void set_int(std::string_view key, int32_t value);
  static void set_float(std::string_view key, float value);

  // Runs `writes`; every set_* inside lands in one SQLite transaction. Nested
  // calls join the outer one. If `writes` throws, nothing of it is stored.
  static void transaction(const std::function<void()>& writes);
};

}  // namespace tq
