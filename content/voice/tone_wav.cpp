// Build helper: writes the stand-in for a flag announcement that could not be spoken, a double
// beep whose pitch tells the slots apart (the game makes the same beep for a missing file).
// Usage: tone_wav OUT.wav SLOT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

void put(std::ofstream& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUT.wav SLOT\n", argv[0]);
    return 2;
  }
  const int slot = std::atoi(argv[2]);
  const double hz = 330.0 * std::exp2((slot - 14) / 12.0);
  std::vector<int16_t> samples(static_cast<size_t>(kRate / 2), 0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (!(t < 0.2 || (t >= 0.28 && t < 0.48))) continue;
    const double local = t < 0.2 ? t : t - 0.28;
    const double edge = std::fmin(1.0, std::fmin(local / 0.01, (0.2 - local) / 0.01));
    samples[i] = static_cast<int16_t>(
        std::lround(0.5 * edge * std::sin(2.0 * std::numbers::pi * hz * t) * 32767.0));
  }
  std::ofstream out(argv[1], std::ios::binary);
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  put(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  put(out, 16, 4);
  put(out, 1, 2);  // PCM
  put(out, 1, 2);  // mono
  put(out, kRate, 4);
  put(out, kRate * 2, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out.write("data", 4);
  put(out, data_bytes, 4);
  for (int16_t s : samples) put(out, static_cast<uint16_t>(s), 2);
  out.close();
  if (!out) {
    std::fprintf(stderr, "tone_wav: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
