// Fuzzes the scenario script language: the line reader, the commands' arguments and the
// object and field expressions, run against a small scene rebuilt for every input. Every
// line either runs or counts one error; nothing throws through, nothing reads past its text,
// and no line turns a position or a field into an infinity.
// `dump` and `screenshot` lines are left out: they write files where the line says.
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_runner.h"
#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace tq {

// A behaviour with a field of each kind the scripts read and write, and a handler for each
// kind of message argument.
class Sonda : public Behaviour {
  TQ_COMPONENT(Sonda)
 public:
  int entero = 3;
  float real = 0.5f;
  bool si = true;
  std::string texto = "hola";
  glm::vec3 punto{1.0f, 2.0f, 3.0f};
  Ref<GameObject> otro;
  std::vector<Ref<GameObject>> lista;
  std::vector<int> numeros{1, 2, 3};
  int llamadas = 0;

  void toca() { ++llamadas; }
  void cuenta(int n) { entero = n; }
  void mide(float v) { real = v; }
  void nombra(std::string s) { texto = std::move(s); }
};

TQ_TYPE(Sonda) {
  return TypeBuilder<Sonda>("Sonda")
      .field("entero", &Sonda::entero)
      .field("real", &Sonda::real)
      .field("si", &Sonda::si)
      .field("texto", &Sonda::texto)
      .field("punto", &Sonda::punto)
      .field("otro", &Sonda::otro)
      .field("lista", &Sonda::lista)
      .field("numeros", &Sonda::numeros)
      .message("toca", &Sonda::toca)
      .message("cuenta", &Sonda::cuenta)
      .message("mide", &Sonda::mide)
      .message("nombra", &Sonda::nombra);
}

}  // namespace tq

namespace {

using namespace tq;

std::vector<Ref<GameObject>> g_objects;  // every object of the scene, to check after a run

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void build_scene() {
  g_objects.clear();
  GameObject& sonda = create_object("sonda");
  GameObject& hijo = create_object("hijo", &sonda);
  create_object("hijo", &sonda).set_active(false);
  GameObject& caja = create_object("Main Camera");
  caja.add_component<Rigidbody>();
  auto& s = sonda.add_component<Sonda>();
  s.otro = hijo;
  s.lista = {hijo, caja};

  GameObject& canvas = create_object("Canvas");
  canvas.add_component<Canvas>();
  canvas.add_component<RectTransform>().set_size(1920.0f, 1080.0f);
  GameObject& boton = create_object("boton", &canvas);
  boton.add_component<RectTransform>().set_size(200.0f, 80.0f);
  boton.add_component<Button>();
  GameObject& barra = create_object("barra", &canvas);
  barra.add_component<RectTransform>().set_size(300.0f, 40.0f);
  barra.add_component<Slider>();
  for (GameObject* o : {&sonda, &hijo, &caja, &canvas, &boton, &barra}) g_objects.emplace_back(*o);
}

bool writes_files(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  line.remove_prefix(start);
  return line.starts_with("dump") || line.starts_with("screenshot");
}

constexpr int64_t kFrameBudget = 240;  // frames one input may run

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_log_to_stdout(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string kept;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    kept += writes_files(line) ? std::string_view("#") : line;
    kept += '\n';
    start = end + 1;
  }

  EngineOptions options;
  options.headless = true;
  std::string error;
  if (!Engine::init(options, error)) return 0;
  Prefs::open_in_memory();
  Scenes::clear_registry();
  Scenes::register_scene(0, "sonda", build_scene);
  Scenes::load_now(0);

  int64_t frames = 0;
  int errors = 0;
  const int sink = add_log_sink([&errors](LogLevel level, std::string_view) {
    if (level == LogLevel::kError) ++errors;
  });
  app::ScriptRunner runner(
      1.0 / 60.0,
      [&frames] {
        // Past the budget the run ends, as a quit would end it.
        if (++frames > kFrameBudget) Engine::quit();
        else Engine::frame(1.0 / 60.0);
      },
      [](std::string_view) {});
  runner.load_text(kept);
  runner.run();
  assert(runner.errors() <= errors);  // every counted error logged its line
  remove_log_sink(sink);
  for (const Ref<GameObject>& r : g_objects) {
    if (GameObject* o = r.get()) {
      assert(finite(o->transform().position()));
      if (auto* s = o->get_component<Sonda>()) assert(std::isfinite(s->real) && finite(s->punto));
      if (auto* b = o->get_component<Slider>()) assert(std::isfinite(b->value()));
    }
  }

  Scenes::clear_registry();
  Engine::shutdown();
  Prefs::close();
  return 0;
}
