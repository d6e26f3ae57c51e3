// The tanqueta program: reads the command line, starts the engine (a window, or headless with
// null backends), the game's content and its first scene, then runs frames: the window's own
// loop, a fixed number of headless frames, or a scenario script. Exit statuses are in
// app/options.h.
#pragma once

namespace tq::app {

int run(int argc, char** argv);

}  // namespace tq::app
