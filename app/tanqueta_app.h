// The tanqueta program: command line, headless runs, scripts, the window.
#pragma once

namespace tq::app {
int run(int argc, char** argv);
}
