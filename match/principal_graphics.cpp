// The graphics level on the settings screen: one button goes round Auto, Low, Medium and
// High, and the choice is kept under "graficos" with the other settings (absent: Auto).
#include <array>

#include "engine/prefs.h"
#include "engine/render.h"
#include "match/principal.h"
#include "match/ui_util.h"

namespace tq {
namespace {

constexpr const char* kKey = "graficos";
constexpr int kClick = 12;  // the bank's click

// By level (graphics::Level), in English and in Spanish.
constexpr std::array<const char*, 4> kCaptions = {"Auto", "Low", "Medium", "High"};
constexpr std::array<const char*, 4> kCaptionsEs = {"Auto", "Baja", "Media", "Alta"};

GameObject* settings_child(const principal& p, const char* name) {
  GameObject* panel = p.UI_Setting.get();
  if (!panel) return nullptr;
  for (GameObject* c : panel->transform().children())
    if (c->name == name) return c;
  return nullptr;
}

void show_level(const principal& p, int level) {
  GameObject* button = settings_child(p, "graficos");
  if (!button) return;
  for (GameObject* c : button->transform().children())
    if (c->name == "texto")
      ui::set_text(*c, (p.lengua ? kCaptionsEs : kCaptions)[static_cast<size_t>(level)]);
}

}  // namespace

void principal::pon_graficos() {
  graphics::set_level(Prefs::get_int(kKey));
  show_level(*this, graphics::level());
  if (lengua)
    if (GameObject* title = settings_child(*this, "graficos_titulo")) ui::set_text(*title, "Graficos");
}

void principal::cambia_graficos() {
  const int next = graphics::level() == graphics::kHigh ? graphics::kAuto : graphics::level() + 1;
  graphics::set_level(next);
  Prefs::set_int(kKey, next);
  show_level(*this, next);
  if (ui::is_shown(UI_Setting)) sonido2d(kClick);
}

}  // namespace tq
