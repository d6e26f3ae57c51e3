// What the scene builders share: the loaded data, the templates (made once per
// engine session, since templates outlive scene loads), the physics layers and
// the builders of the three scenes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/game_data.h"
#include "engine/audio_clip.h"
#include "engine/object.h"
#include "engine/render.h"

namespace tq::content {

// Scene numbers of the build list.
inline constexpr int kBootScene = 0;
inline constexpr int kGameScene = 1;
inline constexpr int kLoadingScene = 2;

// Physics layers. Ground and ramps stay on the default layer; walls and
// obstacles are what a robot turns away from and what pulls the follow camera
// in; flags and coins ignore rays, so neither the ground ray nor a robot's
// sight or obstacle ray takes them for something solid.
inline constexpr int kLayerDefault = 0;
inline constexpr int kLayerTriggers = 2;  // "Ignore Raycast"
inline constexpr int kLayerObstacles = 8;
inline constexpr uint32_t kObstacleMask = 1u << kLayerObstacles;

// The data the game runs on: what load() read, else the shipped files.
const GameData& game_data();

// The 30 slots of the controller's audio_fx, made once per run.
const std::vector<AudioClipPtr>& sound_bank();

// Templates. Each Ref reads empty once the engine was shut down; templates()
// then builds them again.
struct Templates {
  std::vector<Ref<GameObject>> tanks;  // by tank number
  Ref<GameObject> missile;
  Ref<GameObject> explosion;
  Ref<GameObject> base_azul, base_roja;
  Ref<GameObject> bandera_azul, bandera_roja;
  Ref<GameObject> coin;
  Ref<GameObject> wreck_azul, wreck_roja;
  Ref<GameObject> fx_base_azul, fx_base_roja;
  Ref<GameObject> level_button;
  Ref<GameObject> gdpr;
};
const Templates& templates();

void build_boot_scene();
void build_loading_scene();
void build_game_scene();

// The game scene's user interface, wired to the controller on `camera`.
void build_game_ui(GameObject& camera);
// The level button template, by its child positions: 0 lock face, 1 next
// face (its child 1 the number), 2 won face (child 0 the number, 4 to 6 the
// stars).
GameObject& make_level_button_template();

}  // namespace tq::content
