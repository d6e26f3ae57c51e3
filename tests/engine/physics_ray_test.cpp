// Ray casts: the engine walks the broadphase nearest first, with its own form
// of Bullet's box test, answers boxes and spheres exactly and every other
// shape by Bullet's own test. Each ray is checked against a reference worked
// out here without the broadphase (every object, every part), boxes and
// spheres in double precision, in a crowded scene of every kind of collider,
// layer and trigger.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"
#include "engine/physics_context.h"
#include "physics/physics_world.h"

namespace tq {
namespace {

using namespace physics_detail;

// Bullet's own ray test's hits with the engine's filters.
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

// --- the reference -------------------------------------------------------------------

// Where a segment from + t * delta (t from 0 to 1) first meets a box or a
// sphere, worked out in double precision; a segment that starts inside or on
// the shape does not meet it. `unsure` marks answers within rounding of going
// the other way (grazing, starting or ending on the surface, two faces at
// once), where float and double may part.
struct ShapeHit {
  bool met = false;
  bool unsure = false;
  double t = 0.0;
  glm::dvec3 normal{0.0};
  double edge = INFINITY;  // metres between entering the two nearest faces (a box's)
};

constexpr double kSure = 1e-4;  // in metres

ShapeHit box_reference(const glm::dvec3& from, const glm::dvec3& delta, const glm::dvec3& centre,
                       const glm::dmat3& axes, const glm::dvec3& half) {
  ShapeHit h;
  const double length = glm::length(delta);
  glm::dvec3 p, d;
  for (int i = 0; i < 3; ++i) {
    p[i] = glm::dot(from - centre, axes[i]);
    d[i] = glm::dot(delta, axes[i]);
  }
  double enter = -INFINITY, leave = INFINITY, second = -INFINITY;
  int face = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12) {
      if (std::fabs(std::fabs(p[i]) - half[i]) < kSure) h.unsure = true;
      if (std::fabs(p[i]) > half[i]) return h;
      continue;
    }
    double a = (-half[i] - p[i]) / d[i], b = (half[i] - p[i]) / d[i];
    if (a > b) std::swap(a, b);
    if (a > enter) {
      second = enter;
      enter = a;
      face = i;
    } else if (a > second) {
      second = a;
    }
    leave = std::min(leave, b);
  }
  if (face < 0) return h;
  if (std::fabs(enter - leave) * length < kSure || std::fabs(enter) * length < kSure ||
      std::fabs(enter - 1.0) * length < kSure || (enter - second) * length < kSure)
    h.unsure = true;
  if (!(enter > 0.0 && enter <= leave && enter <= 1.0)) return h;
  h.met = true;
  h.t = enter;
  h.normal = axes[face] * (d[face] > 0 ? -1.0 : 1.0);
  h.edge = (enter - second) * length;
  return h;
}

ShapeHit sphere_reference(const glm::dvec3& from, const glm::dvec3& delta, const glm::dvec3& centre,
                          double radius) {
  ShapeHit h;
  const double length = glm::length(delta);
  const glm::dvec3 dir = delta / length;
  const glm::dvec3 p = from - centre;
  const double along = -glm::dot(p, dir);  // metres to the closest approach
  const double miss = glm::length(p + dir * along);
  const double start = glm::length(p);
  if (std::fabs(miss - radius) < kSure || std::fabs(start - radius) < kSure) h.unsure = true;
  if (start <= radius || along <= 0.0 || miss > radius) return h;
  const double enter = along - std::sqrt(radius * radius - miss * miss);
  if (std::fabs(enter - length) < kSure) h.unsure = true;
  if (enter > length) return h;
  h.met = true;
  h.t = enter / length;
  h.normal = glm::normalize(p + dir * enter);
  return h;
}

glm::dvec3 dv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// One shape at `pose`: a box or a sphere by the reference above, any other
// by Bullet's own test of it.
ShapeHit shape_reference(const btVector3& from, const btVector3& to, const btCollisionObject* obj,
                         const btCollisionShape* shape, const btTransform& pose) {
  const glm::dvec3 a = dv(from), delta = dv(to) - dv(from);
  if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
    const btMatrix3x3& m = pose.getBasis();
    const glm::dmat3 axes(dv(m.getColumn(0)), dv(m.getColumn(1)), dv(m.getColumn(2)));
    return box_reference(a, delta, dv(pose.getOrigin()), axes,
                         dv(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin()));
  }
  if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
    return sphere_reference(a, delta, dv(pose.getOrigin()),
                            static_cast<const btSphereShape*>(shape)->getRadius());
  struct Closest : btCollisionWorld::RayResultCallback {
    btVector3 normal{0, 0, 0};
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool in_world) override {
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      normal = in_world ? r.m_hitNormalLocal
                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      return r.m_hitFraction;
    }
  } cb;
  btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                  btTransform(btMatrix3x3::getIdentity(), to),
                                  const_cast<btCollisionObject*>(obj), shape, pose, cb);
  ShapeHit h;
  if (!cb.m_collisionObject) return h;
  h.met = true;
  h.t = cb.m_closestHitFraction;
  h.normal = glm::normalize(dv(cb.normal));
  return h;
}

// The closest hit over every object in the world and every part of a
// compound, with the filters every ray query applies per collider.
struct Expected {
  bool hit = false;
  bool unsure = false;  // some shape's answer, or which of two shapes is nearer, is in doubt
  Collider::Impl* collider = nullptr;
  float distance = 0.0f;
  glm::vec3 normal{0.0f};
};

Expected reference_raycast(const glm::vec3& origin, const glm::vec3& direction, float max_distance,
                           uint32_t mask, bool triggers) {
  Expected e;
  // The segment as every ray query takes it (see raycast()).
  const glm::vec3 dir = direction / glm::length(direction);
  const btVector3 from = to_bt(origin);
  btVector3 lo, hi;
  world().broadphase->getBroadphaseAabb(lo, hi);
  const btVector3 opposite(from.x() - lo.x() < hi.x() - from.x() ? hi.x() : lo.x(),
                           from.y() - lo.y() < hi.y() - from.y() ? hi.y() : lo.y(),
                           from.z() - lo.z() < hi.z() - from.z() ? hi.z() : lo.z());
  const float length = std::min(max_distance, (opposite - from).length() + 1.0f);
  const btVector3 to = from + to_bt(dir) * length;
  double best = INFINITY, runner_up = INFINITY;
  auto consider = [&](const btCollisionObject* obj, const btCollisionShape* shape,
                      const btTransform& pose, int part) {
    const Collider::Impl* c = collider_of(obj, part);
    if (!c || !layer_in(mask, c->layer) || (!triggers && c->trigger)) return;
    const ShapeHit h = shape_reference(from, to, obj, shape, pose);
    if (h.unsure) e.unsure = true;
    if (!h.met) return;
    const double at = h.t * length;
    if (at < best) {
      runner_up = best;
      best = at;
      e.hit = true;
      e.collider = const_cast<Collider::Impl*>(c);
      e.distance = static_cast<float>(at);
      e.normal = glm::vec3(h.normal);
    } else {
      runner_up = std::min(runner_up, at);
    }
  };
  const btCollisionObjectArray& objects = world().world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btCollisionObject* obj = objects[i];
    if (!proxy_of(obj)) continue;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
      consider(obj, shape, obj->getWorldTransform(), -1);
      continue;
    }
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int k = 0; k < compound->getNumChildShapes(); ++k)
      consider(obj, compound->getChildShape(k),
               obj->getWorldTransform() * compound->getChildTransform(k), k);
  }
  if (e.hit && runner_up - best < kSure) e.unsure = true;
  return e;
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

TEST_F(RayWalk, FindsTheNearestHitOfEveryShape) {
  scene();
  const uint32_t masks[] = {kDefaultRaycastLayers, kAllLayers, 1u << 8, ~(1u << 8), 1u};
  int hits = 0, compared = 0, unsure = 0;
  for (int i = 0; i < 4000; ++i) {
    glm::vec3 from(rnd(-20, 20), rnd(-1, 14), rnd(-20, 20));
    glm::vec3 dir = glm::normalize(glm::vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)));
    float max = i % 3 == 0 ? INFINITY : rnd(1, 30);
    uint32_t mask = masks[i % 5];
    bool triggers = i % 2 == 0;
    RaycastHit ours;
    const bool a = raycast(from, dir, max, mask, ours, triggers);
    const Expected want = reference_raycast(from, dir, max, mask, triggers);
    if (want.unsure) {
      ++unsure;
      continue;
    }
    ++compared;
    ASSERT_EQ(a, want.hit) << "ray " << i << ": "
                           << (a ? ours.collider->game_object().name
                                 : want.collider->owner->game_object().name)
                           << " at " << (a ? ours.distance : want.distance) << ", max " << max;
    if (!a) continue;
    ++hits;
    EXPECT_EQ(ours.collider.get(), want.collider->owner) << "ray " << i;
    EXPECT_NEAR(ours.distance, want.distance, 1e-3f) << "ray " << i;
    EXPECT_NEAR(glm::length(ours.normal - want.normal), 0.0f, 1e-3f) << "ray " << i;
    EXPECT_NEAR(glm::length(ours.point - (from + dir * ours.distance)), 0.0f, 1e-4f);
  }
  EXPECT_GT(hits, compared / 5);  // the scene is crowded enough to say something
  EXPECT_LT(unsure, 80);          // and the rays in doubt are few
}

// The yes-or-no ray stops at its first hit: it must answer as the closest-hit
// ray does (and as the reference), through layers, triggers, compound parts and
// rays from inside shapes, and after things moved without a step.
TEST_F(RayWalk, AnyHitAnswersAsTheClosestHitRayDoes) {
  scene();
  const uint32_t masks[] = {kDefaultRaycastLayers, kAllLayers, 1u << 8, ~(1u << 8), 1u, 1u << 2};
  int hits = 0, misses = 0;
  auto compare = [&](const glm::vec3& from, const glm::vec3& dir, float max, uint32_t mask,
                     bool triggers, const std::string& what) {
    RaycastHit closest;
    const bool a = raycast_any(from, dir, max, mask, triggers);
    const bool b = raycast(from, dir, max, mask, closest, triggers);
    ASSERT_EQ(a, b) << what;
    if (std::isfinite(from.x) && glm::length(dir) > 0.0f && max > 0.0f) {
      const Expected want = reference_raycast(from, dir, max, mask, triggers);
      if (!want.unsure) {
        ASSERT_EQ(a, want.hit) << what;
      }
    }
    (a ? hits : misses)++;
  };
  for (int i = 0; i < 3000; ++i) {
    const glm::vec3 from(rnd(-20, 20), rnd(-1, 14), rnd(-20, 20));
    const glm::vec3 dir = glm::normalize(glm::vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)));
    const float max = i % 3 == 0 ? INFINITY : rnd(0.5f, 30);
    compare(from, dir, max, masks[i % 6], i % 2 == 0, "ray " + std::to_string(i));
  }
  // From inside every tank's hull, as a tank's ground and obstacle rays start:
  // down, ahead and up through the turret, each layer and with triggers or not.
  for (int t = 0; t < 8; ++t) {
    const GameObject* tank = find("tank" + std::to_string(t));
    ASSERT_NE(tank, nullptr);
    const glm::vec3 at = tank->transform().position();
    const glm::vec3 dirs[] = {-tank->transform().up(), tank->transform().forward(),
                              tank->transform().up()};
    for (const glm::vec3& d : dirs)
      for (uint32_t mask : masks)
        for (bool triggers : {true, false})
          compare(at, d, t % 2 ? 2.5f : INFINITY, mask, triggers, "from tank " + std::to_string(t));
  }
  // Moved by code with no step between: the query picks the moves up first.
  GameObject* moved = find("box3");
  ASSERT_NE(moved, nullptr);
  moved->transform().set_position({0.0f, 30.0f, 0.0f});
  compare({0.0f, 25.0f, 0.0f}, {0, 1, 0}, 10.0f, kAllLayers, true, "up to the moved box");
  EXPECT_TRUE(raycast_any({0.0f, 25.0f, 0.0f}, {0, 1, 0}, 10.0f, kAllLayers));
  EXPECT_FALSE(raycast_any({0.0f, 25.0f, 0.0f}, {0, 1, 0}, 10.0f, ~(1u << moved->layer)));
  // Nothing to cast.
  compare({0, 2, 0}, glm::vec3(0.0f), INFINITY, kAllLayers, true, "no direction");
  compare({0, 2, 0}, {0, 0, 1}, 0.0f, kAllLayers, true, "no length");
  compare({0, 2, 0}, {0, 0, 1}, NAN, kAllLayers, true, "a length that is not a number");
  compare({NAN, 2, 0}, {0, 0, 1}, 5.0f, kAllLayers, true, "a start that is not a number");
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 500);
}

// A first-hit ray tries the objects the last ones hit before its walk: a tank's
// ground ray mostly meets the floor the others met. What it answers must not
// change when such an object has left the world, moved away, changed its
// layer or become a trigger since, nor when the ray does not reach it.
TEST_F(RayWalk, FirstHitRaysAnswerTheSameAfterWhatTheyHitLastChanges) {
  const char* const changes[] = {"as it was",   "destroyed",     "inactive", "collider off",
                                 "moved away",  "another layer", "a trigger"};
  for (int k = 0; k < 7; ++k) {
    const std::string what = changes[k];
    if (k > 0) {
      Engine::shutdown();
      start(3);
    }
    GameObject& slab = ground(0.0f, glm::vec3(40.0f, 1.0f, 40.0f), "slab");
    static_box({30.0f, 0.0f, 0.0f}, {10.0f, 4.0f, 10.0f}, "block");
    static_box({-30.0f, 5.0f, 0.0f}, {10.0f, 1.0f, 10.0f}, "lid");
    step(1);
    // Down onto the slab from many places: it is what they hit last.
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(raycast_any({rnd(-15, 15), 1.0f, rnd(-15, 15)}, {0, -1, 0}, 2.0f,
                              kDefaultRaycastLayers));
    Collider& c = *slab.get_component<Collider>();
    switch (k) {
      case 1: destroy(slab); step(1); break;
      case 2: slab.set_active(false); break;
      case 3: c.set_enabled(false); break;
      case 4: slab.transform().set_position({0.0f, -50.0f, 0.0f}); break;
      case 5: slab.layer = 8; break;
      case 6: c.is_trigger = true; break;
      default: break;
    }
    const uint32_t not8 = kDefaultRaycastLayers & ~(1u << 8);
    struct Ray {
      glm::vec3 from, dir;
      float max;
    };
    const Ray rays[] = {
        {{0, 1, 0}, {0, -1, 0}, 2.0f},      // down onto the slab
        {{0, 1, 0}, {0, -1, 0}, 0.5f},      // short of it
        {{0, 0.5f, 0}, {1, 0, 0}, 40.0f},   // along it into the block
        {{0, 0.5f, 0}, {-1, 0, 0}, 40.0f},  // along it, under the lid
        {{-30, 1, 0}, {0, 1, 0}, 10.0f},    // up into the lid
        {{5, 3, 5}, {0, -1, 0}, 10.0f},     // down from above
    };
    // Right after the change (a query picks up moves first) and after a step
    // (which picks up layers and trigger flags).
    for (int when = 0; when < 2; ++when) {
      if (when == 1) step(1);
      for (const Ray& r : rays)
        for (uint32_t mask : {kDefaultRaycastLayers, not8})
          for (bool triggers : {true, false}) {
            RaycastHit closest;
            const bool b = raycast(r.from, r.dir, r.max, mask, closest, triggers);
            // Asked twice: the second time the first one's hit is tried first.
            for (int twice = 0; twice < 2; ++twice)
              ASSERT_EQ(raycast_any(r.from, r.dir, r.max, mask, triggers), b)
                  << what << (when ? ", after a step" : "") << ": from " << r.from.x << " "
                  << r.from.y << " along " << r.dir.x << " " << r.dir.y << ", mask " << mask
                  << (triggers ? ", triggers" : "");
          }
    }
    EXPECT_EQ(raycast_any({0, 1, 0}, {0, -1, 0}, 2.0f, not8, false), k == 0) << what;
  }
}

// Bullet's test of a wide flat box reports hits for long level rays that pass
// over it, clear of its bounds; the walk never tests the box for those, so an
// object tried first must be one whose box the ray enters, or its answer
// would differ.
TEST_F(RayWalk, FirstHitRaysTryWhatTheyHitLastOnlyWhereTheWalkWould) {
  GameObject& slab = ground(0.0f, glm::vec3(200.0f, 1.0f, 100.0f), "slab");
  step(1);
  const btCollisionObject* object = slab.get_component<Collider>()->impl()->object.get();
  ASSERT_NE(object, nullptr);
  int clear_but_hit = 0;
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(raycast_any({rnd(-50, 50), 1.0f, rnd(-30, 30)}, {0, -1, 0}, 2.0f,
                            kDefaultRaycastLayers));  // the slab is what it hit last
    const glm::vec3 from(rnd(-150, 150), rnd(0.15f, 1.15f), rnd(-80, 80));
    const glm::vec3 dir = glm::normalize(glm::vec3(rnd(-1, 1), rnd(-0.005f, 0.005f), rnd(-1, 1)));
    const float length = rnd(50, 350);
    RaycastHit closest;
    const bool b = raycast(from, dir, length, kDefaultRaycastLayers, closest, true);
    ASSERT_EQ(raycast_any(from, dir, length, kDefaultRaycastLayers), b) << "ray " << i;
    // Bullet's own test of the slab for a ray that stays over it.
    const glm::vec3 to = from + dir * length;
    if (std::min(from.y, to.y) > 0.1f) {
      BulletRay cb(kAllLayers, true);
      btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), to_bt(from)),
                                      btTransform(btMatrix3x3::getIdentity(), to_bt(to)),
                                      const_cast<btCollisionObject*>(object),
                                      object->getCollisionShape(), object->getWorldTransform(), cb);
      if (cb.hit) {
        ++clear_but_hit;
        EXPECT_FALSE(b) << "ray " << i;
      }
    }
  }
  EXPECT_GT(clear_but_hit, 3);  // the fixture has such rays
}

// The tag test may only say "no" where the closest hit is not a collider
// reported as an object of that tag: bodies (hit on any part, a trigger that
// follows them included), static colliders, and a child collider, which is
// reported as the child. It must say "no" to most rays, or it saves nothing.
TEST_F(RayWalk, TagTestSaysNoOnlyWhereNoHitCarriesTheTag) {
  scene();
  for (const char* name : {"tank0", "tank2", "tank4", "tank5", "box0", "box9", "box18", "box27",
                           "box36", "ball4"})
    find(name)->tag = "rojo";
  // A part of tank 6's body: a hit on it is reported as the untagged tank.
  find("turret6")->tag = "rojo";
  // A tagged body whose only collider is on an untagged child: hits on it are
  // reported as the body's object.
  GameObject& carrier = create_object("carrier");
  carrier.transform().set_position({-12.0f, 3.0f, 12.0f});
  GameObject& hull = create_object("carrier hull", &carrier);
  Collider::add_box(hull, {3.0f, 2.0f, 3.0f});
  carrier.add_component<Rigidbody>().set_mass(5.0f);
  carrier.tag = "rojo";
  const uint32_t masks[] = {kDefaultRaycastLayers, kAllLayers, 1u << 8, ~(1u << 8)};
  int tagged_hits = 0, said_no = 0, said_yes = 0;
  auto check = [&](const glm::vec3& from, const glm::vec3& dir, float max, uint32_t mask,
                   bool triggers, const std::string& what) {
    RaycastHit hit;
    const bool may = ray_may_hit_tag(from, dir, max, mask, "rojo", triggers);
    (may ? said_yes : said_no)++;
    if (!raycast(from, dir, max, mask, hit, triggers)) return;
    const GameObject* seen = hit.transform_object();
    ASSERT_NE(seen, nullptr) << what;
    if (seen->tag != "rojo") return;
    ++tagged_hits;
    EXPECT_TRUE(may) << what << ": the closest hit is " << seen->name;
  };
  for (int i = 0; i < 4000; ++i) {
    const glm::vec3 from(rnd(-20, 20), rnd(-1, 14), rnd(-20, 20));
    const glm::vec3 dir = glm::normalize(glm::vec3(rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)));
    check(from, dir, i % 3 == 0 ? INFINITY : rnd(1, 30), masks[i % 4], i % 2 == 0,
          "ray " + std::to_string(i));
  }
  // Aimed at each tagged object from around it, and from inside the tanks.
  for (const char* name : {"tank0", "tank2", "tank4", "tank5", "box0", "box9", "box18", "box27",
                           "box36", "ball4", "turret6", "carrier"}) {
    const glm::vec3 at = find(name)->transform().position();
    for (int k = 0; k < 24; ++k) {
      const glm::vec3 from = at + glm::vec3(rnd(-8, 8), rnd(-2, 8), rnd(-8, 8));
      check(from, at - from, INFINITY, masks[k % 4], k % 3 != 0, std::string("at ") + name);
      check(at, glm::normalize(from - at), INFINITY, masks[k % 4], true,
            std::string("from inside ") + name);
    }
  }
  EXPECT_GT(tagged_hits, 100);
  EXPECT_GT(said_no, 1500) << "the tag test must rule rays out, or it saves nothing";
  // A tag nobody has is on no ray at all; nothing to cast is nothing found.
  EXPECT_FALSE(ray_may_hit_tag({0, 2, -19}, {0, 0, 1}, INFINITY, kAllLayers, "nobody"));
  EXPECT_FALSE(ray_may_hit_tag({0, 2, 0}, glm::vec3(0.0f), INFINITY, kAllLayers, "rojo"));
  // Filtered out by the mask, a tagged collider cannot be hit, so it is not reported.
  GameObject& post = static_box({30.0f, 1.0f, 30.0f}, {1.0f, 2.0f, 1.0f}, "post");
  post.tag = "rojo";
  post.layer = 2;
  const glm::vec3 from(30.0f, 1.0f, 25.0f), z(0, 0, 1);
  EXPECT_TRUE(ray_may_hit_tag(from, z, 10.0f, kAllLayers, "rojo"));
  EXPECT_FALSE(ray_may_hit_tag(from, z, 10.0f, ~(1u << 2), "rojo"));
  EXPECT_FALSE(ray_may_hit_tag(from, z, 3.0f, kAllLayers, "rojo")) << "short of the post";
}

// The ray cases a scene is unkind to: starts inside shapes (a tank's rays
// start inside its own hull), on faces, along faces and edges, past the end
// of the world, through filters and triggers, and after bodies were moved.
// What each one hits is worked out by hand from the scene (a tenth of a
// millimetre either side of a face or an edge, where float rounding of the
// shapes' sizes does not decide it), and checked against the reference where
// it is not in doubt.
TEST_F(RayWalk, EdgeCasesFindTheExactHit) {
  ground();  // top at y = 0, 40 x 40
  GameObject& wall = static_box({0.0f, 2.0f, 6.0f}, {8.0f, 4.0f, 1.0f}, "wall");
  GameObject& turned = static_box({-6.0f, 1.5f, -4.0f}, {2.0f, 3.0f, 2.0f}, "turned");
  turned.transform().set_rotation(glm::quat(glm::radians(glm::vec3(0.0f, 37.0f, 0.0f))));
  GameObject& hidden = static_box({6.0f, 1.0f, -6.0f}, {2.0f, 2.0f, 2.0f}, "hidden");
  hidden.layer = 8;
  GameObject& ball = create_object("ball");
  ball.transform().set_position({4.0f, 1.5f, 2.0f});
  Collider::add_sphere(ball, 1.0f);
  GameObject& coin = create_object("coin");
  coin.transform().set_position({0.0f, 1.0f, 3.0f});
  Collider::add_box(coin, {1.0f, 1.0f, 0.2f}).is_trigger = true;
  GameObject& hull = box({0.0f, 0.6f, 0.0f}, {2.0f, 1.0f, 3.0f}, 10.0f, "hull");
  GameObject& turret = create_object("turret", &hull);
  turret.transform().set_local_position({0.0f, 0.9f, 0.3f});
  Collider::add_box(turret, {1.0f, 0.6f, 1.0f});
  step(2);

  struct Case {
    const char* what;
    glm::vec3 from, dir;
    float max;
    uint32_t mask;
    bool triggers;
    const char* hits;  // what it hits first, "" for nothing, null where not worked out
    float at;          // and how far along
  };
  const glm::vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const float inf = INFINITY;
  const Case cases[] = {
      {"from deep inside the wall, out of its back", {0, 2, 6}, z, inf, kAllLayers, true, "", 0.0f},
      {"from deep inside the wall, down", {0, 2, 6}, -y, inf, kAllLayers, true, "ground", 2.0f},
      {"from just inside the wall's front face", {0, 2, 5.5001f}, -z, inf, kAllLayers, true, "", 0.0f},
      {"from just outside the wall's front face", {0, 2, 5.4999f}, z, inf, kAllLayers, true, "wall", 0.0001f},
      {"from 3 cm outside the wall's front face", {0, 2, 5.47f}, z, inf, kAllLayers, true, "wall", 0.03f},
      {"from 3 cm outside the turned box", {-6, 1.5f, -2.6442f}, -z, inf, kAllLayers, true, "turned", NAN},
      {"from 3 cm outside the ball", {4, 1.5f, 3.03f}, -z, inf, kAllLayers, true, "ball", 0.03f},
      {"from on the wall's front face, into it", {0, 2, 5.5f}, z, 3.0f, kAllLayers, true, "", 0.0f},
      {"from inside the turned box", {-6, 1.5f, -4}, glm::normalize(glm::vec3(1, 0, 1)), inf,
       kAllLayers, true, "wall", NAN},
      {"from inside the ball", {4, 1.5f, 2}, x, inf, kAllLayers, true, "", 0.0f},
      {"from inside the ball, at the wall's side", {3.9999f, 1.5f, 2}, z, inf, kAllLayers, true, "wall", 3.5f},
      {"from inside the ball, by the wall's side", {4.0001f, 1.5f, 2}, z, inf, kAllLayers, true, "", 0.0f},
      {"from inside the hull, ahead (a tank's sight)", {0, 0.6f, 0}, z, inf,
       kDefaultRaycastLayers, true, "coin", 2.9f},
      {"from inside the hull, ahead, no triggers", {0, 0.6f, 0}, z, inf, kDefaultRaycastLayers,
       false, "wall", 5.5f},
      {"from inside the hull, down (a tank's ground ray)", {0, 0.6f, 0}, -y, 1.6f,
       kDefaultRaycastLayers, true, "ground", 0.6f},
      {"from inside the hull, up through the turret", {0, 0.6f, 0.3f}, y, inf, kAllLayers, true, "turret", NAN},
      {"from inside the coin", {0, 1, 3}, z, inf, kAllLayers, true, "wall", 2.5f},
      {"grazing the wall's top edge", {-10, 3.9999f, 5.5001f}, x, inf, kAllLayers, true, "wall", 6.0f},
      {"over the wall's top edge", {-10, 4.0001f, 5.5001f}, x, inf, kAllLayers, true, "", 0.0f},
      {"in front of the wall's top edge", {-10, 3.9999f, 5.4999f}, x, inf, kAllLayers, true, "", 0.0f},
      {"along the wall's top face", {-10, 3.9999f, 6.0f}, x, inf, kAllLayers, true, "wall", 6.0f},
      {"along the ground's top face", {-15, 0.0f, -15}, glm::normalize(glm::vec3(1, 0, 1)), inf,
       kAllLayers, true, nullptr, 0.0f},
      {"along the wall's front face", {-10, 2.0f, 5.5001f}, x, inf, kAllLayers, true, "wall", 6.0f},
      {"down onto the ground, just long enough", {10, 5, 10}, -y, 5.0001f, kAllLayers, true, "ground", 5.0f},
      {"down, just short of the ground", {10, 5, 10}, -y, 4.9999f, kAllLayers, true, "", 0.0f},
      {"a very short ray", {0, 2, 5.45f}, z, 1e-4f, kAllLayers, true, "", 0.0f},
      {"longer than the world", {0, 2, -19}, z, 1e9f, kAllLayers, true, "wall", 24.5f},
      {"out of the world", {0, 2, 0}, y, inf, kAllLayers, true, "", 0.0f},
      {"from outside the world, in", {0, 2, -80}, z, inf, kAllLayers, true, "wall", 85.5f},
      {"the hidden box, seen", {10, 1, -6}, -x, inf, kAllLayers, true, "hidden", 3.0f},
      {"the hidden box, filtered out", {10, 1, -6}, -x, inf, ~(1u << 8), true, "", 0.0f},
      {"only the hidden box's layer", {10, 1, -6}, -x, inf, 1u << 8, true, "hidden", 3.0f},
  };
  // By hand for the scene as built; after the moves, against the reference alone.
  auto check = [&](const std::string& when, bool by_hand) {
    for (const Case& c : cases) {
      RaycastHit ours;
      const bool a = raycast(c.from, c.dir, c.max, c.mask, ours, c.triggers);
      EXPECT_EQ(raycast_any(c.from, c.dir, c.max, c.mask, c.triggers), a) << c.what << when;
      if (by_hand && c.hits) {
        EXPECT_EQ(a ? ours.collider->game_object().name : std::string(), c.hits) << c.what;
        if (a && !std::isnan(c.at)) {
          EXPECT_NEAR(ours.distance, c.at, 2e-5f * std::max(1.0f, c.at)) << c.what;
        }
      }
      const Expected want = reference_raycast(c.from, c.dir, c.max, c.mask, c.triggers);
      if (want.unsure) continue;
      ASSERT_EQ(a, want.hit) << c.what << when;
      if (!a) continue;
      EXPECT_EQ(ours.collider.get(), want.collider->owner) << c.what << when;
      EXPECT_NEAR(ours.distance, want.distance, 1e-4f) << c.what << when;
      EXPECT_NEAR(glm::length(ours.normal - want.normal), 0.0f, 1e-4f) << c.what << when;
    }
  };
  check("", true);
  // The rays from inside see past what they start in.
  RaycastHit hit;
  ASSERT_TRUE(raycast({0, 0.6f, 0}, z, INFINITY, kDefaultRaycastLayers, hit, true));
  EXPECT_EQ(hit.collider->game_object().name, "coin");
  ASSERT_TRUE(raycast({0, 0.6f, 0}, z, INFINITY, kDefaultRaycastLayers, hit, false));
  EXPECT_EQ(hit.collider->game_object().name, "wall");
  ASSERT_TRUE(raycast({0, 2, 6}, -y, INFINITY, kAllLayers, hit, true));
  EXPECT_EQ(hit.collider->game_object().name, "ground");
  EXPECT_FALSE(raycast({0, 2, 6}, z, INFINITY, kAllLayers, hit, true));

  // Moved between queries, with no step between: the body and a static box.
  hull.transform().set_position({-6.0f, 0.8f, 2.0f});
  hull.transform().set_rotation(glm::quat(glm::radians(glm::vec3(0.0f, 90.0f, 0.0f))));
  wall.transform().set_position({0.0f, 2.0f, 6.3f});
  check(" (after the moves)", false);
  ASSERT_TRUE(raycast({-6, 0.8f, 8}, -z, INFINITY, kAllLayers, hit, true));
  EXPECT_EQ(hit.rigidbody.get(), hull.get_component<Rigidbody>());

  // No direction or no length: nothing is hit, and nothing breaks.
  EXPECT_FALSE(raycast({0, 2, 0}, glm::vec3(0.0f), INFINITY, kAllLayers, hit, true));
  EXPECT_FALSE(raycast({0, 2, 5.45f}, z, 0.0f, kAllLayers, hit, true));
  EXPECT_FALSE(raycast({0, 2, 5.45f}, z, NAN, kAllLayers, hit, true));
}

// A ray that starts inside a box or a sphere does not report it, whichever
// way it goes and however far, however the shape is turned and scaled: a
// tank's rays start inside its own hull. Bullet's own test answers so too,
// and the callers were written against it.
TEST(BulletRayTest, NeverReportsABoxOrSphereTheRayStartsInside) {
  struct Count : btCollisionWorld::RayResultCallback {
    int hits = 0;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
      ++hits;
      return r.m_hitFraction;
    }
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int cases = 0;
  for (int i = 0; i < 20000; ++i) {
    const bool sphere = i % 4 == 0;
    const btVector3 half(0.05f + 30.0f * std::fabs(u(rng) * u(rng)),
                         0.05f + 8.0f * std::fabs(u(rng) * u(rng)),
                         0.05f + 30.0f * std::fabs(u(rng) * u(rng)));
    btBoxShape box(half);
    box.setMargin(std::min(0.04f, 0.2f * half[half.minAxis()]));
    btSphereShape ball(half.x());
    btConvexShape* shape = sphere ? static_cast<btConvexShape*>(&ball) : &box;
    btQuaternion turn(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    if (i % 3 == 0) turn = btQuaternion::getIdentity();
    turn.normalize();
    const btTransform pose(turn, btVector3(60.0f * u(rng), 10.0f * u(rng), 60.0f * u(rng)));
    // A start inside, down to a millimetre from the surface.
    btVector3 local;
    if (sphere) {
      btVector3 d(u(rng), u(rng), u(rng));
      if (d.length2() < 1e-6f) continue;
      local = d.normalized() * ((half.x() - 1e-3f) * std::fabs(u(rng)));
    } else {
      const btVector3 in = box.getHalfExtentsWithMargin() - btVector3(1e-3f, 1e-3f, 1e-3f);
      if (in.x() <= 0 || in.y() <= 0 || in.z() <= 0) continue;
      local = btVector3(in.x() * u(rng), in.y() * u(rng), in.z() * u(rng));
      if (i % 5 == 0) local[i % 3] = (i % 2 ? 1 : -1) * in[i % 3];  // at the margin's edge
    }
    const btVector3 from = pose * local;
    btVector3 dir(u(rng), u(rng), u(rng));
    if (i % 7 == 0) dir.setY(0.0f);
    if (dir.length2() < 1e-6f) continue;
    dir.normalize();
    const float length = i % 2 ? 500.0f : 0.1f + 40.0f * std::fabs(u(rng));
    btCollisionObject object;
    object.setCollisionShape(shape);
    object.setWorldTransform(pose);
    Count count, ours;
    btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                    btTransform(btMatrix3x3::getIdentity(), from + dir * length),
                                    &object, shape, pose, count);
    ASSERT_EQ(count.hits, 0) << "case " << i << (sphere ? " sphere" : " box");
    physics_detail::segment_test_shape(from, from + dir * length, &object, shape, pose, ours);
    ASSERT_EQ(ours.hits, 0) << "case " << i << (sphere ? " sphere" : " box");
    ++cases;
  }
  EXPECT_GT(cases, 15000);
}

// The walk's own form of Bullet's slab test answers as btRayAabb2 does, to
// the bit, for boxes met, missed, grazed, entered along a face and from
// inside, and for directions with zero parts.
TEST(RayBoxTest, SameAsBulletsSlabTest) {
  auto bullet = [](const btVector3& from, const btVector3& to, const btVector3& lo,
                   const btVector3& hi, btScalar& tmin) {
    btVector3 dir = to - from;
    dir.normalize();
    btVector3 inv;
    unsigned int sign[3];
    for (int i = 0; i < 3; ++i) {
      inv[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      sign[i] = inv[i] < btScalar(0);
    }
    const btVector3 bounds[2] = {lo, hi};
    tmin = 1;
    return btRayAabb2(from, inv, sign, bounds, tmin, 0, dir.dot(to - from));
  };
  struct Case {
    btVector3 from, to, lo, hi;
  };
  std::vector<Case> cases = {
      {{-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},   // straight through
      {{-5, 1, 0.5f}, {5, 1, 0.5f}, {0, 0, 0}, {1, 1, 1}},         // along the top face
      {{-5, 1, 1}, {5, 1, 1}, {0, 0, 0}, {1, 1, 1}},               // along an edge
      {{-5, 1.0001f, 0.5f}, {5, 1.0001f, 0.5f}, {0, 0, 0}, {1, 1, 1}},  // just over
      {{0.5f, 0.5f, 0.5f}, {3, 2, 1}, {0, 0, 0}, {1, 1, 1}},       // from inside
      {{0, 0.5f, 0.5f}, {-3, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},   // from a face, away
      {{-5, 0.5f, 0.5f}, {-1, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},  // short of it
      {{-5, 0.5f, 0.5f}, {0, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},   // ends on its face
      {{2, 2, 2}, {-1, -1, -1}, {0, 0, 0}, {1, 1, 1}},             // through a corner
      {{-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, {0, 0.5f, 0}, {1, 0.5f, 1}},  // a flat box
      {{-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}},  // a point
      {{0, 10, 0}, {0, -10, 0}, {-100, -1, -100}, {100, 0, 100}},  // straight down
      {{0, -0.0f, 0}, {5, -0.0f, 0}, {-1, -0.0f, -1}, {1, 0.0f, 1}},  // signed zeros
      {{-5, 0.5f, 0.5f}, {5, 0.5f, 0.5f}, {2, 0, 0}, {2, 1, 1}},   // a box of no thickness
      {{1, 0, 0.5f}, {-4, 5, 0.5f}, {0, 0, 0}, {1, 1, 1}},  // enters on two planes at once (-0, +0)
      {{0, 1, 0.5f}, {5, -4, 0.5f}, {0, 0, 0}, {1, 1, 1}},  // the same, the other way (+0, -0)
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-20.0f, 20.0f);
  for (int i = 0; i < 20000; ++i) {
    btVector3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    btVector3 from(u(rng), u(rng), u(rng)), to(u(rng), u(rng), u(rng));
    if (i % 4 == 0) to[i % 3] = from[i % 3];          // a zero part of the direction
    if (i % 8 == 0) from[(i + 1) % 3] = a[(i + 1) % 3];  // on a box's plane
    if (i % 16 == 0) to = from + (to - from) * 1e-4f;  // a short one
    if ((to - from).length2() == 0) continue;
    btVector3 lo = a, hi = a;
    lo.setMin(b);
    hi.setMax(b);
    cases.push_back({from, to, lo, hi});
  }
  int met = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    btScalar ours = -7, theirs = -7;
    const bool a = physics_detail::segment_enters_box(c.from, c.to, c.lo, c.hi, ours);
    const bool b = bullet(c.from, c.to, c.lo, c.hi, theirs);
    ASSERT_EQ(a, b) << "case " << i;
    if (!a) continue;
    ++met;
    EXPECT_EQ(0, std::memcmp(&ours, &theirs, sizeof ours)) << "case " << i << ": " << ours
                                                            << " against " << theirs;
  }
  EXPECT_GT(met, 2000);
}

// The walk's test of one box or sphere against the reference, from any closest
// fraction so far: long thin boxes, rays that start next to a face, long rays
// and level ones, the kinds where Bullet's iterative test gives up on boxes a
// ray plainly enters and reports boxes it passes well clear of. Hits go to
// the callback as Bullet hands its own: a normal in world space, no part.
TEST(RayShapeTest, BoxesAndSpheresAreMetWhereTheRayEntersThem) {
  struct Hit : btCollisionWorld::RayResultCallback {
    int hits = 0;
    btScalar fraction = -1;
    btVector3 normal{0, 0, 0};
    bool in_world = false;
    const void* info = nullptr;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool world) override {
      ++hits;
      fraction = r.m_hitFraction;
      normal = r.m_hitNormalLocal;
      in_world = world;
      info = r.m_localShapeInfo;
      m_closestHitFraction = r.m_hitFraction;
      return r.m_hitFraction;
    }
  };
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f), u01(0.0f, 1.0f);
  auto spread = [&](float lo, float hi) { return lo * std::pow(hi / lo, u01(rng)); };
  int hits = 0, compared = 0, bullet_gave_up = 0, bullet_clear = 0;
  for (int i = 0; i < 60000; ++i) {
    const btVector3 half(spread(0.05f, 150.0f), spread(0.05f, 150.0f), spread(0.05f, 150.0f));
    btBoxShape box(half);
    btSphereShape ball(spread(0.05f, 20.0f));
    const bool sphere = i % 3 == 0;
    btConvexShape* shape = sphere ? static_cast<btConvexShape*>(&ball) : &box;
    btQuaternion turn(u(rng), u(rng), u(rng), u(rng) + 1.5f);
    if (i % 2 == 0) turn = btQuaternion::getIdentity();
    turn.normalize();
    const btTransform pose(turn, btVector3(200 * u(rng), 20 * u(rng), 200 * u(rng)));
    const btVector3 extent = sphere ? btVector3(1, 1, 1) * ball.getRadius() : half;
    btVector3 a(2 * extent.x() * u(rng), 2 * extent.y() * u(rng), 2 * extent.z() * u(rng));
    btVector3 b(2 * extent.x() * u(rng), 2 * extent.y() * u(rng), 2 * extent.z() * u(rng));
    if (i % 11 == 0) a[i % 3] = (a[i % 3] < 0 ? -1 : 1) * (extent[i % 3] + spread(0.001f, 0.3f));
    if (i % 6 == 1) {  // from outside a face into the middle
      a = btVector3(extent.x() * u(rng), extent.y() * u(rng), extent.z() * u(rng));
      a[i % 3] = (u(rng) < 0 ? -1 : 1) * (extent[i % 3] + spread(0.6f, 3.0f));
      b = btVector3(0.4f * extent.x() * u(rng), 0.4f * extent.y() * u(rng),
                    0.4f * extent.z() * u(rng));
    }
    btVector3 from = pose * a, to = pose * b;
    if (i % 5 == 0) to = from + (to - from) * 50.0f;  // a long one
    if (i % 7 == 0) to.setY(from.y());                // a level one
    if ((to - from).length2() == 0) continue;
    btCollisionObject object;
    object.setCollisionShape(shape);
    object.setWorldTransform(pose);
    Hit ours, bullet;
    const btScalar closest = i % 4 == 0 ? u01(rng) : 1.0f;
    ours.m_closestHitFraction = bullet.m_closestHitFraction = closest;
    physics_detail::segment_test_shape(from, to, &object, shape, pose, ours);
    const ShapeHit want = shape_reference(from, to, &object, shape, pose);
    if (want.unsure) continue;
    ++compared;
    const double length = (to - from).length();
    // Only a hit nearer than the closest so far is handed on.
    const bool nearer = want.met && want.t < closest;
    ASSERT_EQ(ours.hits, nearer ? 1 : 0)
        << "case " << i << (sphere ? " sphere" : " box") << ": at " << ours.fraction
        << ", the reference " << (want.met ? want.t : -1.0) << " of " << length;
    if (!nearer) {
      EXPECT_EQ(ours.m_closestHitFraction, closest) << "case " << i;
      continue;
    }
    ++hits;
    // Float sums in the shape's frame, at these distances, and more so for a
    // ray that meets a face at a slant.
    const double scale = std::max({1.0, length, double(from.length()), double(pose.getOrigin().length()),
                                   double(extent.length())});
    const double slant = std::fabs(glm::dot(glm::normalize(dv(to - from)), want.normal));
    const double within = 4e-6 * scale / std::max(slant, 1e-3);
    EXPECT_NEAR(ours.fraction * length, want.t * length, within) << "case " << i;
    EXPECT_EQ(ours.m_closestHitFraction, ours.fraction);
    EXPECT_TRUE(ours.in_world);
    EXPECT_EQ(ours.info, nullptr);
    if (want.edge > within) {  // else either face may be the one it met
      EXPECT_NEAR(glm::length(dv(ours.normal) - want.normal), 0.0, 1e-5) << "case " << i;
    }
    // Where Bullet's own test says otherwise (it answers every other shape).
    btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                    btTransform(btMatrix3x3::getIdentity(), to), &object, shape,
                                    pose, bullet);
    if (!bullet.hits) ++bullet_gave_up;
  }
  for (int i = 0; i < 20000; ++i) {
    // Level rays over a wide flat box, clear of it: Bullet reports some of them.
    btBoxShape slab(btVector3(100.0f, 0.5f, 50.0f));
    btCollisionObject object;
    object.setCollisionShape(&slab);
    object.setWorldTransform(btTransform::getIdentity());
    const btVector3 from(150 * u(rng), 0.65f + 0.5f * u01(rng), 80 * u(rng));
    const btVector3 to = from + btVector3(u(rng), 0.005f * u(rng), u(rng)).normalized() *
                                    (50.0f + 300.0f * u01(rng));
    if (std::min(from.y(), to.y()) <= 0.6f) continue;
    Hit ours, bullet;
    physics_detail::segment_test_shape(from, to, &object, &slab, object.getWorldTransform(), ours);
    btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                    btTransform(btMatrix3x3::getIdentity(), to), &object, &slab,
                                    object.getWorldTransform(), bullet);
    ASSERT_EQ(ours.hits, 0) << "level ray " << i << " passes over the slab";
    bullet_clear += bullet.hits;
  }
  EXPECT_GT(compared, 55000);
  EXPECT_GT(hits, 10000);
  EXPECT_GT(bullet_gave_up, 100);  // the cases hold rays Bullet's test gave up on
  EXPECT_GT(bullet_clear, 3);      // and rays it reports clear of the box
}

// Rays into a long box that Bullet's iterative test gave up on (no hit at all):
// from 0.17 outside a 200 x 4 x 2 wall's face, down into its middle, as a
// tank's ground ray onto a narrow slab goes. Each meets the face it crosses,
// worked out by hand: z goes from -1.173 to -0.547 and crosses the face at
// z = -1 (0.173 of 0.626 of the way), where y and x are well inside.
TEST(RayShapeTest, MeetsALongBoxWhereBulletsTestGaveUp) {
  struct Count : btCollisionWorld::RayResultCallback {
    int hits = 0;
    btScalar fraction = -1;
    btVector3 normal{0, 0, 0};
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
      ++hits;
      fraction = r.m_hitFraction;
      normal = r.m_hitNormalLocal;
      return r.m_hitFraction;
    }
  };
  struct Case {
    btVector3 half, from, to;
    int bullet_hits;   // what Bullet's own test reports
    btScalar fraction;  // where the ray crosses the face z = -1
  };
  const Case cases[] = {
      {{100, 2, 1}, {2.107f, 1.5f, -1.173f}, {2.013f, 0.69f, -0.547f}, 0, 0.173f / 0.626f},  // a wall
      {{100, 2, 1}, {2.107f, 0.0f, -1.5f}, {2.013f, 0.0f, -0.547f}, 1, 0.5f / 0.953f},       // level
      {{1, 2, 1}, {0.107f, 1.5f, -1.173f}, {0.013f, 0.69f, -0.547f}, 1, 0.173f / 0.626f},    // short box
  };
  for (const Case& c : cases) {
    btBoxShape box(c.half);
    btCollisionObject object;
    object.setCollisionShape(&box);
    object.setWorldTransform(btTransform::getIdentity());
    Count bullet, ours;
    btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), c.from),
                                    btTransform(btMatrix3x3::getIdentity(), c.to), &object, &box,
                                    btTransform::getIdentity(), bullet);
    EXPECT_EQ(bullet.hits, c.bullet_hits) << "box " << c.half.x() << " from " << c.from.y();
    physics_detail::segment_test_shape(c.from, c.to, &object, &box, btTransform::getIdentity(),
                                       ours);
    ASSERT_EQ(ours.hits, 1) << "box " << c.half.x() << " from " << c.from.y();
    EXPECT_NEAR(ours.fraction, c.fraction, 1e-5f);
    EXPECT_NEAR((ours.normal - btVector3(0, 0, -1)).length(), 0.0f, 1e-6f);
  }
}

}  // namespace
}  // namespace tq
