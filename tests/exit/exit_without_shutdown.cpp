// A program that links the engine and the game, plays the game scene for a few
// seconds on a settings file in DIR (its one argument; memory without it) and
// returns from main without Engine::shutdown() or Prefs::close(): what is still alive
// is destroyed as the program exits, and must touch nothing that has gone
// before it. The sanitizer build (tests/soak/README.md) reports any read of
// freed memory here; every build checks that the exit itself is clean.
#include <string>

#include "content/content.h"
#include "engine/app.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/scene.h"

int main(int argc, char** argv) {
  std::string error;
  if (!tq::content::load(tq::content::default_data_dir(), error)) return 2;
  tq::EngineOptions options;
  options.headless = true;
  if (!tq::Engine::init(options, error)) return 1;
  if (argc > 1) {
    tq::Prefs::open(argv[1]);
  } else {
    tq::Prefs::open_in_memory();
  }
  tq::content::register_scenes();
  tq::Scenes::load_now(1);  // the game scene: tanks, bodies, sounds, routines
  for (int i = 0; i < 300; ++i) tq::Engine::frame(1.0 / 60.0);
  return 0;
}
