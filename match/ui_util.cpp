/*
 * Resolves scene references to objects and components and reads or changes them, and builds the
 * number strings the display shows. The UI helpers hold no state: each looks up its object, and
 * where needed its component, again on every call. A setter that finds nothing does nothing, and a
 * getter returns false, an empty string or zero, so callers need no checks of their own.
 */
#include "match/ui_util.h"

#include <cstdio>
#include <cstdlib>

#include "engine/platform.h"
#include "engine/ui.h"

namespace tq::ui {

void show(const Ref<GameObject>& obj) {
  if (auto* o = obj.get()) o->set_active(true);
}
void hide(const Ref<GameObject>& obj) {
  if (auto* o = obj.get()) o->set_active(false);
}
bool is_shown(const Ref<GameObject>& obj) {
  auto* o = obj.get();
  return o && o->active_in_hierarchy();
}
void slide_in(const Ref<GameObject>& panel) {
  if (auto* o = panel.get())
    if (auto* p = o->get_component<Panel>()) p->slide_in();
}
void slide_out(const Ref<GameObject>& panel) {
  if (auto* o = panel.get())
    if (auto* p = o->get_component<Panel>()) p->slide_out();
}
bool on_screen(const Ref<GameObject>& panel) {
  auto* o = panel.get();
  if (!o || !o->active_in_hierarchy()) return false;
  auto* p = o->get_component<Panel>();
  // An object without a Panel cannot slide, so being active is enough.
  return !p || p->is_on_screen();
}

void set_text(const Ref<GameObject>& label, const std::string& t) {
  if (auto* o = label.get())
    if (auto* l = o->get_component<Label>()) l->set_text(t);
}
std::string text(const Ref<GameObject>& label) {
  if (auto* o = label.get())
    if (auto* l = o->get_component<Label>()) return l->text;
  // A missing label reads the same as an empty one.
  return {};
}
void set_slider(const Ref<GameObject>& slider, float value) {
  if (auto* o = slider.get())
    if (auto* s = o->get_component<Slider>()) s->set_value(value);
}
float slider_value(const Ref<GameObject>& slider) {
  if (auto* o = slider.get())
    if (auto* s = o->get_component<Slider>()) return s->value();
  return 0.0f;
}
void set_size(const Ref<GameObject>& obj, float w, float h) {
  if (auto* o = obj.get())
    if (auto* r = o->get_component<RectTransform>()) r->set_size(w, h);
}

std::string format_n0(long long value) {
  const char sep = device_language_is_spanish() ? '.' : ',';
  std::string digits = std::to_string(std::llabs(value));
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    int left = n - 1 - i;
    // Counts the digits still to come: 1234567 gets a separator after the 1 (six left) and the 4
    // (three left), none after the 7.
    if (left > 0 && left % 3 == 0) out += sep;
  }
  return value < 0 ? "-" + out : out;
}

namespace {

// At least two digits, the sign ahead of them: 7 → "07", −1 → "-01".
void two_digits(std::string& out, int v) {
  char buf[16];
  // The sign is written apart because %02d counts it in the width: -1 would give "-1".
  if (v < 0) {
    out += '-';
    // Widened before negating, since the lowest int has no positive int counterpart.
    std::snprintf(buf, sizeof buf, "%02lld", -static_cast<long long>(v));
  } else {
    std::snprintf(buf, sizeof buf, "%02d", v);
  }
  out += buf;
}

}  // namespace

std::string format_clock(int minutes, int seconds) {
  std::string out;
  two_digits(out, minutes);
  out += ':';
  two_digits(out, seconds);
  return out;
}

}  // namespace tq::ui
