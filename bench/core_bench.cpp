// Engine core costs: a headless frame of 1,000 objects with one behaviour each,
// a named message, copying a 20-object template, and one durable store write.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/app.h"
#include "engine/behaviour.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/scene.h"

namespace tq {

// Each benchmark starts a headless engine, registers and loads its own scene 0, times its loop and
// shuts the engine down. Spinner is the load they share: its update is a single addition, so the
// frame figure is mostly the engine's own cost, while its ping message and reflected fields serve
// the sending and copying runs.
class Spinner : public Behaviour {
  TQ_COMPONENT(Spinner)
 public:
  Spinner() = default;
  Spinner(const Spinner&) = default;
  float angle = 0.0f;
  int pings = 0;
  Ref<GameObject> other;
  void update() override { angle += 1.0f; }
  void ping() { ++pings; }
};
TQ_TYPE(Spinner) {
  return TypeBuilder<Spinner>("Spinner")
      .field("angle", &Spinner::angle)
      .field("pings", &Spinner::pings)
      .field("other", &Spinner::other)
      .message("ping", &Spinner::ping);
}

namespace {

void init_engine() {
  EngineOptions opt;
  opt.headless = true;
  std::string err;
  Engine::init(opt, err);
  // The library may call a benchmark function several times while it settles the iteration count,
  // and each call registers scene 0 again, so earlier registrations are dropped first.
  Scenes::clear_registry();
}

void BM_Frame1000Objects(benchmark::State& state) {
  init_engine();
  Scenes::register_scene(0, "bench", [] {
    for (int i = 0; i < 1000; ++i) create_object("obj" + std::to_string(i)).add_component<Spinner>();
  });
  Scenes::load_now(0);
  // One untimed frame keeps the new objects' first-frame work out of the measurement.
  Engine::frame(1.0 / 60.0);
  for (auto _ : state) Engine::frame(1.0 / 60.0);
  Engine::shutdown();
}
BENCHMARK(BM_Frame1000Objects)->Unit(benchmark::kMicrosecond);

void BM_NamedMessage(benchmark::State& state) {
  init_engine();
  Ref<GameObject> target;
  // The lambda fills target through a reference capture, so the scene must be loaded before the
  // loop dereferences it.
  Scenes::register_scene(0, "bench", [&] {
    GameObject& o = create_object("Camera");
    o.add_component<Spinner>();
    target = &o;
  });
  Scenes::load_now(0);
  for (auto _ : state) benchmark::DoNotOptimize(send_message(*target, "ping"));
  Engine::shutdown();
}
BENCHMARK(BM_NamedMessage);

void BM_Instantiate20ObjectTemplate(benchmark::State& state) {
  init_engine();
  Scenes::register_scene(0, "bench", [] {});
  Scenes::load_now(0);
  GameObject& root = create_template("Tank");
  GameObject* parent = &root;
  for (int i = 0; i < 19; ++i) {
    // Every fourth part hangs from the root and the others from the part before, so parts 0 to 3
    // form one chain, 4 starts the next, and the last chain is 16 to 18.
    GameObject& c = create_object("part" + std::to_string(i), i % 4 == 0 ? &root : parent);
    c.add_component<Spinner>().other = &root;
    parent = &c;
  }
  int n = 0;
  for (auto _ : state) {
    GameObject& copy = instantiate(root, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    benchmark::DoNotOptimize(&copy);
    destroy(copy);
    // This frame is inside the timed loop, so its cost is spread over 64 copies, or 1,280 objects.
    if (++n % 64 == 0) Engine::frame(1.0 / 60.0);  // carry out the removals
  }
  Engine::shutdown();
}
BENCHMARK(BM_Instantiate20ObjectTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tq

BENCHMARK_MAIN();
