// Build helper: renders the sound bank's synthesised clips into OUT_DIR, one 32-bit float WAV
// each (named by synthesised_file_name), so that the game reads them back sample for sample
// instead of synthesising them at every start.
// Usage: render_sounds OUT_DIR
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "content/sound_bank.h"

namespace {

void put(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool write_float_wav(const std::filesystem::path& path, const tq::AudioClip& clip) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const uint32_t data_bytes = static_cast<uint32_t>(clip.samples.size() * 4);
  const uint32_t rate = static_cast<uint32_t>(clip.sample_rate);
  out.write("RIFF", 4);
  put(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 3, 2);  // IEEE float
  put(out, 1, 2);  // mono
  put(out, rate, 4);
  put(out, rate * 4, 4);
  put(out, 4, 2);
  put(out, 32, 2);
  out.write("data", 4);
  put(out, data_bytes, 4);
  for (float f : clip.samples) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put(out, bits, 4);
  }
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const auto bank = tq::synthesise_sound_bank();
  for (int slot = 0; slot < static_cast<int>(bank.size()); ++slot) {
    const std::string file = tq::synthesised_file_name(slot);
    if (file.empty() || !bank[static_cast<size_t>(slot)]) continue;
    if (!write_float_wav(dir / file, *bank[static_cast<size_t>(slot)])) {
      std::fprintf(stderr, "render_sounds: cannot write %s\n", (dir / file).c_str());
      return 1;
    }
  }
  return 0;
}
