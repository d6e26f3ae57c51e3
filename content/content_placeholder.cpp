// Placeholder content until the scene builders land: one empty scene.
#include "content/content.h"

#include "engine/object.h"
#include "engine/scene.h"

namespace tq::content {

bool load(const std::string&, std::string&) { return true; }
std::vector<std::string> validate() { return {}; }
void register_scenes() {
  Scenes::register_scene(0, "boot", [] { create_object("Main Camera"); });
}
int first_scene() { return 0; }
std::string default_data_dir() { return TQ_SOURCE_DATA_DIR; }

}  // namespace tq::content
