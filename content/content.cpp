// The game's content as the application starts it: the data files, the build
// list of scenes and the two small scenes before the game (boot and loading).
#include "content/content.h"

#include <optional>

#include "content/content_internal.h"
#include "content/meshes.h"
#include "content/sound_bank.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "frontend/carga.h"
#include "frontend/loading.h"
#include "frontend/loading2.h"

namespace tq::content {

namespace {

std::optional<GameData> g_data;

// Seconds the boot scene shows before the loading scene.
constexpr float kBootSeconds = 0.5f;

GameObject& make_camera(const glm::vec3& clear) {
  GameObject& cam = create_object("Main Camera");
  auto& c = cam.add_component<Camera>();
  c.is_main = true;
  c.clear_color = glm::vec4(clear, 1.0f);
  return cam;
}

GameObject& make_canvas() {
  GameObject& canvas = create_object("Canvas");
  canvas.add_component<Canvas>();
  canvas.add_component<RectTransform>().set_size(kCanvasReferenceWidth, kCanvasReferenceHeight);
  return canvas;
}

}  // namespace

bool load(const std::string& data_dir, std::string& error) {
  LoadResult r = load_game_data(data_dir);
  if (!r.ok()) {
    error = r.error;
    return false;
  }
  g_data = std::move(r.data);
  return true;
}

std::vector<std::string> validate() {
  return validate_game_data(game_data());
}

const GameData& game_data() {
  if (!g_data) {
    // Tests and tools that build scenes without loading first get the shipped
    // files; a broken shipped file is a broken build, said once.
    LoadResult r = load_game_data(default_data_dir());
    if (!r.ok()) log_error("content: " + r.error);
    g_data = std::move(r.data);
  }
  return *g_data;
}

const std::vector<AudioClipPtr>& sound_bank() {
  static const std::vector<AudioClipPtr> bank = make_sound_bank();
  return bank;
}

void register_scenes() {
  Scenes::register_scene(kBootScene, "boot", build_boot_scene);
  Scenes::register_scene(kGameScene, "game", build_game_scene);
  Scenes::register_scene(kLoadingScene, "loading", build_loading_scene);
}

int first_scene() {
  return kBootScene;
}

std::string default_data_dir() {
  return installed_or_build_path("data", TQ_SOURCE_DATA_DIR);
}

// --- boot and loading -----------------------------------------------------------

void build_boot_scene() {
  make_camera(glm::vec3(0.0f));
  GameObject& boot = create_object("carga");
  auto& c = boot.add_component<carga>();
  c.tiempo = kBootSeconds;
  c.que = kLoadingScene;
  // The templates are made here, behind a black screen, rather than on the
  // first frame of the game scene.
  templates();
  sound_bank();
}

void build_loading_scene() {
  GameObject& cam = make_camera(glm::vec3(0.06f, 0.09f, 0.14f));
  cam.transform().set_position({0.0f, 0.0f, -4.0f});

  GameObject& light = create_object("Sun");
  light.add_component<Light>();
  light.transform().set_euler_angles({40.0f, 20.0f, 0.0f});

  // The logo: a badge in front of the camera, its material by language.
  GameObject& logo = create_object("logo");
  logo.transform().set_position({0.0f, 0.35f, 0.0f});
  logo.transform().set_euler_angles({-90.0f, 0.0f, 0.0f});  // the plane faces the camera
  auto& r = logo.add_component<MeshRenderer>();
  r.mesh = tq::meshes::plane(2.2f, 2.2f);
  auto es = std::make_shared<Material>();
  es->name = "logo_es";
  es->shader = ShaderKind::kTransparent;
  es->color = glm::vec4(1.0f, 0.92f, 0.85f, 1.0f);
  es->set_texture("_MainTex", meshes::logo_texture());
  auto en = std::make_shared<Material>(*es);
  en->name = "logo_en";
  en->color = glm::vec4(0.9f, 0.95f, 1.0f, 1.0f);
  r.set_shared_material(en);

  GameObject& canvas = make_canvas();
  GameObject& text = create_object("loading_text", &canvas);
  text.transform().set_local_position({0.0f, -330.0f, 0.0f});
  text.add_component<RectTransform>().set_size(900.0f, 120.0f);
  auto& label = text.add_component<Label>();
  label.text = "Loading...";
  label.font_size = 64.0f;
  label.bold = true;

  GameObject& host = create_object("loading");
  host.add_component<loading>();
  auto& lang = host.add_component<loading2>();
  lang.logo = logo;
  lang.mate_lengua = {es, en};
  lang.UI_textos = text;
}

}  // namespace tq::content
