#include "frontend/click.h"

#include <charconv>
#include <string>

#include "engine/log.h"
#include "engine/message.h"

namespace tq {

TQ_TYPE(click) {
  return TypeBuilder<click>("click").field("cam", &click::cam).message("peo", &click::peo);
}

void click::start() {
  cam = find("Camera");
}

void click::peo() {
  // A locked level starts nothing: its button may carry a name from the other page.
  if (GameObject* candado = game_object().transform().child(0); candado && candado->active_self())
    return;
  // The level select names each unlocked button with its level index.
  const std::string& nombre = game_object().name;
  int n = 0;
  const char* end = nombre.data() + nombre.size();
  auto [ptr, ec] = std::from_chars(nombre.data(), end, n);
  if (nombre.empty() || ec != std::errc() || ptr != end) {
    log_error("click: the level button's name \"" + nombre + "\" is not a level number");
    return;
  }
  GameObject* c = cam.get();
  if (!c) {
    log_error("click: no Camera to send jugar to");
    return;
  }
  send_message(*c, "jugar", n);
}

}  // namespace tq
