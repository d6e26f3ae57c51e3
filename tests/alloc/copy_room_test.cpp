// Room made for copies before play: copies of an effect made in it (their
// objects, components, lists, names, handles and particle buffers) take no
// heap memory, where the same copies without it take some for every one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#define TQ_HEAP_COUNTER_COUNT_ONLY
#include "bench/heap_counter.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "test_context.h"

namespace tq {
namespace {

// An explosion as the game's: a root and two children, each with particles
// and a mesh, the root's name past a string's inline room; and a missile's
// body and ball, and a trigger's box.
GameObject& make_effect(const MaterialPtr& material) {
  GameObject& root = create_template("ExplosionOfTheFixture");
  root.add_component<MeshRenderer>().set_shared_material(material);
  auto& flash = root.add_component<ParticleSystem>();
  flash.burst_count = 12;
  flash.max_particles = 16;
  for (const char* name : {"FireOfTheExplosionFixture", "Smoke"}) {
    GameObject& part = create_object(name, &root);
    auto& ps = part.add_component<ParticleSystem>();
    ps.burst_count = 30;
    ps.max_particles = 48;
    part.add_component<MeshRenderer>().set_shared_material(material);
  }
  GameObject& shell = create_object("Shell", &root);
  shell.add_component<Rigidbody>().set_use_gravity(false);
  Collider::add_sphere(shell, 0.2f);
  GameObject& blast = create_object("Blast", &root);
  blast.transform().set_local_position({2.5f, 0.0f, 0.0f});  // clear of the ball
  Collider::add_box(blast, {1, 1, 1}).is_trigger = true;
  return root;
}

// Copies made in one frame, after a frame that made and removed one (so the
// copying's own working lists have grown, as they have by a level's start).
long long allocations_of_copies(bool make_room, int copies) {
  testing::TestContext ctx;
  const MaterialPtr material = std::make_shared<Material>();
  GameObject* effect = nullptr;
  ctx.build([&] { effect = &make_effect(material); });
  ctx.step();
  destroy(instantiate(*effect));
  ctx.step(2);
  if (make_room) make_room_for_copies({{effect, static_cast<size_t>(copies)}});
  const long long before = bench::heap_allocations();
  // Apart, so that no two touch; a ray then puts their bodies in the world.
  for (int i = 0; i < copies; ++i)
    instantiate(*effect, glm::vec3(5.0f * static_cast<float>(i), 0.0f, 0.0f),
                glm::quat(1, 0, 0, 0));
  RaycastHit hit;
  raycast(glm::vec3(0.0f, 50.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), hit, 100.0f);
  const long long made = bench::heap_allocations() - before;
  EXPECT_EQ(scene_objects().size(), static_cast<size_t>(5 * copies));
  EXPECT_TRUE(hit.collider.get() != nullptr) << "the first copy's ball is in the world";
  return made;
}

// First: the room made by the next one stays on the process's lists.
TEST(CopyRoom, WithoutTheRoomTheSameCopiesTakeMemory) {
  EXPECT_GT(allocations_of_copies(false, 120), 120) << "at least one a copy";
}

TEST(CopyRoom, CopiesMadeInTheRoomMadeForThemTakeNoHeapMemory) {
  EXPECT_EQ(allocations_of_copies(true, 120), 0);
}

}  // namespace
}  // namespace tq
