/*
 * Finds the buttons that can be pressed now and keeps one of them as the keyboard's choice. The
 * list is rebuilt from the scene on each call and never stored, so stepping, pressing and asking
 * for the choice all judge it against the present scene.
 */
#include "gl/button_focus.h"

#include <algorithm>
#include <cmath>

namespace tq::draw {

std::vector<Button*> pressable_buttons() {
  struct Entry {
    int order;
    Button* button;
  };
  std::vector<Entry> entries;
  const glm::vec2 half = Canvas::canvas_size_for(UiSystem::screen_size()) * 0.5f;
  for (GameObject* o : scene_objects()) {
    if (!o->active_in_hierarchy()) continue;
    Button* b = o->get_component<Button>();
    const RectTransform* rt = o->get_component<RectTransform>();
    if (!b || !rt || !b->enabled() || !b->interactable) continue;
    const glm::vec2 c = rt->canvas_center();
    // Centres are measured from the middle of the canvas, hence the half size.
    if (std::abs(c.x) > half.x || std::abs(c.y) > half.y) continue;
    const Canvas* canvas = o->get_component_in_parent<Canvas>();
    entries.push_back({canvas ? canvas->sort_order : 0, b});
  }
  // Stable, so buttons whose canvases share a sort order stay in scene order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  std::vector<Button*> out;
  for (const Entry& e : entries) out.push_back(e.button);
  return out;
}

Button* ButtonFocus::focused() const {
  Button* b = focus_.get();
  if (!b) return nullptr;
  const std::vector<Button*> all = pressable_buttons();
  return std::find(all.begin(), all.end(), b) != all.end() ? b : nullptr;
}

void ButtonFocus::next(bool backwards) {
  const std::vector<Button*> all = pressable_buttons();
  if (all.empty()) {
    clear();
    return;
  }
  const auto it = std::find(all.begin(), all.end(), focus_.get());
  const int n = static_cast<int>(all.size());
  // With three buttons, going back from index 0 gives (0 + 2) % 3 = 2; adding n - 1 avoids a
  // negative remainder. If the old choice left the list, the walk starts at one end.
  int i = it == all.end() ? (backwards ? n - 1 : 0)
                          : (static_cast<int>(it - all.begin()) + (backwards ? n - 1 : 1)) % n;
  focus_ = Ref<Button>(all[static_cast<size_t>(i)]);
}

bool ButtonFocus::press() {
  Button* b = focused();
  if (!b) return false;
  return b->click();
}

ButtonFocus& button_focus() {
  static ButtonFocus focus;
  return focus;
}

}  // namespace tq::draw
