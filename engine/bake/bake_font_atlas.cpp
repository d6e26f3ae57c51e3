// Build helper: bakes the labels' distance-field atlas once, so that a start reads it instead
// of baking it. The game checks the file's key against the fonts it finds, so an atlas from
// other fonts is never used.
// Usage: bake_font_atlas OUT REGULAR.ttf BOLD.ttf
#include <cstdio>
#include <string>

#include "gl/font.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT REGULAR.ttf BOLD.ttf\n", argv[0]);
    return 2;
  }
  tq::draw::Font font;
  std::string error;
  if (!font.load(argv[2], argv[3], error)) {
    std::fprintf(stderr, "bake_font_atlas: %s\n", error.c_str());
    return 1;
  }
  if (!font.save(argv[1], tq::draw::Font::bake_key(argv[2], argv[3]))) {
    std::fprintf(stderr, "bake_font_atlas: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
