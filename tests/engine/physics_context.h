// A headless engine with an empty scene for physics tests: a few lines make a
// ground, a box, a ball or a trigger, and step() runs whole frames of exactly
// one physics step each through the real frame loop.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/app.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/time.h"

namespace tq::testing {

class PhysicsContext : public ::testing::Test {
 protected:
  void SetUp() override { start(1); }
  void TearDown() override {
    Engine::shutdown();
    Physics::reset_layer_collisions();
    Physics::set_gravity(glm::vec3(0.0f, -9.81f, 0.0f));
  }

  // A fresh engine (and physics world) with this seed.
  void start(uint64_t seed) {
    EngineOptions opt;
    opt.headless = true;
    opt.seed = seed;
    opt.fixed_delta_time = kStep;
    std::string error;
    ASSERT_TRUE(Engine::init(opt, error)) << error;
  }

  // n frames, each covering exactly one physics step.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) Engine::frame(kStep);
  }
  void run_for(float seconds) { step(static_cast<int>(seconds / kStep + 0.5f)); }

  // A static slab whose top face is at height `top`.
  GameObject& ground(float top = 0.0f, const glm::vec3& size = glm::vec3(40.0f, 1.0f, 40.0f),
                     const std::string& name = "ground") {
    GameObject& g = create_object(name);
    g.transform().set_position(glm::vec3(0.0f, top - size.y * 0.5f, 0.0f));
    Collider::add_box(g, size);
    return g;
  }
  GameObject& static_box(const glm::vec3& at, const glm::vec3& size, const std::string& name) {
    GameObject& o = create_object(name);
    o.transform().set_position(at);
    Collider::add_box(o, size);
    return o;
  }
  GameObject& box(const glm::vec3& at, const glm::vec3& size = glm::vec3(1.0f), float mass = 1.0f,
                  const std::string& name = "box") {
    GameObject& o = create_object(name);
    o.transform().set_position(at);
    Collider::add_box(o, size);
    o.add_component<Rigidbody>().set_mass(mass);
    return o;
  }
  GameObject& ball(const glm::vec3& at, float radius, float mass = 1.0f,
                   const std::string& name = "ball") {
    GameObject& o = create_object(name);
    o.transform().set_position(at);
    Collider::add_sphere(o, radius);
    o.add_component<Rigidbody>().set_mass(mass);
    return o;
  }
  GameObject& trigger(const glm::vec3& at, const glm::vec3& size,
                      const std::string& name = "trigger") {
    GameObject& o = create_object(name);
    o.transform().set_position(at);
    Collider::add_box(o, size).is_trigger = true;
    return o;
  }

  static Rigidbody& body(GameObject& o) { return *o.get_component<Rigidbody>(); }
  static Collider& collider(GameObject& o) { return *o.get_component<Collider>(); }

  static constexpr float kStep = 0.02f;
};

}  // namespace tq::testing
