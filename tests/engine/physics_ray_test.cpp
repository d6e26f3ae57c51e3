// Ray casts against Bullet's own world ray test: the engine walks the
// broadphase nearest first and skips in closed form the boxes and spheres a
// ray passes clear of, and must still find exactly what Bullet finds, ray for
// ray, in a crowded scene of every kind of collider, layer and trigger.
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"
#include "engine/physics_context.h"
#include "physics/physics_world.h"

namespace tq {
namespace {

using namespace physics_detail;

// Bullet's world ray test with the engine's filters: the way every ray was
// cast before the engine had its own walk.
struct BulletRay : btCollisionWorld::RayResultCallback {
  uint32_t mask;
  bool triggers;
  Collider::Impl* hit = nullptr;
  btVector3 normal{0, 0, 0};
  BulletRay(uint32_t m, bool t) : mask(m), triggers(t) {}

  static bool passes(const Collider::Impl* c, uint32_t mask, bool triggers) {
    return c && layer_in(mask, c->layer) && (triggers || !c->trigger);
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Proxy* p = proxy_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (!p) return false;
    if (!p->collider) return true;
    if (p->trigger && !triggers) return false;
    return layer_in(mask, p->collider->layer);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool in_world) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider::Impl* c = collider_of(r.m_collisionObject, child);
    if (!passes(c, mask, triggers)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    hit = c;
    normal = in_world ? r.m_hitNormalLocal
                      : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

bool bullet_raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                    uint32_t mask, bool triggers, RaycastHit& out) {
  out = RaycastHit{};
  const glm::vec3 dir = direction / glm::length(direction);  // as raycast() has it
  btVector3 from = to_bt(origin);
  btVector3 lo, hi;
  world().broadphase->getBroadphaseAabb(lo, hi);
  float far = 0.0f;
  for (int i = 0; i < 8; ++i) {
    btVector3 corner(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
    far = std::max(far, (corner - from).length());
  }
  float length = std::min(max_distance, far + 1.0f);
  BulletRay cb(mask, triggers);
  world().world->rayTest(from, from + to_bt(dir) * length, cb);
  if (!cb.hit) return false;
  out.distance = cb.m_closestHitFraction * length;
  out.normal = to_glm(cb.normal.normalized());
  out.collider = Ref<Collider>(cb.hit->owner);
  return true;
}

class RayWalk : public testing::PhysicsContext {
 protected:
  float rnd(float lo, float hi) { return Random::range(lo, hi); }
  glm::quat turn() {
    return glm::quat(glm::radians(glm::vec3(rnd(0, 360), rnd(0, 360), rnd(0, 360))));
  }
  void scene() {
    ground();
    const int layers[] = {0, 0, 8, 2, 5};
    for (int i = 0; i < 40; ++i) {
      GameObject& o = create_object("box" + std::to_string(i));
      o.transform().set_position({rnd(-15, 15), rnd(0, 6), rnd(-15, 15)});
      o.transform().set_rotation(turn());
      if (i % 4 == 0) o.transform().set_local_scale({rnd(0.5f, 2), rnd(0.5f, 2), rnd(0.5f, 2)});
      Collider& c = Collider::add_box(o, {rnd(0.3f, 3), rnd(0.3f, 3), rnd(0.3f, 3)},
                                      {rnd(-0.5f, 0.5f), 0.0f, 0.0f});
      c.is_trigger = i % 7 == 0;
      o.layer = layers[i % 5];
    }
    for (int i = 0; i < 20; ++i) {
      GameObject& o = create_object("ball" + std::to_string(i));
      o.transform().set_position({rnd(-15, 15), rnd(0, 6), rnd(-15, 15)});
      Collider& c = Collider::add_sphere(o, rnd(0.2f, 1.5f), {0.0f, rnd(-0.3f, 0.3f), 0.0f});
      c.is_trigger = i % 3 == 0;
      o.layer = layers[i % 5];
    }
    for (int i = 0; i < 8; ++i) {
      GameObject& o = create_object("capsule" + std::to_string(i));
      o.transform().set_position({rnd(-15, 15), rnd(1, 5), rnd(-15, 15)});
      o.transform().set_rotation(turn());
      Collider::add_capsule(o, rnd(0.3f, 0.8f), rnd(2, 4));
    }
    // Bodies of two parts on two layers, and a single-part one.
    for (int i = 0; i < 8; ++i) {
      GameObject& o = box({rnd(-15, 15), rnd(2, 8), rnd(-15, 15)}, {2, 1, 3}, 10.0f,
                          "tank" + std::to_string(i));
      o.transform().set_rotation(turn());
      if (i % 2 == 0) {
        GameObject& turret = create_object("turret" + std::to_string(i), &o);
        turret.transform().set_local_position({0.0f, 0.9f, 0.3f});
        Collider::add_sphere(turret, 0.6f);
        turret.layer = 8;
        GameObject& aura = create_object("aura" + std::to_string(i), &o);
        Collider::add_sphere(aura, 2.5f).is_trigger = true;
      }
    }
    GameObject& floor = create_object("slabs");
    floor.transform().set_position({0.0f, 9.0f, 0.0f});
    Collider::add_boxes(floor, {{{-6, 0, 0}, {4, 0.5f, 4}}, {{0, 0, 0}, {4, 0.5f, 4}}, {{7, 1, 0}, {4, 0.5f, 4}}});
    GameObject& mesh = create_object("mesh");
    mesh.transform().set_position({5.0f, 12.0f, 5.0f});
    Collider::add_mesh(mesh, {{-4, 0, -4}, {4, 0, -4}, {4, 1, 4}, {-4, 1, 4}}, {0, 2, 1, 0, 3, 2});
    step(5);  // the bodies fall a little: both trees hold something
  }
};

TEST_F(RayWalk, FindsWhatBulletsOwnRayTestFinds) {
  scene();
  const uint32_t masks[] = {kDefaultRaycastLayers, kAllLayers, 1u << 8, ~(1u << 8), 1u};
  int hits = 0, compared = 0;
  for (int i = 0; i < 4000; ++i) {
    glm::vec3 from(rnd(-20, 20), rnd(-1, 14), rnd(-20, 20));
    glm::vec3 dir = glm::normalize(glm::vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)));
    float max = i % 3 == 0 ? INFINITY : rnd(1, 30);
    uint32_t mask = masks[i % 5];
    bool triggers = i % 2 == 0;
    RaycastHit ours, theirs;
    bool a = raycast(from, dir, max, mask, ours, triggers);
    bool b = bullet_raycast(from, dir, max, mask, triggers, theirs);
    ++compared;
    ASSERT_EQ(a, b) << "ray " << i << " " << (a ? ours.collider->game_object().name : theirs.collider->game_object().name) << " d=" << (a ? ours.distance : theirs.distance) << " max=" << max;
    if (!a) continue;
    ++hits;
    EXPECT_EQ(ours.collider.get(), theirs.collider.get()) << "ray " << i;
    EXPECT_EQ(ours.distance, theirs.distance) << "ray " << i;
    EXPECT_NEAR(glm::length(ours.normal - theirs.normal), 0.0f, 1e-6f) << "ray " << i;
    EXPECT_NEAR(glm::length(ours.point - (from + dir * ours.distance)), 0.0f, 1e-4f);
  }
  EXPECT_GT(hits, compared / 5);  // the scene is crowded enough to say something
}

}  // namespace
}  // namespace tq
