// Controls without a pointer: which controls Tab walks, in what order, and
// what Return and the arrows do to the chosen one.
#include <algorithm>
#include <cmath>

#include "engine/ui.h"
#include "ui/ui_internal.h"

namespace tq {

namespace {

// Rows of a panel: centres closer than this in height read as one row.
constexpr float kRowTolerance = 40.0f;

Ref<GameObject> g_focus;

bool usable(const GameObject& o) {
  if (const Button* b = o.get_component<Button>(); b && b->enabled() && b->interactable)
    return true;
  const Slider* s = o.get_component<Slider>();
  return s && s->enabled() && s->interactable;
}

// The nearest panel the object sits on (itself included), or null.
const Panel* panel_of(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->transform().parent())
    if (const Panel* panel = p->get_component<Panel>(); panel && panel->enabled()) return panel;
  return nullptr;
}

int canvas_order(const GameObject& o) {
  const Canvas* c = o.get_component_in_parent<Canvas>();
  return c ? c->sort_order : 0;
}

struct Candidate {
  GameObject* obj;
  int layer;
  const Panel* panel;
  int panel_rank;  // scene order of the panel: later is drawn on top
  glm::vec2 centre;
  int scene_index;
};

}  // namespace

std::vector<GameObject*> UiFocus::focusable() {
  const glm::vec2 half = Canvas::canvas_size_for(UiSystem::screen_size()) * 0.5f;
  std::vector<Candidate> all;
  std::vector<const GameObject*> panels;
  const std::vector<GameObject*> objects = scene_objects();
  for (size_t i = 0; i < objects.size(); ++i) {
    GameObject* o = objects[i];
    if (o->get_component<Panel>()) panels.push_back(o);
    if (!o->active_in_hierarchy() || !usable(*o)) continue;
    const RectTransform* rt = o->get_component<RectTransform>();
    if (!rt) continue;
    const glm::vec2 c = rt->canvas_center();
    if (std::abs(c.x) > half.x || std::abs(c.y) > half.y) continue;
    // Covered by something on top (a pop-up, the fade), or a face that hands
    // its taps to another control: not a stop of its own.
    if (ui_internal::receiver_for(UiSystem::hit_test(c)) != o) continue;
    const Panel* panel = panel_of(*o);
    if (panel && !panel->is_on_screen()) continue;
    all.push_back({o, canvas_order(*o), panel, 0, c, static_cast<int>(i)});
  }
  if (all.empty()) return {};
  for (Candidate& c : all)
    if (c.panel) {
      const auto it = std::find(panels.begin(), panels.end(), &c.panel->game_object());
      c.panel_rank = static_cast<int>(it - panels.begin());
    }

  // The topmost layer only; on it, the panels' controls when a panel shows any.
  int top = all.front().layer;
  for (const Candidate& c : all) top = std::max(top, c.layer);
  const bool any_panel = std::any_of(all.begin(), all.end(), [&](const Candidate& c) {
    return c.layer == top && c.panel;
  });
  std::erase_if(all, [&](const Candidate& c) {
    return c.layer != top || (any_panel && !c.panel);
  });

  auto is_main = [](const Candidate& c) {
    return c.panel && c.panel->main_button.get() == c.obj;
  };
  std::stable_sort(all.begin(), all.end(), [&](const Candidate& a, const Candidate& b) {
    if (a.panel_rank != b.panel_rank) return a.panel_rank > b.panel_rank;
    if (is_main(a) != is_main(b)) return is_main(a);
    if (std::abs(a.centre.y - b.centre.y) > kRowTolerance) return a.centre.y > b.centre.y;
    if (a.centre.x != b.centre.x) return a.centre.x < b.centre.x;
    return a.scene_index < b.scene_index;
  });
  std::vector<GameObject*> out;
  out.reserve(all.size());
  for (const Candidate& c : all) out.push_back(c.obj);
  return out;
}

GameObject* UiFocus::focused() {
  GameObject* o = g_focus.get();
  if (!o) return nullptr;
  const std::vector<GameObject*> all = focusable();
  return std::find(all.begin(), all.end(), o) != all.end() ? o : nullptr;
}

void UiFocus::next(bool backwards) {
  const std::vector<GameObject*> all = focusable();
  if (all.empty()) {
    clear();
    return;
  }
  const auto it = std::find(all.begin(), all.end(), g_focus.get());
  const int n = static_cast<int>(all.size());
  const int i = it == all.end()
                    ? (backwards ? n - 1 : 0)
                    : (static_cast<int>(it - all.begin()) + (backwards ? n - 1 : 1)) % n;
  g_focus = Ref<GameObject>(all[static_cast<size_t>(i)]);
}

bool UiFocus::press() {
  GameObject* o = focused();
  if (!o) {
    // Nothing chosen: the screen's main button, when it is the first stop.
    const std::vector<GameObject*> all = focusable();
    if (all.empty()) return false;
    const Panel* panel = panel_of(*all.front());
    if (!panel || panel->main_button.get() != all.front()) return false;
    o = all.front();
  }
  Button* b = o->get_component<Button>();
  return b && b->enabled() && b->click();
}

bool UiFocus::adjust(int steps) {
  GameObject* o = focused();
  Slider* s = o ? o->get_component<Slider>() : nullptr;
  if (!s || !s->enabled() || !s->interactable) return false;
  const float step = s->whole_numbers ? 1.0f : (s->max_value - s->min_value) / 10.0f;
  s->set_value(s->value() + step * static_cast<float>(steps));
  return true;
}

void UiFocus::clear() { g_focus = Ref<GameObject>(); }

}  // namespace tq
