// Small helpers for driving the scene's UI objects from the controller:
// show and hide objects, slide panels, write labels and sliders, and the
// number formats of the display.
#pragma once

#include <string>

#include "engine/object.h"

namespace tq::ui {

void show(const Ref<GameObject>& obj);
void hide(const Ref<GameObject>& obj);
bool is_shown(const Ref<GameObject>& obj);  // its own active flag and its parents'
// Panel slides (a missing panel or an object without one is ignored).
void slide_in(const Ref<GameObject>& panel);
void slide_out(const Ref<GameObject>& panel);
// Shown and in (or sliding in): what a player sees as the screen.
bool on_screen(const Ref<GameObject>& panel);

void set_text(const Ref<GameObject>& label, const std::string& text);
std::string text(const Ref<GameObject>& label);
// Sets the Slider on the object (its change handler runs when the value changes).
void set_slider(const Ref<GameObject>& slider, float value);
float slider_value(const Ref<GameObject>& slider);
// Width and height of the object's rectangle.
void set_size(const Ref<GameObject>& obj, float w, float h);

// "n0": group separators, no decimals (1500 → "1,500"; "1.500" on Spanish
// devices).
std::string format_n0(long long value);
// "{0:00}:{1:00}": two digits or more each, a minus sign ahead (7, 0 → "07:00";
// −1, 59 → "-01:59").
std::string format_clock(int minutes, int seconds);

}  // namespace tq::ui
