// A copy made in the memory of a removed one (objects, components, their
// lists and names are kept for the next) is the same as a fresh copy: new
// handles, a new creation serial, the template's values, a fresh awake/start.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/render.h"
#include "test_context.h"

namespace tq {
namespace {

// Null except while the fixture is up. The engine makes the copies itself, so they find the list
// through this global instead of being handed it.
std::vector<std::string>* g_calls = nullptr;

class Payload : public Behaviour {
  TQ_COMPONENT(Payload)
 public:
  Payload() = default;
  Payload(const Payload&) = default;
  int charge = 3;
  // Not among the fields registered below, yet look() compares it, so a copy has to carry it as
  // well.
  std::vector<int> marks{1, 2};
  Ref<GameObject> home;  // the template's root: the copy's root in a copy
  void awake() override {
    if (g_calls) g_calls->push_back(game_object().name + ".awake");
  }
  void start() override {
    if (g_calls) g_calls->push_back(game_object().name + ".start");
  }
};

TQ_TYPE(Payload) {
  return TypeBuilder<Payload>("Payload")
      .field("charge", &Payload::charge)
      .field("home", &Payload::home);
}

// SetUp builds a template with a body, a collider, a mesh, particles and a child. The tests copy
// it, remove the copy and copy again, and look() reduces a copy to plain values that can be
// compared.
class ObjectReuse : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls;
    // Still bodies: a copy's velocity is then its template's whenever it is looked at.
    Physics::set_gravity(glm::vec3(0.0f));
    ctx.build([] {});
    // Long enough not to fit the usual inline buffer of std::string, so a copy's name takes memory
    // of its own that can be kept and reused.
    GameObject& t = create_template("ALongTemplateNameForTheShot");
    t.tag = "Shot";
    t.layer = 5;
    t.add_component<Rigidbody>().set_mass(2.0f);
    Collider::add_sphere(t, 0.25f);
    auto& r = t.add_component<MeshRenderer>();
    r.mesh = meshes::box();
    r.set_shared_material(material);
    auto& fx = t.add_component<ParticleSystem>();
    fx.burst_count = 6;
    fx.max_particles = 32;
    GameObject& trail = create_object("Trail", &t);
    trail.transform().set_local_position({0, 0, -1});
    // Points at the template's own root. In a copy it must point at the copy's root; one that
    // still named the template would make home_is_root false.
    trail.add_component<Payload>().home = Ref<GameObject>(&t);
    tmpl = &t;
  }
  void TearDown() override {
    g_calls = nullptr;
    // Gravity is global: the zero set in SetUp must not reach other tests.
    Physics::set_gravity(glm::vec3(0.0f, -9.81f, 0.0f));
  }

  // What a copy is made of, handles and serials aside.
  struct Look {
    std::string name, tag, child_name;
    int layer = 0, children = 0, components = 0, charge = 0, particles = 0;
    std::vector<int> marks;
    bool home_is_root = false, material_shared = false;
    glm::vec3 velocity{0.0f}, child_local{0.0f};
    float mass = 0.0f;
    // A new member is compared without further work, floats exactly, but it shows in a failure
    // message only if PrintTo is extended by hand.
    bool operator==(const Look&) const = default;
    friend void PrintTo(const Look& l, std::ostream* os) {
      *os << l.name << " tag " << l.tag << " layer " << l.layer << " components " << l.components
          << " children " << l.children << " (" << l.child_name << " at " << l.child_local.x << ","
          << l.child_local.y << "," << l.child_local.z << ") charge " << l.charge << " marks "
          << l.marks.size() << " home " << l.home_is_root << " material " << l.material_shared
          << " particles " << l.particles << " mass " << l.mass << " velocity " << l.velocity.x
          << "," << l.velocity.y << "," << l.velocity.z;
    }
  };
  // Expects a copy of the template: the components on the root and the Payload on its first child
  // are used without a null check.
  Look look(GameObject& o) {
    Look l;
    l.name = o.name;
    l.tag = o.tag;
    l.layer = o.layer;
    l.components = static_cast<int>(o.components().size());
    l.children = o.transform().child_count();
    l.velocity = o.get_component<Rigidbody>()->velocity();
    l.mass = o.get_component<Rigidbody>()->mass();
    // Compares pointers: a copy must share the template's material, not hold an equal one of its
    // own.
    l.material_shared = o.get_component<MeshRenderer>()->shared_material() == material;
    l.particles = static_cast<int>(o.get_component<ParticleSystem>()->particles().size());
    if (l.children > 0) {
      GameObject* c = o.transform().children()[0];
      l.child_name = c->name;
      l.child_local = c->transform().local_position();
      auto* p = c->get_component<Payload>();
      l.charge = p->charge;
      l.marks = p->marks;
      l.home_is_root = p->home.get() == &o;
    }
    return l;
  }

  testing::TestContext ctx;
  std::vector<std::string> calls;
  MaterialPtr material = std::make_shared<Material>();
  GameObject* tmpl = nullptr;
};

TEST_F(ObjectReuse, ACopyInARemovedCopysMemoryIsAFreshCopy) {
  GameObject& first = instantiate(*tmpl, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  // The step runs the awake and start calls and emits the burst, so the look is taken at the same
  // age as the second copy's.
  ctx.step();
  const Look fresh = look(first);
  EXPECT_EQ(fresh.name, "ALongTemplateNameForTheShot(Clone)");
  EXPECT_TRUE(fresh.home_is_root);
  EXPECT_EQ(fresh.particles, 6);

  // Play changes everything it can on the first copy before it goes.
  const Handle first_handle = first.handle();
  const uint64_t first_serial = first.creation_serial();
  Ref<GameObject> first_ref(&first);
  first.name = "renamed during play, far past the inline room";
  first.tag = "Spent";
  first.get_component<Rigidbody>()->set_velocity({0, 40, 0});
  GameObject* trail = first.transform().children()[0];
  Payload* p = trail->get_component<Payload>();
  p->charge = 99;
  // Fifty marks instead of two, then one more Payload and one more child: if anything left over
  // showed through in the next copy, its values or counts would differ.
  p->marks.assign(50, 7);
  trail->add_component<Payload>();
  create_object("Extra", &first);
  // Addresses kept only to be compared. After destroy they are not followed.
  std::vector<const void*> first_memory;
  for (GameObject* o : {&first, trail, first.transform().children()[1]}) {
    first_memory.push_back(o);
    for (auto& c : o->components()) first_memory.push_back(c.get());
  }
  auto in_first_memory = [&](const void* p) {
    return std::find(first_memory.begin(), first_memory.end(), p) != first_memory.end();
  };
  destroy(first);
  // The removal is complete after this frame; a copy made before it could not count on finding the
  // memory free.
  ctx.step();
  ASSERT_EQ(first_ref.get(), nullptr);
  // Drops the calls of the first copy, so that the list checked at the end belongs to the second
  // alone.
  calls.clear();

  GameObject& second = instantiate(*tmpl, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  // It lives where the removed copy lived.
  EXPECT_TRUE(in_first_memory(&second));
  EXPECT_TRUE(in_first_memory(second.transform().children()[0]));
  EXPECT_NE(second.handle(), first_handle);
  EXPECT_EQ(first_ref.get(), nullptr);  // an old handle stays empty
  // Serials keep growing even when memory is reused, which is what lets creation order be told
  // apart from address order.
  EXPECT_GT(second.creation_serial(), first_serial);
  ctx.step();
  EXPECT_EQ(look(second), fresh);
  // One awake and one start, although the removed child had been given two Payloads.
  EXPECT_EQ(calls, (std::vector<std::string>{"Trail.awake", "Trail.start"}));
}

TEST_F(ObjectReuse, CopiesInReusedMemoryKeepCreationOrderForQueries) {
  GameObject& a = instantiate(*tmpl, {0, 0, 0}, glm::quat(1, 0, 0, 0));
  GameObject& b = instantiate(*tmpl, {0.2f, 0, 0}, glm::quat(1, 0, 0, 0));
  ctx.step();
  const void* const a_memory = &a;
  destroy(a);
  ctx.step();
  GameObject& c = instantiate(*tmpl, {-0.2f, 0, 0}, glm::quat(1, 0, 0, 0));
  // A copy has two objects, root and child, and either may land in the memory of the removed root.
  // The order check below means something only if one of them did.
  ASSERT_TRUE(&c == a_memory || c.transform().children()[0] == a_memory);
  std::vector<Collider*> found = overlap_sphere({0, 0, 0}, 2.0f);
  // The children have no collider, so two copies give two hits, both well inside the radius.
  ASSERT_EQ(found.size(), 2u);
  // b before c: by creation, wherever their memory lies.
  EXPECT_EQ(&found[0]->game_object(), &b);
  EXPECT_EQ(&found[1]->game_object(), &c);
}

}  // namespace
}  // namespace tq
