// Fuzzes the data loader and the validator that judges what it read. The first byte picks
// which of the four data files the rest of the input replaces; the other three are the
// shipped ones. Loading either fails with one line naming the file, or gives data that the
// validator then checks, with every problem as one "FILE[:LINE]: ..." line.
#include <unistd.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/game_data.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiles[] = {"map.toml", "levels.toml", "tanks.toml", "game.toml"};

// A directory of this process holding a copy of the shipped files.
const fs::path& work_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tanqueta-fuzz-data-" + std::to_string(getpid()));
    fs::create_directories(d);
    for (const char* f : kFiles) {
      fs::copy_file(fs::path(TQ_SHIPPED_DATA_DIR) / f, d / f, fs::copy_options::overwrite_existing);
    }
    std::atexit([] { std::error_code ec; fs::remove_all(work_dir(), ec); });
    return d;
  }();
  return dir;
}

void write(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const fs::path& dir = work_dir();
  const size_t which = data[0] % 4;
  write(dir / kFiles[which], data + 1, size - 1);

  const tq::content::LoadResult loaded = tq::content::load_game_data(dir.string());
  if (!loaded.ok()) {
    assert(loaded.error.rfind(dir.string(), 0) == 0);  // names the file
  } else {
    for (const std::string& line : tq::content::validate_game_data(loaded.data)) {
      assert(line.rfind(dir.string(), 0) == 0);
    }
  }

  // Put the shipped file back for the next input.
  fs::copy_file(fs::path(TQ_SHIPPED_DATA_DIR) / kFiles[which], dir / kFiles[which],
                fs::copy_options::overwrite_existing);
  return 0;
}
