// What the platform layer asks of the page when the game runs in a browser (web.cpp, built
// only there).
#pragma once

#include <string>

namespace tq::web {

// Opens `url` (already checked to be http or https) in a new tab; false when the browser
// refused (a blocked pop-up).
bool open_in_new_tab(const std::string& url);

// The graphics driver's own name behind WebGL's "WebKit WebGL" (WEBGL_debug_renderer_info),
// such as a software rasteriser's; empty where the browser does not tell.
std::string gl_renderer();

// Copies the page's file system to the browser's storage (IndexedDB) soon, without waiting:
// the settings store calls it after each commit. Requests made while a copy runs are
// gathered into one more copy after it.
void persist_files();

}  // namespace tq::web
