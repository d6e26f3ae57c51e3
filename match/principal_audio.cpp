// principal: music and sound effects. The controller is the game's only sound
// player: background music on the camera's own source, flat effects on short
// lived sources of the camera, positional one-shots at a point, and the two
// volume sliders.
#include <string>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/time.h"
#include "match/principal.h"
#include "match/ui_util.h"

namespace tq {

namespace {

// Slots 14 to 21 are the flag announcements; 22 to 29 the same in Spanish.
constexpr int kFirstAnnouncement = 14;
constexpr int kSpanishShift = 8;
constexpr int kClick = 12;
constexpr float kPositionalVolume = 0.2f;  // of the effects volume
constexpr float kFlatSourceSeconds = 3.0f;

// The music source: the camera's own sound source, set up in the scene. Flat
// effects add theirs after it, so it is always the first.
AudioSource* fuente_musica(const principal& p) {
  return p.game_object().get_component<AudioSource>();
}

const AudioClipPtr* clip_de(const principal& p, int i) {
  if (i < 0 || i >= static_cast<int>(p.audio_fx.size())) {
    log_error("principal: no sound in slot " + std::to_string(i));
    return nullptr;
  }
  return &p.audio_fx[i];
}

}  // namespace

void principal::suena(int i, glm::vec3 pos) {
  // The match goes on behind the result panel, silently: the tanks' engines
  // were stopped with it, and a missile still in flight bursts unheard over the
  // result's own tune.
  if (resultado) return;
  if (const AudioClipPtr* clip = clip_de(*this, i))
    Audio::play_clip_at_point(*clip, pos, kPositionalVolume * sonido);
}

void principal::sonido2d(int i) {
  // Past the result the flags' news is old news: a carrier a late missile
  // destroys behind the result panel drops its flag unannounced. The result's
  // tune and the buttons' clicks still play.
  if (i >= kFirstAnnouncement && resultado) return;
  if (i >= kFirstAnnouncement && lengua) i += kSpanishShift;
  const AudioClipPtr* clip = clip_de(*this, i);
  if (!clip) return;
  AudioSource& src = game_object().add_component<AudioSource>();
  src.clip = *clip;
  src.volume = sonido;
  src.spatial_blend = 0.0f;
  src.play();
  // Clips longer than that are cut off; overlapping effects each have theirs.
  destroy(src, kFlatSourceSeconds);
}

void principal::lamusica(int i) {
  AudioSource* src = fuente_musica(*this);
  const AudioClipPtr* clip = clip_de(*this, i);
  if (!src || !clip) return;
  // The same clip keeps going (or stays stopped): no restart.
  if (src->clip == *clip) return;
  src->clip = *clip;
  src->play();
}

// A drag changes the slider at every frame: the click it makes goes on one
// source, which starts the click again only once the last one has ended (a
// ratchet, not a buzz), at the effects volume of the moment.
void principal::slider_click(SliderClick& click) {
  const AudioClipPtr* clip = clip_de(*this, kClick);
  if (!clip) return;
  AudioSource* src = click.source.get();
  if (!src) {
    src = &game_object().add_component<AudioSource>();
    src->spatial_blend = 0.0f;
    click.source = src;
    start_routine(drop_slider_click(click));
  }
  click.last = Time::time();
  src->volume = sonido;
  if (src->clip != *clip || !src->is_playing()) {
    src->clip = *clip;
    src->play();
  }
}

Routine principal::drop_slider_click(SliderClick& click) {
  for (double left = kFlatSourceSeconds; left > 0.0;
       left = click.last + kFlatSourceSeconds - Time::time())
    co_await wait_seconds(left);
  if (AudioSource* src = click.source.get()) destroy(*src);
  click.source.reset();
}

void principal::actualiza_musica() {
  musica = ui::slider_value(UI_music);
  Prefs::set_float("musica", musica);
  if (AudioSource* src = fuente_musica(*this)) src->volume = musica;
  if (ui::is_shown(UI_Setting)) slider_click(clic_musica_);
}

void principal::actualiza_sonido() {
  sonido = ui::slider_value(UI_sonido);
  Prefs::set_float("sonido", sonido);
  for (const Ref<GameObject>& p : prefabs)
    if (GameObject* o = p.get())
      if (AudioSource* src = o->get_component<AudioSource>()) src->volume = sonido;
  if (ui::is_shown(UI_Setting)) slider_click(clic_sonido_);
}

}  // namespace tq
