// Steady play takes no heap memory: a small fight (a gun firing missiles with
// trails at crates of two boxes each, every hit an explosion and a one-shot
// sound, a look around the crates with a sphere overlap and a ray every frame)
// counted at the C allocator once its pools have grown to what it uses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bench/heap_counter.h"
#include "engine/audio.h"
#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/render.h"
#include "test_context.h"

namespace tq {
namespace {

struct Tally {
  int fired = 0, hits = 0, overlaps = 0;
};
Tally g_tally;

AudioClipPtr boom_clip() {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "boom";
  clip->samples.assign(4410, 0.25f);  // 0.1 s
  return clip;
}

// A missile: flies straight, and on its first hit leaves an explosion and a
// sound and goes.
class Flight : public Behaviour {
  TQ_COMPONENT(Flight)
 public:
  Flight() = default;
  Flight(const Flight&) = default;
  Ref<GameObject> explosion;  // a template
  std::shared_ptr<const AudioClip> boom;
  bool spent = false;

  void start() override {
    game_object().get_component<Rigidbody>()->set_velocity(transform().forward() * 30.0f);
    destroy(game_object(), 3.0f);  // a miss goes after a while
  }
  void on_collision_enter(const Collision&) override {
    if (spent) return;
    spent = true;
    ++g_tally.hits;
    if (GameObject* e = explosion.get())
      instantiate(*e, transform().position(), glm::quat(1, 0, 0, 0));
    Audio::play_clip_at_point(boom, transform().position());
    destroy(game_object());
  }
};
TQ_TYPE(Flight) { return TypeBuilder<Flight>("Flight").field("explosion", &Flight::explosion); }

// Goes after its delay, as the game's effects do.
class Fade : public Behaviour {
  TQ_COMPONENT(Fade)
 public:
  Fade() = default;
  Fade(const Fade&) = default;
  float seconds = 0.5f;
  void awake() override { destroy(game_object(), seconds); }
};
TQ_TYPE(Fade) { return TypeBuilder<Fade>("Fade").field("seconds", &Fade::seconds); }

// Fires every few frames, turning from crate to crate, and looks around.
class Gun : public Behaviour {
  TQ_COMPONENT(Gun)
 public:
  Gun() = default;
  Gun(const Gun&) = default;
  Ref<GameObject> missile;  // a template
  int frames = 0;
  std::vector<Collider*> near;

  void update() override {
    overlap_sphere(glm::vec3(0.0f, 1.0f, 12.0f), 6.0f, near);
    g_tally.overlaps += static_cast<int>(near.size());
    RaycastHit hit;
    raycast(transform().position(), transform().forward(), hit, 50.0f);
    if (++frames % 9 != 0) return;
    const float yaw = static_cast<float>((frames / 9) % 5 - 2) * 8.0f;
    if (GameObject* m = missile.get()) {
      instantiate(*m, transform().position(), glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
      ++g_tally.fired;
    }
  }
};
TQ_TYPE(Gun) { return TypeBuilder<Gun>("Gun").field("missile", &Gun::missile); }

class SteadyFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    g_tally = {};
    ctx.build([this] {
      GameObject& floor = create_object("Floor");
      floor.transform().set_position({0, -0.5f, 0});
      Collider::add_box(floor, {60, 1, 60});
      // Crates of two boxes: one compound body each.
      for (int i = 0; i < 4; ++i) {
        GameObject& crate = create_object("Crate");
        crate.transform().set_position({static_cast<float>(i) * 3.0f - 4.5f, 1.0f, 12.0f});
        crate.add_component<Rigidbody>().set_kinematic(true);
        for (int k = 0; k < 2; ++k) {
          GameObject& part = create_object("Part", &crate);
          part.transform().set_local_position({0, static_cast<float>(k) - 0.5f, 0});
          Collider::add_box(part, {2, 1, 1});
        }
      }
      GameObject& blast = create_template("Explosion");
      auto& sparks = blast.add_component<ParticleSystem>();
      sparks.burst_count = 20;
      sparks.max_particles = 64;
      blast.add_component<MeshRenderer>().set_shared_material(material);
      blast.add_component<Fade>().seconds = 0.5f;
      GameObject& glow = create_object("Glow", &blast);
      glow.add_component<MeshRenderer>().set_shared_material(material);

      GameObject& shot = create_template("MissileOfTheFixture");
      auto& body = shot.add_component<Rigidbody>();
      body.set_use_gravity(false);
      body.set_continuous(true);
      Collider::add_sphere(shot, 0.2f);
      shot.add_component<MeshRenderer>().set_shared_material(material);
      auto& trail = shot.add_component<ParticleSystem>();
      trail.emission_rate = 60.0f;
      trail.max_particles = 48;
      auto& flight = shot.add_component<Flight>();
      flight.explosion = Ref<GameObject>(&blast);
      flight.boom = boom_clip();

      GameObject& gun = create_object("Gun");
      gun.transform().set_position({0, 1.0f, 0});
      gun.add_component<Gun>().missile = Ref<GameObject>(&shot);
    });
  }

  testing::TestContext ctx;
  MaterialPtr material = std::make_shared<Material>();
};

TEST_F(SteadyFrames, TakeNoHeapMemoryOnceThePoolsHaveGrown) {
  ctx.run_for(20.0);  // the pools grow to what the fight keeps alive at once
  const Tally before = g_tally;
  const long long allocations = bench::heap_allocations();
  ctx.run_for(20.0);
  const long long made = bench::heap_allocations() - allocations;
  // The fight went on meanwhile: shots, hits and overlaps every second.
  EXPECT_GT(g_tally.fired - before.fired, 100);
  EXPECT_GT(g_tally.hits - before.hits, 100);
  EXPECT_GT(g_tally.overlaps - before.overlaps, 1000);
  EXPECT_EQ(made, 0) << "heap allocations over 1,200 steady frames";
}

}  // namespace
}  // namespace tq
