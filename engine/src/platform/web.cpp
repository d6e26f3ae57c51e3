// The page's side of the platform layer: new tabs and the saved files' persistence. The
// page (web/index.html) mounts the data directory on IndexedDB before the game starts.
#ifdef __EMSCRIPTEN__
#include "platform/web.h"

#include <emscripten.h>

#include <cstdlib>

namespace tq::web {
namespace {

// clang-format off
EM_JS(int, tq_open_tab, (const char* url), {
  const w = window.open(UTF8ToString(url), "_blank", "noopener");
  // With noopener the browser returns null even when the tab opened.
  return w === undefined ? 0 : 1;
});

EM_JS(char*, tq_gl_renderer, (), {
  const info = GLctx ? GLctx.getExtension("WEBGL_debug_renderer_info") : null;
  const name = info ? String(GLctx.getParameter(info.UNMASKED_RENDERER_WEBGL) || "") : "";
  const size = lengthBytesUTF8(name) + 1;
  const out = _malloc(size);
  stringToUTF8(name, out, size);
  return out;
});

EM_JS(void, tq_persist, (), {
  const s = Module.tqPersist || (Module.tqPersist = {running: false, again: false});
  if (s.running) {
    s.again = true;
    return;
  }
  const run = () => {
    s.running = true;
    s.again = false;
    FS.syncfs(false, (error) => {
      s.running = false;
      if (error) console.warn("saving to the browser's storage failed: " + error);
      if (s.again) run();
      else if (Module.onPersisted) Module.onPersisted();
    });
  };
  run();
});
// clang-format on

}  // namespace

bool open_in_new_tab(const std::string& url) {
  return tq_open_tab(url.c_str()) != 0;
}

std::string gl_renderer() {
  char* name = tq_gl_renderer();
  std::string out = name ? name : "";
  std::free(name);
  return out;
}

void persist_files() {
  tq_persist();
}

}  // namespace tq::web
#endif
