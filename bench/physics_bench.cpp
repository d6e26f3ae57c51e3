// One physics step of a scene like a full match, through the engine's physics
// layer and, side by side, the same bodies in bare Bullet code: 20 box tanks
// driven by setting velocities, 40 missiles with continuous collision, 40
// coin triggers, 150 static boxes on a ground slab and 160 rays a step.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "BulletCollision/CollisionDispatch/btManifoldResult.h"
#include "bench/side_by_side.h"
#include "core/object_store.h"
#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "physics/physics_internal.h"

namespace {

// Builds one random layout, turns it into an engine scene and a bare Bullet scene, and times their
// steps alone or in turn. A step first steers the tanks and sends spent missiles back, then
// advances the physics by a fixed time, then casts the rays from the new positions. Sizes, masses
// and speeds are written out in both scenes, so a change to one must be made in the other or the
// ratio compares different work.
constexpr float kStep = 0.02f;
constexpr int kTanks = 20;
constexpr int kMissiles = 40;
constexpr int kTriggers = 40;
constexpr int kStatics = 150;
constexpr int kExtraRays = 100;  // 3 rays per tank make the other 60
constexpr float kArena = 50.0f;
// A missile covers 60 * 0.02 = 1.2 units a step, eight times its 0.15 radius, so without
// continuous collision it could jump through thin things.
constexpr float kMissileSpeed = 60.0f;
constexpr float kTankSpeed = 8.0f;
// Radians a second: with kTankSpeed an unhindered tank drives a circle of radius 8 / 0.5 = 16
// units.
constexpr float kTankTurn = 0.5f;

// The same scene for both sides: a small deterministic generator.
struct Lcg {
  uint32_t s = 12345;
  float next(float lo, float hi) {
    // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus. From 12345 the first
    // state is 87628868.
    s = s * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, giving a fraction from 0 up to just under 1. The first
    // state gives 342300 / 16777216, about 0.0204, so a first next(1, 4) returns about 1.06.
    return lo + (hi - lo) * static_cast<float>(s >> 8) / static_cast<float>(1u << 24);
  }
};

struct Layout {
  struct Box {
    glm::vec3 at, size;
  };
  std::vector<Box> statics;
  std::vector<glm::vec3> triggers, tanks, missiles, missile_dirs, ray_points;
  // All the lists draw from one generator in turn, so changing a count or adding a draw shifts
  // everything drawn after it. Nothing keeps the random places apart, so bodies may start
  // overlapped.
  Layout() {
    Lcg r;
    for (int i = 0; i < kStatics; ++i) {
      glm::vec3 size(r.next(1, 4), r.next(1, 3), r.next(1, 4));
      // Half its height up, a box stands on the ground, whose top is at y = 0: a box 2 high is
      // centred at 1.
      statics.push_back({glm::vec3(r.next(-kArena, kArena), size.y * 0.5f, r.next(-kArena, kArena)), size});
    }
    for (int i = 0; i < kTriggers; ++i)
      triggers.push_back(glm::vec3(r.next(-kArena, kArena), 0.75f, r.next(-kArena, kArena)));
    for (int i = 0; i < kTanks; ++i)
      tanks.push_back(glm::vec3(r.next(-kArena, kArena), 0.55f, r.next(-kArena, kArena)));
    for (int i = 0; i < kMissiles; ++i) {
      missiles.push_back(glm::vec3(r.next(-kArena, kArena), 1.0f, r.next(-kArena, kArena)));
      float a = r.next(0, 6.2831853f);
      // A level direction of length 1, so multiplying by kMissileSpeed gives exactly the launch
      // speed.
      missile_dirs.push_back(glm::vec3(std::sin(a), 0.0f, std::cos(a)));
    }
    for (int i = 0; i < kExtraRays; ++i)
      ray_points.push_back(glm::vec3(r.next(-kArena, kArena), 10.0f, r.next(-kArena, kArena)));
  }
};

// True past 60 units from the centre on x or z, or below 30 units a second, as after a crash. The
// ground reaches 70, so a missile is sent back before it leaves the slab. Height is not tested.
bool out_of_play(const glm::vec3& p, float speed) {
  return std::abs(p.x) > kArena + 10 || std::abs(p.z) > kArena + 10 || speed < kMissileSpeed * 0.5f;
}

// --- through the engine ----------------------------------------------------------

class ContactCount : public tq::Behaviour {
  TQ_COMPONENT(ContactCount)
 public:
  int calls = 0;
  void on_collision_enter(const tq::Collision&) override { ++calls; }
  void on_collision_exit(const tq::Collision&) override { ++calls; }
  void on_trigger_enter(tq::Collider&) override { ++calls; }
  void on_trigger_exit(tq::Collider&) override { ++calls; }
};
TQ_TYPE(ContactCount) { return tq::TypeBuilder<ContactCount>("ContactCount"); }

struct EngineScene {
  // Plain pointers to components of objects made through the engine; they are of no use once the
  // destructor has reset the store.
  std::vector<tq::Rigidbody*> tanks, missiles;
  std::vector<glm::vec3> spawn, dirs, ray_points;
  int hits = 0;

  // Relies on the engine's global world and object store, so two EngineScenes must not be alive at
  // once. Pending starts run last, when every object has its components, so they fall outside the
  // timed loop.
  explicit EngineScene(const Layout& l) {
    using namespace tq;
    physics_internal::reset_world();
    GameObject& ground = create_object("ground");
    ground.transform().set_position(glm::vec3(0, -0.5f, 0));
    // Full sizes here, half sizes in Bullet: 2 * 50 + 40 = 140 across, the same slab as the bare
    // scene's half width of 70.
    Collider::add_box(ground, glm::vec3(2 * kArena + 40, 1, 2 * kArena + 40));
    for (const auto& b : l.statics) {
      GameObject& o = create_object("wall");
      o.transform().set_position(b.at);
      Collider::add_box(o, b.size);
    }
    for (const glm::vec3& p : l.triggers) {
      GameObject& o = create_object("coin");
      o.transform().set_position(p);
      Collider::add_box(o, glm::vec3(1)).is_trigger = true;
    }
    for (const glm::vec3& p : l.tanks) {
      GameObject& o = create_object("Tank");
      o.transform().set_position(p);
      Collider::add_box(o, glm::vec3(2, 1, 3));
      Rigidbody& rb = o.add_component<Rigidbody>();
      rb.set_mass(100);
      rb.set_center_of_mass(glm::vec3(0, -0.5f, 0));
      o.add_component<ContactCount>();
      tanks.push_back(&rb);
    }
    for (size_t i = 0; i < l.missiles.size(); ++i) {
      GameObject& o = create_object("misil");
      o.transform().set_position(l.missiles[i]);
      Collider::add_sphere(o, 0.15f);
      Rigidbody& rb = o.add_component<Rigidbody>();
      rb.set_use_gravity(false);
      rb.set_continuous(true);
      rb.set_velocity(l.missile_dirs[i] * kMissileSpeed);
      o.add_component<ContactCount>();
      missiles.push_back(&rb);
    }
    spawn = l.missiles;
    dirs = l.missile_dirs;
    ray_points = l.ray_points;
    ObjectStore::get().run_pending_starts();
  }
  // The objects go before the world is reset, and the next scene starts from an empty store.
  ~EngineScene() {
    tq::ObjectStore::get().reset_all();
    tq::physics_internal::reset_world();
  }

  void step() {
    using namespace tq;
    for (Rigidbody* rb : tanks) {
      Transform& t = rb->transform();
      glm::vec3 v = t.forward() * kTankSpeed;
      // Only the level part of the velocity is driven. The vertical part is kept, so gravity and
      // bumps still act on the tank; the spin below likewise keeps its x and z.
      rb->set_velocity(glm::vec3(v.x, rb->velocity().y, v.z));
      glm::vec3 w = rb->angular_velocity();
      rb->set_angular_velocity(glm::vec3(w.x, kTankTurn, w.z));
    }
    for (size_t i = 0; i < missiles.size(); ++i) {
      Rigidbody* rb = missiles[i];
      // Judged on where the previous step left the missile, so a respawned one flies from its
      // start point in this same step.
      if (out_of_play(rb->transform().position(), glm::length(rb->velocity()))) {
        rb->transform().set_position(spawn[i]);
        rb->set_velocity(dirs[i] * kMissileSpeed);
      }
    }
    physics_internal::step(kStep);
    rays();
  }
  void rays() {
    using namespace tq;
    RaycastHit hit;
    for (Rigidbody* rb : tanks) {
      Transform& t = rb->transform();
      glm::vec3 p = t.position();
      hits += raycast(p, -t.up(), 2.0f, kDefaultRaycastLayers, hit);
      hits += raycast(p, t.forward(), 5.0f, kDefaultRaycastLayers, hit);
      hits += raycast(p, t.forward(), hit);
    }
    // These start 10 up, above the tallest box, and within the slab's edges, so each one hits at
    // least the ground.
    for (const glm::vec3& p : ray_points) hits += raycast(p, glm::vec3(0, -1, 0), hit);
  }
};

// --- bare Bullet -----------------------------------------------------------------

btScalar average_friction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar average_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

btVector3 bt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

// Member order matters: the world holds pointers to the four members above it, so it is built
// after them and destroyed before them. Objects are declared after shapes, so they are gone before
// the shapes they point to.
struct BareScene {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<btRigidBody*> tanks, missiles;
  std::vector<btVector3> spawn, dirs, ray_points;
  int hits = 0;
  int touching = 0;

  // Adds a fixed box given by its half sizes; a trigger still produces contacts but pushes
  // nothing. The transform must be set before the object joins the world, since its bounds are
  // computed then and a sleeping object's are not refreshed later.
  void add_static(const btVector3& at, const btVector3& half, bool trigger) {
    shapes.push_back(std::make_unique<btBoxShape>(half));
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shapes.back().get());
    o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o->setCollisionFlags(flags);
    o->setFriction(0.6f);
    o->setActivationState(ISLAND_SLEEPING);
    // Fixed things are not paired with one another, so boxes resting on the ground or overlapping
    // cost no contact work.
    world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    objects.push_back(std::move(o));
  }
  // Makes a moving body whose origin is its centre of mass. The body only points to the shape, so
  // the caller must keep that alive in `shapes`; the returned pointer is owned by `objects`.
  btRigidBody* add_body(btCollisionShape* shape, float mass, const btVector3& at) {
    btVector3 inertia;
    shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), at);
    ci.m_friction = 0.6f;
    // Bullet scales spin by (1 - damping) to the power of the step time, so this value, about
    // 0.0488, decays it as exp(-0.05 t): a factor of about 0.999 for a 0.02 step.
    ci.m_angularDamping = 1.0f - std::exp(-0.05f);
    auto b = std::make_unique<btRigidBody>(ci);
    // Keeps a body from falling asleep, so the load does not drop when something comes to rest.
    b->setActivationState(DISABLE_DEACTIVATION);
    btRigidBody* raw = b.get();
    world.addRigidBody(raw);
    objects.push_back(std::move(b));
    return raw;
  }

  explicit BareScene(const Layout& l) {
    // These two callbacks are globals of Bullet, not settings of this world: they apply to every
    // Bullet world in the process and stay set after this scene is destroyed.
    gCalculateCombinedFrictionCallback = average_friction;
    gCalculateCombinedRestitutionCallback = average_restitution;
    world.setGravity(btVector3(0, -9.81f, 0));
    // Bounds are refreshed for active objects only, which spares the 191 fixed ones each step.
    world.setForceUpdateAllAabbs(false);
    add_static(btVector3(0, -0.5f, 0), btVector3(kArena + 20, 0.5f, kArena + 20), false);
    for (const auto& b : l.statics) add_static(bt(b.at), bt(b.size * 0.5f), false);
    for (const glm::vec3& p : l.triggers) add_static(bt(p), btVector3(0.5f, 0.5f, 0.5f), true);
    // A tank's centre of mass sits 0.5 below its origin: its box is a child
    // lifted by 0.5 in a compound.
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(1, 0.5f, 1.5f)));
    btCollisionShape* tank_box = shapes.back().get();
    for (const glm::vec3& p : l.tanks) {
      auto compound = std::make_unique<btCompoundShape>(true, 1);
      compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)),
                              tank_box);
      // A tank laid out at y = 0.55 gets its body at 0.05, and the lifted box is centred at 0.55
      // again. The compound is moved into `shapes` afterwards; that moves the pointer, not the
      // shape, so the body's pointer stays good.
      tanks.push_back(add_body(compound.get(), 100, bt(p) - btVector3(0, 0.5f, 0)));
      shapes.push_back(std::move(compound));
    }
    shapes.push_back(std::make_unique<btSphereShape>(0.15f));
    btCollisionShape* ball = shapes.back().get();
    for (size_t i = 0; i < l.missiles.size(); ++i) {
      btRigidBody* b = add_body(ball, 1, bt(l.missiles[i]));
      // Adding a body to the world gives it the world's gravity, so gravity is cleared after
      // add_body. The flag keeps a later change of world gravity from bringing it back.
      b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b->setGravity(btVector3(0, 0, 0));
      b->setCcdSweptSphereRadius(0.9f * 0.15f);
      // The sweep runs when a step moves the body more than 0.075 units, which is above 3.75 units
      // a second; at full speed it moves 1.2.
      b->setCcdMotionThreshold(0.5f * 0.15f);
      b->setLinearVelocity(bt(l.missile_dirs[i]) * kMissileSpeed);
      missiles.push_back(b);
      spawn.push_back(bt(l.missiles[i]));
      dirs.push_back(bt(l.missile_dirs[i]));
    }
    for (const glm::vec3& p : l.ray_points) ray_points.push_back(bt(p));
  }
  // Every object leaves the world here because the `objects` vector is destroyed before `world`,
  // which would otherwise be left pointing at freed bodies.
  ~BareScene() {
    for (auto& o : objects) {
      if (auto* b = btRigidBody::upcast(o.get())) world.removeRigidBody(b);
      else world.removeCollisionObject(o.get());
    }
  }

  bool ray(const btVector3& from, const btVector3& to) {
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    world.rayTest(from, to, cb);
    return cb.hasHit();
  }

  void step() {
    for (btRigidBody* b : tanks) {
      btVector3 f = b->getWorldTransform().getBasis() * btVector3(0, 0, 1) * kTankSpeed;
      b->setLinearVelocity(btVector3(f.x(), b->getLinearVelocity().y(), f.z()));
      btVector3 w = b->getAngularVelocity();
      b->setAngularVelocity(btVector3(w.x(), kTankTurn, w.z()));
    }
    for (size_t i = 0; i < missiles.size(); ++i) {
      btRigidBody* b = missiles[i];
      btVector3 p = b->getWorldTransform().getOrigin();
      if (out_of_play(glm::vec3(p.x(), p.y(), p.z()), b->getLinearVelocity().length())) {
        btTransform t(btQuaternion::getIdentity(), spawn[i]);
        b->setWorldTransform(t);
        // Bullet keeps a separate transform for interpolation that setWorldTransform does not
        // change, so it is moved to the start point as well.
        b->setInterpolationWorldTransform(t);
        b->setLinearVelocity(dirs[i] * kMissileSpeed);
      }
    }
    // With no substeps allowed, Bullet takes one step of exactly the time given and carries no
    // remainder over, so each call does the same amount of stepping.
    world.stepSimulation(kStep, 0, kStep);
    // The least a game needs from the contacts: which pairs touch.
    touching = 0;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      for (int j = 0; j < m->getNumContacts(); ++j)
        if (m->getContactPoint(j).getDistance() <= 0.01f) {
          ++touching;
          break;
        }
    }
    rays();
  }
  void rays() {
    for (btRigidBody* b : tanks) {
      const btTransform& t = b->getWorldTransform();
      btVector3 p = t.getOrigin() + t.getBasis() * btVector3(0, 0.5f, 0);  // the tank's origin
      btVector3 up = t.getBasis() * btVector3(0, 1, 0);
      btVector3 fwd = t.getBasis() * btVector3(0, 0, 1);
      hits += ray(p, p - up * 2.0f);
      hits += ray(p, p + fwd * 5.0f);
      // Bullet rays need an end point, so 1000 units stands in for unlimited; the slab is under
      // 200 from corner to corner.
      hits += ray(p, p + fwd * 1000.0f);
    }
    for (const btVector3& p : ray_points) hits += ray(p, p - btVector3(0, 1000, 0));
  }
};

// Built on the first call and shared by every benchmark here, so all scenes start from identical
// places.
const Layout& layout() {
  static Layout l;
  return l;
}

// One simulated second: the tanks drop the 0.05 to the ground and missiles begin to hit or respawn
// before timing starts.
constexpr int kWarmUpSteps = 50;

// The scene is built and warmed up before the state loop, where timing begins. The library may
// call the function several times to settle the iteration count, and each call starts from a fresh
// scene.
void BM_EngineStep(benchmark::State& state) {
  EngineScene scene(layout());
  for (int i = 0; i < kWarmUpSteps; ++i) scene.step();
  for (auto _ : state) scene.step();
  // Uses the ray results, so the compiler cannot drop the work that produced them.
  benchmark::DoNotOptimize(scene.hits);
}
BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);

void BM_BareBulletStep(benchmark::State& state) {
  BareScene scene(layout());
  for (int i = 0; i < kWarmUpSteps; ++i) scene.step();
  for (auto _ : state) scene.step();
  benchmark::DoNotOptimize(scene.hits);
}
BENCHMARK(BM_BareBulletStep)->Unit(benchmark::kMicrosecond);

// The engine's scene and the bare one, both warmed up, then `ours` and
// `bare` run on them in turn (tq::bench::SideBySide); `ratio` is engine time
// over bare time.
template <class Ours, class Bare>
void engine_over_bare(benchmark::State& state, Ours ours_work, Bare bare_work) {
  EngineScene ours(layout());
  BareScene bare(layout());
  for (int i = 0; i < kWarmUpSteps; ++i) ours.step(), bare.step();
  tq::bench::SideBySide timer;
  // The benchmark's own time covers both works together; the split is in the counters.
  timer.run(state, [&] { ours_work(ours); }, [&] { bare_work(bare); });
  timer.report(state, "engine", "bare");
  benchmark::DoNotOptimize(ours.hits + bare.hits);
}

// Both scenes stepped in turn, so both see the same machine load.
void BM_EngineOverBare(benchmark::State& state) {
  engine_over_bare(state, [](EngineScene& s) { s.step(); }, [](BareScene& s) { s.step(); });
}
BENCHMARK(BM_EngineOverBare)->Unit(benchmark::kMicrosecond);

// The step's 160 rays alone (ground, obstacle and unlimited sight rays of
// each tank, long rays down), the engine's against Bullet's world ray test on
// the same scene, in turn.
void BM_RaysOverBare(benchmark::State& state) {
  // No physics step runs between iterations, so the bodies stay where the warm-up left them and
  // each iteration casts the same rays.
  engine_over_bare(state, [](EngineScene& s) { s.rays(); }, [](BareScene& s) { s.rays(); });
}
BENCHMARK(BM_RaysOverBare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
