// PNG files of frames (stb_image_write, compiled here once).
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "gl/gl_device.h"

namespace tq::gl {

// Takes four bytes per pixel, rows packed without padding, top row first; `error` is set only on
// failure.
bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba,
               std::string& error) {
  // Signs are tested before the casts, and the product is taken in size_t so that it cannot
  // overflow int. Surplus bytes are ignored.
  if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
    error = "empty image";
    return false;
  }
  if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace tq::gl
