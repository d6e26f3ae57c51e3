// The window: an SDL2 window with an OpenGL 3.3 core context (OpenGL ES 3.0
// where that is what the platform has), vsync, F11 for full screen; device
// events turned into input; the frame drawn by the GL renderer; sound mixed
// on SDL's audio device. F3 outlines the colliders.
#include <SDL.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>

#include "core/backend.h"
#include "engine/ads_sdk.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/profile.h"
#include "engine/ui.h"
#include "gl/gl_device.h"
#include "gl/overlays.h"
#include "sdl/sdl_audio.h"
#include "sdl/sdl_event_merge.h"
#include "sdl/sdl_input_map.h"

namespace tq {

void engine_notify_focus_lost();  // the frame loop's focus hooks (core/engine.cpp)

namespace {

// The mouse is finger 1000 for touches and the UI pointer alike.
constexpr int kMousePointer = 1000;
// Finger slots run from 0 to 63, so a finger's pointer id can't collide with the mouse's 1000.
constexpr int kMaxFingers = 64;
// About half of the axis range, which ends at 32767; the pull must go past this value, not just
// reach it.
constexpr Sint16 kTriggerFires = 16384;

// Gives the GL device a plain function pointer through which it looks up GL entry points by name.
// The context has to be current first, since on some platforms the addresses belong to it.
void* gl_loader(const char* name) {
  return SDL_GL_GetProcAddress(name);
}

// Owns the window, the GL context, the open gamepads and the sound device. Input goes from
// poll_events() through handle(), where an overlay is asked first, then the UI focus for keys and
// pad buttons, and whatever neither takes goes to InputFeed. All positions passed on are in
// drawable pixels, which is also what screen_size() reports.
class SdlBackend : public Backend {
 public:
  ~SdlBackend() override { shutdown(); }

  // Builds in order: SDL, window, context, GL device, sound. A failure returns at once with the
  // reason in `error` and leaves what was already made in the members, where shutdown() finds it.
  bool init(const EngineOptions& opt, std::string& error) override {
    // Touches are touches and the mouse is the mouse: no synthesised copies.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      error = std::string("SDL video: ") + SDL_GetError();
      return false;
    }
    // Set only once SDL_Init has succeeded, so shutdown() doesn't quit subsystems that were never
    // started.
    sdl_up_ = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      log_info(std::string("no gamepads: ") + SDL_GetError());

    // With high DPI allowed the drawable may have more pixels than the window has points, which is
    // why update_size() measures both.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opt.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // TQ_GL_ES=1 asks for the phones' OpenGL ES 3.0 context first, so the
    // desktop can check that the renderer keeps to what ES has.
    const char* want_es = std::getenv("TQ_GL_ES");
#ifdef __EMSCRIPTEN__
    // A browser has WebGL 2, which is OpenGL ES 3.0, and nothing else.
    const bool es_first = true;
    const int attempts = 1;
    (void)want_es;
#else
    const bool es_first = want_es && std::string(want_es) == "1";
    const int attempts = 2;
#endif
    bool es = false;
    for (int attempt = 0; attempt < attempts && !context_; ++attempt) {
      // The first attempt uses the preferred kind and the second the other. With es_first false,
      // attempt 0 gives false != false, so core, and attempt 1 gives true != false, so ES; with
      // es_first true the two swap.
      es = (attempt == 1) != es_first;
      // Attributes persist between attempts, so they are reset before the next set is asked for.
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                          es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
      // The window outlives a failed context attempt and is used again by the next one; only the
      // context is retried.
      if (!window_)
        window_ = SDL_CreateWindow(opt.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, opt.width, opt.height, flags);
      if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
      }
      context_ = SDL_GL_CreateContext(window_);
    }
    if (!context_) {
      error = std::string("no OpenGL 3.3 or OpenGL ES 3.0 context: ") + SDL_GetError();
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
#ifndef __EMSCRIPTEN__
    // In a browser the page's animation frames pace the loop (Engine::run_window_loop).
    if (opt.vsync && SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
    if (!opt.vsync) SDL_GL_SetSwapInterval(0);
#endif
    // Needs the context made current above, and comes before the renderer's set-up so that the
    // window isn't left unpainted during it.
    show_black_frame();
    // `es` still holds the value of the attempt that succeeded, so the device learns which kind of
    // context it has.
    if (!device_.init(&gl_loader, es, error)) return false;
    log_info("window " + std::to_string(opt.width) + "x" + std::to_string(opt.height) + ", " +
             device_.description());
    // Until this call the size is 1x1 and the point scale is 1.
    update_size();
    // The result is ignored on purpose: without a sound device open() returns false and the game
    // carries on silent.
    audio_.open();
    return true;
  }

  // The window's first frame, black like the boot scene, shown as soon as the
  // context exists: the renderer's set-up and the boot scene's build come after.
  void show_black_frame() {
    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned int);
    // Looked up here because device_.init(), which receives the loader, has not run yet.
    auto clear_color = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    if (!clear_color || !clear) return;
    constexpr unsigned int kColorBufferBit = 0x00004000;  // GL_COLOR_BUFFER_BIT
    clear_color(0.0f, 0.0f, 0.0f, 1.0f);
    clear(kColorBufferBit);
    SDL_GL_SwapWindow(window_);
  }

  // The queue in batches, each with its pointers' moves merged (a drag is one
  // step a frame, not one for every report of the mouse), until it is empty;
  // events the handling itself puts in the queue are seen in the same frame.
  void poll_events() override {
    // With 150 events waiting and none added, the batches are 64, 64 and 22, and a fourth pass
    // finds nothing and ends the loop.
    for (;;) {
      int n = 0;
      while (n < kEventBatch && SDL_PollEvent(&batch_[n])) ++n;
      if (n == 0) break;
      // Merging packs the surviving events at the front of the batch in their order, so only the
      // first `kept` entries are handled; the rest are leftovers.
      const int kept = sdl::merge_pointer_motion(batch_.data(), n);
      for (int i = 0; i < kept; ++i) handle(batch_[i]);
    }
    // Measured every frame as well as on resize events, so present() draws at the drawable's
    // current size.
    update_size();
  }

  void present() override {
    if (!window_) return;
    device_.render(width_, height_);
    TQ_PROFILE_SCOPE("render.present");
    SDL_GL_SwapWindow(window_);
  }

  void mix_audio() override { audio_.update(); }

  bool screenshot(const std::string& path, std::string& error) override {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!device_.read_frame(w, h, px, error)) return false;
    return gl::write_png(path, w, h, px, error);
  }

  glm::vec2 screen_size() const override {
    return {static_cast<float>(width_), static_cast<float>(height_)};
  }
  bool is_headless() const override { return false; }

  // Undoes init() in reverse. The GL device goes before its context because freeing GL objects
  // needs one, the context goes before the window, and SDL itself goes last. Each step checks or
  // clears its own state, so the destructor may run this again after an explicit call, or after an
  // init() that stopped halfway.
  void shutdown() override {
    audio_.close();
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    if (context_) {
      device_.shutdown();
      SDL_GL_DeleteContext(context_);
      context_ = nullptr;
    }
    if (window_) SDL_DestroyWindow(window_), window_ = nullptr;
    if (sdl_up_) {
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      sdl_up_ = false;
    }
  }

 private:
  struct Pad {
    // Opened in open_pad(); closed in close_pad() or shutdown().
    SDL_GameController* controller = nullptr;
    int slot = 1;  // 1-based, as the game numbers pads
    // Whether the right trigger was past kTriggerFires at its last report, so that one pull taps
    // once.
    bool trigger = false;
  };

  // Reads the size in pixels and in window points and derives the scale between them. A window 800
  // points wide with a 1600 pixel drawable gives 2, so a click at x = 100 lands on pixel 200. The
  // pixel size is kept at 1 or more, so a window reporting zero can't put a zero into later size
  // arithmetic.
  void update_size() {
    if (!window_) return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    width_ = std::max(w, 1);
    height_ = std::max(h, 1);
    point_scale_ = ww > 0 ? static_cast<float>(width_) / static_cast<float>(ww) : 1.0f;
  }

  // SDL reports the mouse in window points. The scale taken from the widths serves both axes.
  glm::vec2 mouse_pixel(int x, int y) const {
    return {static_cast<float>(x) * point_scale_, static_cast<float>(y) * point_scale_};
  }
  glm::vec2 canvas_size() const { return Canvas::canvas_size_for(screen_size()); }
  glm::vec2 to_canvas(const glm::vec2& px) const {
    return Canvas::screen_to_canvas(px, screen_size());
  }

  // The overlay is asked first, in canvas units; if it takes the press, neither the game nor the
  // UI hears of it. For the mouse the position is fed before the button, so the press happens
  // where the pointer now is.
  void pointer_down(int id, const glm::vec2& px, bool mouse) {
    UiFocus::clear();  // a pointer player needs no ring
    if (overlay_.down(id, to_canvas(px), canvas_size())) return;
    if (mouse) {
      InputFeed::mouse_move(px);
      InputFeed::mouse_button(0, true);
    } else {
      InputFeed::touch(id, TouchPhase::kBegan, px);
    }
    UiSystem::pointer_down(id, px);
  }
  // Only a held pointer can belong to the overlay, so a mouse hovering with no button down still
  // moves for the game and the UI. Fingers always count as held.
  void pointer_move(int id, const glm::vec2& px, bool mouse, bool held) {
    if (held && overlay_.move(id)) return;
    if (mouse)
      InputFeed::mouse_move(px);
    else
      InputFeed::touch(id, TouchPhase::kMoved, px);
    UiSystem::pointer_move(id, px);
  }
  // Mirrors pointer_down(): the overlay has first claim on the release, and the position is again
  // fed ahead of the button.
  void pointer_up(int id, const glm::vec2& px, bool mouse) {
    if (overlay_.up(id, to_canvas(px), canvas_size())) return;
    if (mouse) {
      InputFeed::mouse_move(px);
      InputFeed::mouse_button(0, false);
    } else {
      InputFeed::touch(id, TouchPhase::kEnded, px);
    }
    UiSystem::pointer_up(id, px);
  }

  // Gives each SDL finger id, which can be any 64-bit number, a small slot that stays its own
  // until the finger lifts. The lowest free slot is taken: with fingers in 0 and 1, lifting the
  // first lets the next new finger have 0. Returns -1 for an unknown finger when `create` is
  // false, or when all slots are in use.
  int finger_slot(SDL_FingerID f, bool create) {
    for (auto& [slot, id] : fingers_)
      if (id == f) return slot;
    if (!create) return -1;
    for (int s = 0; s < kMaxFingers; ++s)
      if (!fingers_.count(s)) {
        fingers_[s] = f;
        return s;
      }
    return -1;
  }

  // Escape or Backspace closes, the arrows and Tab choose, Return or Space presses.
  static bool overlay_key(Key k) {
    if (!ads::current_overlay()) return false;
    switch (k) {
      case Key::kEscape:
      case Key::kBackspace:
        return draw::overlay_key(draw::OverlayKey::kBack);
      case Key::kRight:
      case Key::kDown:
      case Key::kTab:
        return draw::overlay_key(draw::OverlayKey::kNext);
      case Key::kLeft:
      case Key::kUp:
        return draw::overlay_key(draw::OverlayKey::kPrevious);
      case Key::kReturn:
      case Key::kSpace:
        return draw::overlay_key(draw::OverlayKey::kPress);
      default:
        return k != Key::kF11;  // the game sees no keys behind an overlay
    }
  }
  // B closes, the d-pad chooses, A presses.
  static bool overlay_pad(int sdl_button) {
    if (!ads::current_overlay()) return false;
    switch (sdl_button) {
      case SDL_CONTROLLER_BUTTON_B:
        return draw::overlay_key(draw::OverlayKey::kBack);
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return draw::overlay_key(draw::OverlayKey::kNext);
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return draw::overlay_key(draw::OverlayKey::kPrevious);
      case SDL_CONTROLLER_BUTTON_A:
        return draw::overlay_key(draw::OverlayKey::kPress);
      default:
        // Any other button is swallowed while an overlay is up, so the game doesn't react behind
        // it.
        return true;
    }
  }

  // The menus without a pointer: Tab and Shift+Tab choose, Return presses, the
  // arrows move a chosen slider. Other keys, and these when they do nothing
  // here, reach the game.
  static bool ui_key(Key k) {
    switch (k) {
      case Key::kTab:
        UiFocus::next((SDL_GetModState() & KMOD_SHIFT) != 0);
        // Tab is taken even when there is nothing to choose; the other keys here are taken only if
        // UiFocus reports that it used them.
        return true;
      case Key::kReturn:
        return UiFocus::press();
      case Key::kLeft:
        return UiFocus::adjust(-1);
      case Key::kRight:
        return UiFocus::adjust(1);
      default:
        return false;
    }
  }
  // The d-pad chooses (left and right move a chosen slider), A presses.
  static bool ui_pad(int sdl_button) {
    switch (sdl_button) {
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        // With nothing to choose, the d-pad is left to the game.
        if (UiFocus::focusable().empty()) return false;
        UiFocus::next(sdl_button == SDL_CONTROLLER_BUTTON_DPAD_UP);
        return true;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
        const bool left = sdl_button == SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        // A chosen slider gets left and right first; only when there is none to move do they step
        // through the choices, left going backwards.
        if (UiFocus::adjust(left ? -1 : 1)) return true;
        if (UiFocus::focusable().empty()) return false;
        UiFocus::next(left);
        return true;
      }
      case SDL_CONTROLLER_BUTTON_A:
        return UiFocus::press();
      default:
        return false;
    }
  }

  void toggle_fullscreen() {
    // SDL's desktop full-screen flag includes the plain full-screen bit, so this test is true for
    // either mode.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  // Takes a device index, which is only good for opening; from here on the pad is known by its
  // joystick instance id, the one later events carry.
  void open_pad(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    SDL_GameController* c = SDL_GameControllerOpen(device_index);
    if (!c) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    // Opening a controller that is already open adds a reference to it, so the extra one is given
    // back and the pad keeps its slot.
    if (pads_.count(id)) {
      SDL_GameControllerClose(c);
      return;
    }
    int slot = 1;
    // Finds the lowest number no pad uses: with pads 1 and 3 connected, a new one becomes 2. If
    // all are taken, slot ends at kMaxGamepads + 1 and the pad is closed again.
    for (; slot <= kMaxGamepads; ++slot) {
      bool used = false;
      for (auto& [k, p] : pads_) used |= p.slot == slot;
      if (!used) break;
    }
    if (slot > kMaxGamepads) {
      SDL_GameControllerClose(c);
      return;
    }
    pads_[id] = Pad{c, slot, false};
    log_info(std::string("gamepad ") + std::to_string(slot) + ": " + SDL_GameControllerName(c));
  }

  void close_pad(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    const int slot = it->second.slot;
    // An unplugged pad sends no more releases, so its buttons and stick are put to rest here;
    // otherwise the game would see them held for good. This needs the slot, so it comes before the
    // erase.
    for (int b = 0; b < kGamepadButtonCount; ++b) InputFeed::gamepad_button(slot, b, false);
    InputFeed::set_gamepad_axis(slot, 0, 0.0f);
    InputFeed::set_gamepad_axis(slot, 1, 0.0f);
    SDL_GameControllerClose(it->second.controller);
    pads_.erase(it);
  }

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        Engine::quit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // Keys let go while another window has the focus are not reported here, so everything
          // held is released now.
          InputFeed::release_all();
          engine_notify_focus_lost();
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // Applied at once so that later events of the same batch are converted with the new
          // size.
          update_size();
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Auto-repeat is dropped: holding a key is one press for the game, and holding Tab moves
        // the focus one step.
        if (e.key.repeat) break;
        const Key k = sdl::key_from_sdl(e.key.keysym.sym);
        // F11 and F3 act before the overlay is asked, so they work while one is up.
        if (e.type == SDL_KEYDOWN && k == Key::kF11) toggle_fullscreen();
        if (e.type == SDL_KEYDOWN && k == Key::kF3)
          device_.scene().set_show_colliders(!device_.scene().show_colliders());
        // A full-screen ad or the consent form takes the keys that go down
        // while it is up; keys coming up always reach the game.
        if (e.type == SDL_KEYDOWN && overlay_key(k)) break;
        if (e.type == SDL_KEYDOWN && ui_key(k)) break;
        if (k != Key::kUnknown) InputFeed::key(k, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_MOUSEMOTION:
        // Mouse events that SDL makes out of touches are skipped; the finger events already tell
        // of the same contact.
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer_move(kMousePointer, mouse_pixel(e.motion.x, e.motion.y), true,
                     (e.motion.state & SDL_BUTTON_LMASK) != 0);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        const glm::vec2 px = mouse_pixel(e.button.x, e.button.y);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
          if (down)
            pointer_down(kMousePointer, px, true);
          else
            pointer_up(kMousePointer, px, true);
        } else {
          // The game counts right as 1 and middle as 2; other buttons are dropped. These two go
          // straight to the game, past the overlay and the UI.
          const int b = e.button.button == SDL_BUTTON_RIGHT    ? 1
                        : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                               : -1;
          if (b > 0) InputFeed::mouse_button(b, down);
        }
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only a finger going down may claim a slot. Moves and lifts of a finger without one are
        // ignored.
        const int slot = finger_slot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (slot < 0) break;
        // SDL gives touch positions as fractions of the window, so they scale by the pixel size
        // directly: 0.5 across 1920 pixels is 960.
        const glm::vec2 px(e.tfinger.x * static_cast<float>(width_),
                           e.tfinger.y * static_cast<float>(height_));
        if (e.type == SDL_FINGERDOWN) {
          pointer_down(slot, px, false);
        } else if (e.type == SDL_FINGERMOTION) {
          pointer_move(slot, px, false, true);
        } else {
          pointer_up(slot, px, false);
          // Freed only after the release has gone out under this slot.
          fingers_.erase(slot);
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // `which` is a device index in this event but an instance id in the removal below.
        open_pad(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        close_pad(e.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        auto it = pads_.find(e.cbutton.which);
        if (it == pads_.end()) break;
        const int b = e.cbutton.button;
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        // Only presses can be taken; releases pass through, so a button held when an overlay opens
        // still comes up for the game.
        if (down && overlay_pad(b)) break;
        if (down && ui_pad(b)) break;
        // One SDL button may stand for several of the game's buttons, and each gets the same
        // state.
        for (int n : sdl::pad_buttons_from_sdl(b))
          InputFeed::gamepad_button(it->second.slot, n, down);
        if (down && sdl::pad_button_fires(b)) InputFeed::button_tap("Jump");
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        auto it = pads_.find(e.caxis.which);
        if (it == pads_.end()) break;
        const float v = static_cast<float>(e.caxis.value) / 32767.0f;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
          InputFeed::set_gamepad_axis(it->second.slot, 0, v);
        // SDL's vertical axis grows downwards; the sign is turned so that pushing the stick up is
        // positive.
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
          InputFeed::set_gamepad_axis(it->second.slot, 1, -v);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
          const bool pulled = e.caxis.value > kTriggerFires;
          // Taps only on crossing the threshold: reports of 10000, 17000, 20000 and 9000 make one
          // tap, at 17000, and the last one arms the trigger again.
          if (pulled && !it->second.trigger) InputFeed::button_tap("Jump");
          it->second.trigger = pulled;
        }
        break;
      }
      default:
        break;
    }
  }

  bool sdl_up_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  gl::Device device_;
  sdl::AudioDevice audio_;
  draw::OverlayPointer overlay_;
  // Keyed by joystick instance id.
  std::map<SDL_JoystickID, Pad> pads_;
  // From slot to SDL finger id; an entry lasts as long as the finger is down.
  std::map<int, SDL_FingerID> fingers_;
  static constexpr int kEventBatch = 64;
  std::array<SDL_Event, kEventBatch> batch_{};
  int width_ = 1, height_ = 1;
  float point_scale_ = 1.0f;
};

}  // namespace

// The backend comes back with nothing opened; init() has to succeed before frames are drawn.
std::unique_ptr<Backend> make_sdl_backend() {
  return std::make_unique<SdlBackend>();
}

}  // namespace tq
