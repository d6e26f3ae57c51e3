#include "gl/gl_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/profile.h"
#include "gl/program.h"
#include "platform/web.h"
#include "render/graphics_internal.h"

namespace tq::gl {

bool Device::init(ProcLoader loader, bool es, std::string& error) {
  const char* missing = nullptr;
  if (!load(loader, &missing)) {
    error = std::string("the OpenGL driver lacks ") + (missing ? missing : "an entry point");
    return false;
  }
  set_shader_header(es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                       : "#version 330 core\n");
  const auto* version = reinterpret_cast<const char*>(GetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(GetString(GL_RENDERER));
  description_ = std::string(version ? version : "?") + ", " + (renderer ? renderer : "?");
  if (!scene_.init(error)) return false;
  if (!ui_.init(scene_.cache(), error)) return false;
  scene_.set_font_texture(ui_.font_texture());
  // A GPU smooths edges with 4 samples a pixel almost for free; Mesa's
  // software rasterisers (the build machines) would take three times as long.
  GLint max_samples = 0;
  GetIntegerv(GL_MAX_SAMPLES, &max_samples);
  std::string r = renderer ? renderer : "";
#ifdef __EMSCRIPTEN__
  // A browser names itself, not the driver; the driver's name is asked for apart.
  if (const std::string driver = web::gl_renderer(); !driver.empty()) {
    r = driver;
    description_ += " (" + driver + ")";
  }
#endif
  const bool software =
      r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
      r.find("Software") != std::string::npos || r.find("SwiftShader") != std::string::npos;
  samples_ = software ? 0 : std::min<int>(max_samples, 4);
  // The 3D view needs a depth buffer where it is drawn; a window without one
  // gets its frames through the off-screen frame.
  GLint depth_bits = 0;
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                      GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth_bits);
  while (GetError() != GL_NO_ERROR) {
  }
  window_has_depth_ = depth_bits >= 16;
  graphics_internal::reset_automatic();
  ready_ = true;
  return true;
}

void Device::shutdown() {
  if (!ready_) return;
  ui_.shutdown();
  scene_.shutdown();
  if (fbo_) DeleteFramebuffers(1, &fbo_), fbo_ = 0;
  if (color_) DeleteRenderbuffers(1, &color_), color_ = 0;
  if (depth_) DeleteRenderbuffers(1, &depth_), depth_ = 0;
  if (msaa_fbo_) DeleteFramebuffers(1, &msaa_fbo_), msaa_fbo_ = 0;
  if (msaa_color_) DeleteRenderbuffers(1, &msaa_color_), msaa_color_ = 0;
  if (msaa_depth_) DeleteRenderbuffers(1, &msaa_depth_), msaa_depth_ = 0;
  if (scene_fbo_) DeleteFramebuffers(1, &scene_fbo_), scene_fbo_ = 0;
  if (scene_color_) DeleteRenderbuffers(1, &scene_color_), scene_color_ = 0;
  if (scene_depth_) DeleteRenderbuffers(1, &scene_depth_), scene_depth_ = 0;
  scene_w_ = scene_h_ = 0;
  ready_ = false;
}

void Device::resize(int w, int h) {
  if (w == w_ && h == h_ && fbo_) return;
  if (!fbo_) {
    GenFramebuffers(1, &fbo_);
    GenRenderbuffers(1, &color_);
    GenRenderbuffers(1, &depth_);
  }
  BindRenderbuffer(GL_RENDERBUFFER, color_);
  RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  BindRenderbuffer(GL_RENDERBUFFER, depth_);
  RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (samples_ > 1) {
    if (!msaa_fbo_) {
      GenFramebuffers(1, &msaa_fbo_);
      GenRenderbuffers(1, &msaa_color_);
      GenRenderbuffers(1, &msaa_depth_);
    }
    BindRenderbuffer(GL_RENDERBUFFER, msaa_color_);
    RenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, w, h);
    BindRenderbuffer(GL_RENDERBUFFER, msaa_depth_);
    RenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, w, h);
    BindFramebuffer(GL_FRAMEBUFFER, msaa_fbo_);
    FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color_);
    FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth_);
    if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) samples_ = 0;
  }
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  w_ = w;
  h_ = h;
  drawn_ = false;
}

void Device::resize_scene_frame(int w, int h) {
  if (w == scene_w_ && h == scene_h_ && scene_fbo_) return;
  if (!scene_fbo_) {
    GenFramebuffers(1, &scene_fbo_);
    GenRenderbuffers(1, &scene_color_);
    GenRenderbuffers(1, &scene_depth_);
  }
  BindRenderbuffer(GL_RENDERBUFFER, scene_color_);
  RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  BindRenderbuffer(GL_RENDERBUFFER, scene_depth_);
  RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  BindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
  FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scene_color_);
  FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_depth_);
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  scene_w_ = w;
  scene_h_ = h;
}

void Device::render(int w, int h) {
  if (!ready_ || w <= 0 || h <= 0) return;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (last_shown_ >= 0.0) graphics_internal::frame_shown(now - last_shown_);
  last_shown_ = now;
  if (samples_ > 1 || !window_has_depth_) {
    // Into the off-screen frame, then copied to the window.
    resize(w, h);
    draw_frame(fbo_, w, h);
    TQ_PROFILE_SCOPE("render.present");
    BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    // Straight into the window: on a software rasteriser a copy of every
    // pixel costs as much as the sky.
    draw_frame(0, w, h);
  }
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  w_ = w;
  h_ = h;
  drawn_ = true;
}

void Device::draw_frame(GLuint target, int w, int h) {
  const graphics_internal::Quality q = graphics_internal::current();
  scene_.set_quality(q.shadows, q.shadow_map_size, q.effects);
  const int sw = std::max(1, static_cast<int>(std::lround(w * q.resolution_scale)));
  const int sh = std::max(1, static_cast<int>(std::lround(h * q.resolution_scale)));
  // The 3D view skips the rows the UI hides (the banner's strip).
  const draw::HiddenRows hidden = ui_.prepare(w, h);
  if (sw < w || sh < h) {
    // The 3D view at fewer pixels, stretched over the frame; the UI then goes
    // on top at the window's own. A row of the small view is drawn when any
    // window row it is stretched over shows.
    {
      TQ_PROFILE_SCOPE("render.3d");
      resize_scene_frame(sw, sh);
      BindFramebuffer(GL_FRAMEBUFFER, scene_fbo_);
      const double rows = static_cast<double>(sh) / h;
      scene_.draw(sw, sh, static_cast<int>(std::floor(hidden.bottom * rows)) - 1,
                  static_cast<int>(std::ceil((h - hidden.top) * rows)) + 1);
      BindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo_);
      BindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
      // Stretched over the rows that show only (the scissor holds for a blit).
      const int shown = std::max(0, h - hidden.top - hidden.bottom);
      Enable(GL_SCISSOR_TEST);
      Scissor(0, hidden.bottom, w, shown);
      BlitFramebuffer(0, 0, sw, sh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      Disable(GL_SCISSOR_TEST);
      if (profile::kEnabled) Finish();
    }
    TQ_PROFILE_SCOPE("render.ui");
    BindFramebuffer(GL_FRAMEBUFFER, target);
    Viewport(0, 0, w, h);
    ui_.draw(w, h);
    if (profile::kEnabled) Finish();
    return;
  }
  BindFramebuffer(GL_FRAMEBUFFER, samples_ > 1 ? msaa_fbo_ : target);
  {
    TQ_PROFILE_SCOPE("render.3d");
    scene_.draw(w, h, hidden.bottom, h - hidden.top);
    if (profile::kEnabled) Finish();
  }
  {
    TQ_PROFILE_SCOPE("render.ui");
    ui_.draw(w, h);
    if (profile::kEnabled) Finish();
  }
  if (samples_ > 1) {
    BindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo_);
    BindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
}

bool Device::read_frame(int& w, int& h, std::vector<uint8_t>& rgba, std::string& error) {
  if (!ready_ || !drawn_) {
    error = "no frame has been drawn yet";
    return false;
  }
  w = w_;
  h = h_;
  // The window's own pixels cannot be read back once shown; where the frame
  // went straight to the window, the scene as it stands is drawn again off
  // screen, which between two frames is the frame shown.
  resize(w, h);
  if (samples_ <= 1 && window_has_depth_) draw_frame(fbo_, w, h);
  std::vector<uint8_t> raw(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  PixelStorei(GL_PACK_ALIGNMENT, 1);
  ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  BindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL's rows start at the bottom.
  rgba.resize(raw.size());
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(&rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(h - 1 - y) * row],
                row);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return true;
}

}  // namespace tq::gl
