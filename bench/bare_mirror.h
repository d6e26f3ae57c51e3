// A bare Bullet world that mirrors the engine's: the same collision objects
// (sharing their shapes), with the same flags, filters, masses, damping,
// friction and continuous collision, put each frame where the engine's are and
// moving as they move; then the physics steps, rays and sphere overlaps the
// engine was asked for in its last frame, replayed in plain Bullet calls
// (stepSimulation, rayTest with Bullet's closest-hit callback, contactTest).
// What a frame of the game costs beyond that is the engine's and the game's.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <unordered_map>

#include "physics/physics_world.h"

namespace tq::bench {

class BareMirror {
 public:
  BareMirror() : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(physics_detail::world().world->getGravity());
    world_.setForceUpdateAllAabbs(false);
  }
  ~BareMirror() {
    for (auto& [src, copy] : copies_) take_out(copy);
  }
  BareMirror(const BareMirror&) = delete;
  BareMirror& operator=(const BareMirror&) = delete;

  // Adds what the engine's world gained, drops what it lost, and copies every
  // object's pose and velocities (untimed work: it stands for nothing).
  void sync() {
    ++generation_;
    btCollisionObjectArray& all = physics_detail::world().world->getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      btCollisionObject* src = all[i];
      auto it = copies_.find(src);
      if (it != copies_.end() && it->second.shape != src->getCollisionShape()) {
        take_out(it->second);
        copies_.erase(it);
        it = copies_.end();
      }
      if (it == copies_.end()) it = copies_.emplace(src, make_copy(*src)).first;
      it->second.seen = generation_;
      follow(*src, it->second);
    }
    for (auto it = copies_.begin(); it != copies_.end();) {
      if (it->second.seen == generation_) {
        ++it;
        continue;
      }
      take_out(it->second);
      it = copies_.erase(it);
    }
  }

  // The engine's last frame in bare Bullet: its steps, then its queries.
  void replay(const physics_detail::QueryLog& log) {
    const auto t0 = std::chrono::steady_clock::now();
    for (float dt : log.steps) world_.stepSimulation(dt, 0, dt);
    const auto t1 = std::chrono::steady_clock::now();
    for (const auto& r : log.rays) {
      btCollisionWorld::ClosestRayResultCallback cb(r.from, r.to);
      world_.rayTest(r.from, r.to, cb);
      hits_ += cb.hasHit();
    }
    for (const auto& s : log.spheres) {
      btSphereShape sphere(s.radius);
      btCollisionObject probe;
      probe.setCollisionShape(&sphere);
      probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), s.centre));
      Touches cb;
      world_.contactTest(&probe, cb);
      hits_ += cb.count;
    }
    step_time_ += t1 - t0;
    query_time_ += std::chrono::steady_clock::now() - t1;
  }
  // Time spent so far in the replays' steps and in their queries.
  std::chrono::duration<double> step_time() const { return step_time_; }
  std::chrono::duration<double> query_time() const { return query_time_; }

  int objects() const { return static_cast<int>(copies_.size()); }
  long long hits() const { return hits_; }

 private:
  struct Copy {
    std::unique_ptr<btCollisionObject> object;
    const btCollisionShape* shape = nullptr;
    btTransform placed;
    unsigned seen = 0;
  };
  struct Touches : btCollisionWorld::ContactResultCallback {
    int count = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
      if (cp.getDistance() <= 0) ++count;
      return 0;
    }
  };

  Copy make_copy(btCollisionObject& src) {
    Copy c;
    c.shape = src.getCollisionShape();
    const btBroadphaseProxy* proxy = src.getBroadphaseHandle();
    const int group = proxy ? proxy->m_collisionFilterGroup : btBroadphaseProxy::DefaultFilter;
    const int mask = proxy ? proxy->m_collisionFilterMask : btBroadphaseProxy::AllFilter;
    if (const btRigidBody* body = btRigidBody::upcast(&src)) {
      const btScalar inv_mass = body->getInvMass();
      const btVector3 inv_inertia = body->getInvInertiaDiagLocal();
      auto inverse = [](btScalar v) { return v > 0 ? 1 / v : btScalar(0); };
      btRigidBody::btRigidBodyConstructionInfo ci(
          inverse(inv_mass), nullptr, src.getCollisionShape(),
          btVector3(inverse(inv_inertia.x()), inverse(inv_inertia.y()), inverse(inv_inertia.z())));
      ci.m_startWorldTransform = src.getWorldTransform();
      ci.m_friction = src.getFriction();
      ci.m_restitution = src.getRestitution();
      ci.m_linearDamping = body->getLinearDamping();
      ci.m_angularDamping = body->getAngularDamping();
      auto copy = std::make_unique<btRigidBody>(ci);
      copy->setCollisionFlags(src.getCollisionFlags());
      copy->setFlags(body->getFlags());
      copy->setAngularFactor(body->getAngularFactor());
      copy->setLinearFactor(body->getLinearFactor());
      copy->setCcdSweptSphereRadius(src.getCcdSweptSphereRadius());
      copy->setCcdMotionThreshold(src.getCcdMotionThreshold());
      copy->forceActivationState(src.getActivationState());
      world_.addRigidBody(copy.get(), group, mask);
      copy->setGravity(body->getGravity());
      c.object = std::move(copy);
    } else {
      auto copy = std::make_unique<btCollisionObject>();
      copy->setCollisionShape(src.getCollisionShape());
      copy->setCollisionFlags(src.getCollisionFlags());
      copy->setFriction(src.getFriction());
      copy->setRestitution(src.getRestitution());
      copy->setWorldTransform(src.getWorldTransform());
      copy->forceActivationState(src.getActivationState());
      world_.addCollisionObject(copy.get(), group, mask);
      c.object = std::move(copy);
    }
    c.placed = src.getWorldTransform();
    return c;
  }

  void follow(const btCollisionObject& src, Copy& c) {
    btCollisionObject& o = *c.object;
    const btTransform& t = src.getWorldTransform();
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(src.getInterpolationWorldTransform());
    if (const btRigidBody* body = btRigidBody::upcast(&src)) {
      auto& copy = static_cast<btRigidBody&>(o);
      copy.setLinearVelocity(body->getLinearVelocity());
      copy.setAngularVelocity(body->getAngularVelocity());
      copy.setInterpolationLinearVelocity(body->getInterpolationLinearVelocity());
      copy.setInterpolationAngularVelocity(body->getInterpolationAngularVelocity());
      if (src.getActivationState() != o.getActivationState())
        o.forceActivationState(src.getActivationState());
    }
    // Bullet moves the bounds of what it moves itself; the rest (static and
    // kinematic objects put somewhere else) is ours to tell it about.
    const bool moved = !(t.getOrigin() == c.placed.getOrigin()) ||
                       !(t.getBasis()[0] == c.placed.getBasis()[0]) ||
                       !(t.getBasis()[1] == c.placed.getBasis()[1]) ||
                       !(t.getBasis()[2] == c.placed.getBasis()[2]);
    if (moved && o.isStaticOrKinematicObject()) world_.updateSingleAabb(&o);
    c.placed = t;
  }

  void take_out(Copy& c) {
    if (auto* body = btRigidBody::upcast(c.object.get()))
      world_.removeRigidBody(body);
    else
      world_.removeCollisionObject(c.object.get());
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::unordered_map<const btCollisionObject*, Copy> copies_;
  unsigned generation_ = 0;
  long long hits_ = 0;
  std::chrono::steady_clock::duration step_time_{}, query_time_{};
};

}  // namespace tq::bench
