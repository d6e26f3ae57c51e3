// The engine contract the game's components rely on: frame order, start
// timing, routines and their lifetimes, messages, templates, handles, scenes.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/behaviour.h"
#include "engine/message.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "test_context.h"

namespace tq {
namespace {

// The tests build small scenes in a TestContext, run frames by hand and check what the engine
// called and when. Behaviours defined here append lines such as "a.update" to the vector that
// g_trace points at, which the fixture sets to its own trace_ around each test. A test builds its
// objects inside ctx.build, drives frames with ctx.step or ctx.run_for, then compares trace_,
// component fields or handles. The trace keeps growing until it is cleared, so a test that looks
// at one frame clears it just before that frame.
std::vector<std::string>* g_trace = nullptr;
// With no vector set the line is dropped, so behaviours can still be called before SetUp or after
// TearDown without writing to a dead fixture.
void trace(const std::string& s) {
  if (g_trace) g_trace->push_back(s);
}

// Records the callbacks it gets and the messages it receives. It is also the component used
// wherever a test needs a routine, or references to follow through a copy.
class Tracer : public Behaviour {
  TQ_COMPONENT(Tracer)
 public:
  // Declaring the copy constructor below suppresses the implicit default one, so it has to be
  // asked for here.
  Tracer() = default;
  Tracer(const Tracer&) = default;
  // Prefix of the traced lines. The tests set it after add_component returns; left alone it gives
  // "t.awake", which the template test expects.
  std::string tag_name = "t";
  int hits = 0;
  float last_value = 0;
  std::string last_text;
  // One single reference and one list of them, both registered as fields below, so that
  // instantiate is tested on both forms when it redirects references into the copy.
  Ref<GameObject> buddy;
  std::vector<Ref<GameObject>> friends;

  void awake() override { trace(tag_name + ".awake"); }
  void start() override { trace(tag_name + ".start"); }
  void fixed_update() override { trace(tag_name + ".fixed"); }
  void update() override { trace(tag_name + ".update"); }
  void late_update() override { trace(tag_name + ".late"); }
  void on_destroy() override { trace(tag_name + ".destroy"); }

  void ping() { ++hits; }
  // Takes a float so that a message carrying an int can show the conversion of arguments.
  void set_value(float v) { last_value = v; }
  void say(std::string s) { last_text = std::move(s); }
  // Traces before it waits, so "frame0" appears while the routine is being started. After "frame2"
  // there is one more wait: the routine ends on the third frame after its start, not on the
  // second.
  Routine count_frames() {
    for (int i = 0; i < 3; ++i) {
      trace(tag_name + ".frame" + std::to_string(i));
      co_await next_frame();
    }
  }
  // The coroutine keeps its own copy of s but reaches hits through the component's this pointer,
  // so it must not be resumed once the component is gone.
  Routine wait_then_ping(double s) {
    co_await wait_seconds(s);
    ++hits;
  }
};

// The strings are the names that send_message looks up. count_frames is registered like the plain
// handlers although it returns a Routine; wait_then_ping is not, and the tests start it directly.
TQ_TYPE(Tracer) {
  return TypeBuilder<Tracer>("Tracer")
      .field("tag_name", &Tracer::tag_name)
      .field("hits", &Tracer::hits)
      .field("buddy", &Tracer::buddy)
      .field("friends", &Tracer::friends)
      .message("ping", &Tracer::ping)
      .message("set_value", &Tracer::set_value)
      .message("say", &Tracer::say)
      .message("count_frames", &Tracer::count_frames);
}

// Behaviours with code for some frame passes only: one for update (kept
// private), one whose late update comes from a base of its own, one for none.
class UpdateOnly : public Behaviour {
  TQ_COMPONENT(UpdateOnly)
 public:
  UpdateOnly() = default;
  UpdateOnly(const UpdateOnly&) = default;

 private:
  // A virtual call is checked against the access of the class it is made through, so this private
  // override is still reached through the base, and the type's passes must count it too.
  void update() override { trace("u.update"); }
};
TQ_TYPE(UpdateOnly) { return TypeBuilder<UpdateOnly>("UpdateOnly"); }

// Has no TQ_COMPONENT and is not added to objects itself. It puts the override one level above the
// registered type, so a check of that type's own members alone would miss it.
class LateBase : public Behaviour {
 public:
  void late_update() override { trace("l.late"); }
};
class LateViaBase : public LateBase {
  TQ_COMPONENT(LateViaBase)
 public:
  LateViaBase() = default;
  LateViaBase(const LateViaBase&) = default;
};
TQ_TYPE(LateViaBase) { return TypeBuilder<LateViaBase>("LateViaBase"); }

// start is not a frame pass, so this type's pass flags are zero although it does have a callback.
class StartOnly : public Behaviour {
  TQ_COMPONENT(StartOnly)
 public:
  StartOnly() = default;
  StartOnly(const StartOnly&) = default;
  void start() override { trace("s.start"); }
};
TQ_TYPE(StartOnly) { return TypeBuilder<StartOnly>("StartOnly"); }

class CoreTest : public ::testing::Test {
 protected:
  // Runs after ctx is constructed, so the trace holds nothing from the setting up of the context.
  void SetUp() override { g_trace = &trace_; }
  // The fixture's members are destroyed after this, so callbacks run while ctx goes away leave no
  // trace.
  void TearDown() override { g_trace = nullptr; }
  // Declared before ctx and therefore destroyed after it.
  std::vector<std::string> trace_;
  testing::TestContext ctx;
};

TEST_F(CoreTest, FrameRunsStartOnceThenPhysicsUpdateRoutinesLateInOrder) {
  ctx.build([] {
    create_object("a").add_component<Tracer>().tag_name = "a";
    create_object("b").add_component<Tracer>().tag_name = "b";
  });
  // The names are already "a" and "b" although they were set after add_component returned: awake
  // waits until the builder has finished, not until the component is added.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.awake", "b.awake"}));
  trace_.clear();
  // One frame of exactly one physics step.
  ctx.step(1, 0.02);
  // A pass goes over both objects before the next pass begins; the order is not object by object.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.start", "b.start", "a.fixed", "b.fixed", "a.update",
                                              "b.update", "a.late", "b.late"}));
  trace_.clear();
  ctx.step(1, 0.02);
  // The same frame without the start lines, which belong to the first frame alone.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.fixed", "b.fixed", "a.update", "b.update",
                                              "a.late", "b.late"}));
}

// A type's frame passes are those it (or a base of its own) has code for;
// the frame calls each behaviour for those, in creation order, and for no
// others, copies and components added later included.
TEST_F(CoreTest, EachBehaviourGetsTheFramePassesItsTypeHasCodeFor) {
  // Compared for equality, so a flag too many fails as surely as one missing.
  EXPECT_EQ(Tracer::static_type_info().frame_passes, kFixedUpdatePass | kUpdatePass | kLateUpdatePass);
  EXPECT_EQ(UpdateOnly::static_type_info().frame_passes, kUpdatePass);
  EXPECT_EQ(LateViaBase::static_type_info().frame_passes, kLateUpdatePass);
  EXPECT_EQ(StartOnly::static_type_info().frame_passes, 0);
  Ref<GameObject> u;
  ctx.build([&] {
    create_object("a").add_component<Tracer>().tag_name = "a";
    GameObject& o = create_object("u");
    o.add_component<UpdateOnly>();
    o.add_component<StartOnly>();
    u = &o;
    create_object("l").add_component<LateViaBase>();
    create_object("b").add_component<Tracer>().tag_name = "b";
  });
  // Gets the start calls out of the way, so the frame traced next holds frame passes and nothing
  // else.
  ctx.step(1, 0.02);
  trace_.clear();
  ctx.step(1, 0.02);
  // Objects were made in the order a, u, l, b, and the lines of each pass keep it. StartOnly, on
  // the same object as UpdateOnly, adds nothing.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.fixed", "b.fixed", "a.update", "u.update", "b.update",
                                              "a.late", "l.late", "b.late"}));
  // A copy keeps its type's passes; a late update added to the first object
  // comes in its place.
  instantiate(*u.get());
  // Added after the copy was taken, so the copy has no late update. The copy, being newest, adds
  // the second "u.update" after "b.update". The two "l.late" lines come from u and l; had the new
  // component been put at the end of the pass, one of them would follow "b.late".
  u->add_component<LateViaBase>();
  ctx.step(1, 0.02);
  trace_.clear();
  ctx.step(1, 0.02);
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.fixed", "b.fixed", "a.update", "u.update", "b.update",
                                              "u.update", "a.late", "l.late", "l.late", "b.late"}));
}

TEST_F(CoreTest, InactiveObjectsAndDisabledBehavioursGetNoCalls) {
  Ref<GameObject> b;
  ctx.build([&] {
    create_object("a").add_component<Tracer>().tag_name = "a";
    GameObject& o = create_object("b");
    o.add_component<Tracer>().tag_name = "b";
    // Switched off inside the builder, before the awake calls are made, which is why b has no
    // awake after the first frame either.
    o.set_active(false);
    b = &o;
  });
  ctx.step(1, 0.02);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "b.update"), 0);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "b.awake"), 0);
  trace_.clear();
  b->set_active(true);  // awake runs at once, start before the next frame
  EXPECT_EQ(trace_, (std::vector<std::string>{"b.awake"}));
  ctx.step(1, 0.02);
  // The trace was not cleared after the activation: entry 0 is "b.awake" and entry 1 is the first
  // line of the new frame, so start comes ahead of the physics step and the updates.
  EXPECT_EQ(trace_[1], "b.start");
  trace_.clear();
  b->get_component<Tracer>()->set_enabled(false);
  ctx.step(1, 0.02);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "b.update"), 0);
}

// A behaviour that waits to start (on an inactive object, or disabled) for
// many frames starts on the first frame after whatever lets it, whichever
// that is (a move out from under an inactive parent wakes it as an
// activation does), and the others waiting beside it keep waiting.
TEST_F(CoreTest, AWaitingBehaviourStartsTheFrameAfterItMayEvenAfterLongWaits) {
  // A way to keep the behaviour from starting and the matching way to let it go. Both get the
  // parent, the object and the behaviour, and use what they need.
  struct Case {
    const char* what;
    std::function<void(GameObject& parent, GameObject& obj, Tracer& t)> hold, release;
  };
  const std::vector<Case> cases = {
      {"its object activated", [](GameObject&, GameObject& o, Tracer&) { o.set_active(false); },
       [](GameObject&, GameObject& o, Tracer&) { o.set_active(true); }},
      {"its parent activated", [](GameObject& p, GameObject&, Tracer&) { p.set_active(false); },
       [](GameObject& p, GameObject&, Tracer&) { p.set_active(true); }},
      {"itself enabled", [](GameObject&, GameObject&, Tracer& t) { t.set_enabled(false); },
       [](GameObject&, GameObject&, Tracer& t) { t.set_enabled(true); }},
      {"moved out to the scene's root",
       [](GameObject& p, GameObject&, Tracer&) { p.set_active(false); },
       [](GameObject&, GameObject& o, Tracer&) { o.transform().set_parent(nullptr); }},
      {"moved under an active parent",
       [](GameObject& p, GameObject&, Tracer&) { p.set_active(false); },
       [](GameObject&, GameObject& o, Tracer&) {
         o.transform().set_parent(&create_object("new parent"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh context for each case, so objects of an earlier one cannot add lines. The trace is
    // still the fixture's, hence the clear at the end of the loop.
    testing::TestContext local;
    Ref<GameObject> parent, obj, other;
    Ref<Tracer> t;
    local.build([&] {
      parent = &create_object("parent");
      obj = &create_object("obj", parent.get());
      t = &obj->add_component<Tracer>();
      t->tag_name = "w";
      other = &create_object("other");
      other->add_component<Tracer>().tag_name = "still";
      // This second waiting behaviour is not released, so a start reaching it would mean that one
      // release had let go of others too.
      other->set_active(false);
      // Runs inside the builder, so the hold is in place before the first frame could start the
      // behaviour.
      c.hold(*parent, *obj, *t);
    });
    local.step(30, 0.02);
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "w.start"), 0);
    c.release(*parent, *obj, *t);
    // Counted since the build, so it holds whether awake came with the build, as it may for a
    // disabled behaviour, or with the release, and it also catches a second awake.
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "w.awake"), 1) << "awake runs at once";
    local.step(1, 0.02);
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "w.start"), 1);
    // Five more frames would show a behaviour left on the waiting list, as it would start again.
    local.step(5, 0.02);
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "w.start"), 1);
    EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "still.start"), 0);
    trace_.clear();
  }
}

TEST_F(CoreTest, RoutineRunsAtOnceToItsFirstWaitThenOncePerFrame) {
  Ref<Tracer> t;
  ctx.build([&] {
    t = &create_object("a").add_component<Tracer>();
    t->tag_name = "a";
  });
  ctx.step();
  trace_.clear();
  t->start_routine(t->count_frames());
  // No frame has run since start_routine, so this line comes from the start itself.
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.frame0"}));
  ctx.step();
  // The late update is still last, so the routine was resumed before it in the same frame.
  EXPECT_EQ(trace_.back(), "a.late");
  EXPECT_NE(std::find(trace_.begin(), trace_.end(), "a.frame1"), trace_.end());
  // "frame2" comes in the first of these frames and the routine ends in the second; the others
  // show that it is not resumed again and is no longer counted.
  ctx.step(5);
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "a.frame2"), 1);
  EXPECT_EQ(routine_count(), 0);
}

TEST_F(CoreTest, GameTimeWaitsFreezeAtTimeScaleZero) {
  Ref<Tracer> t;
  ctx.build([&] { t = &create_object("a").add_component<Tracer>(); });
  t->start_routine(t->wait_then_ping(0.5));
  // Game time reaches 0.3 of the 0.5 seconds. The 2 seconds at scale zero add nothing, and the
  // last 0.25 bring it to 0.55, past the wait.
  ctx.run_for(0.3);
  EXPECT_EQ(t->hits, 0);
  Time::set_time_scale(0.0f);
  ctx.run_for(2.0);
  EXPECT_EQ(t->hits, 0) << "a paused game holds its waits";
  Time::set_time_scale(1.0f);
  ctx.run_for(0.25);
  EXPECT_EQ(t->hits, 1);
}

TEST_F(CoreTest, RoutineEndsWithItsHostAndWithItsComponentsObject) {
  Ref<Tracer> tank, controller;
  ctx.build([&] {
    tank = &create_object("tank").add_component<Tracer>();
    controller = &create_object("Camera").add_component<Tracer>();
  });
  // A member routine of the tank hosted on the controller ends when the tank goes.
  start_routine(controller->game_object(), tank->wait_then_ping(0.1));
  // The host is the controller's object while the code and its this pointer belong to the tank, so
  // the routine depends on two lifetimes.
  EXPECT_EQ(routine_count(), 1);
  destroy(tank->game_object());
  // Removal waits for the end of the frame, so the routine's end is checked after a step.
  ctx.step();
  EXPECT_FALSE(tank);
  EXPECT_EQ(routine_count(), 0);

  // And a routine ends with its host.
  Ref<Tracer> other;
  other = &create_object("other").add_component<Tracer>();
  start_routine(controller->game_object(), other->wait_then_ping(0.1));
  destroy(controller->game_object());
  ctx.step();
  EXPECT_EQ(routine_count(), 0);
  // Runs well past the 0.1 second wait. The component is still alive, so a routine that had
  // outlived its host would show up in hits.
  ctx.run_for(0.3);
  EXPECT_EQ(other->hits, 0);
}

TEST_F(CoreTest, MessagesReachEveryEnabledHandlerInComponentOrder) {
  Ref<GameObject> obj;
  ctx.build([&] {
    GameObject& o = create_object("Camera");
    o.add_component<Tracer>();
    o.add_component<Tracer>();
    obj = &o;
  });
  auto comps = obj->get_components<Tracer>();
  // The result is the number of handlers reached, here one for each of the two components.
  EXPECT_EQ(send_message(*obj, "ping"), 2);
  EXPECT_EQ(comps[0]->hits, 1);
  EXPECT_EQ(comps[1]->hits, 1);
  comps[1]->set_enabled(false);
  send_message(*obj, "set_value", 2.5f);
  EXPECT_FLOAT_EQ(comps[0]->last_value, 2.5f);
  // The disabled component keeps its initial value: messages skip it just as the frame passes do.
  EXPECT_FLOAT_EQ(comps[1]->last_value, 0.0f);
  send_message(*obj, "set_value", 3);  // an int reaches a float handler
  EXPECT_FLOAT_EQ(comps[0]->last_value, 3.0f);
  send_message(*obj, "say", std::string("hola"));
  EXPECT_EQ(comps[0]->last_text, "hola");
}

TEST_F(CoreTest, MessageWithoutReceiverLogsErrorNamingMessageAndObject) {
  Ref<GameObject> obj;
  ctx.build([&] { obj = &create_object("GDPR(Clone)"); });
  EXPECT_EQ(send_message(*obj, "inicia"), 0);
  ASSERT_EQ(ctx.log.lines.size(), 1u);
  EXPECT_NE(ctx.log.lines[0].find("[error]"), std::string::npos);
  EXPECT_NE(ctx.log.lines[0].find("inicia"), std::string::npos);
  EXPECT_NE(ctx.log.lines[0].find("GDPR(Clone)"), std::string::npos);
  // The same message again, still with no receiver; the option keeps the log at its one line.
  send_message(*obj, "inicia", {}, SendOptions::kDontRequireReceiver);
  EXPECT_EQ(ctx.log.lines.size(), 1u);
}

TEST_F(CoreTest, MessageUpwardsTriesTheAncestors) {
  Ref<Tracer> top;
  Ref<GameObject> leaf;
  ctx.build([&] {
    GameObject& a = create_object("a");
    top = &a.add_component<Tracer>();
    GameObject& b = create_object("b", &a);
    leaf = &create_object("c", &b);
  });
  // Neither the leaf nor its parent has a component, so the message has to climb two levels to
  // find its handler.
  EXPECT_EQ(send_message_upwards(*leaf, "ping"), 1);
  EXPECT_EQ(top->hits, 1);
}

TEST_F(CoreTest, MessageToARoutineStartsIt) {
  Ref<GameObject> obj;
  ctx.build([&] { obj = &create_object("a"); obj->add_component<Tracer>().tag_name = "a"; });
  ctx.step();
  trace_.clear();
  // The handler returns a Routine, and sending the message also starts it: the first line is
  // traced at once and the routine stays counted while it waits.
  send_message(*obj, "count_frames");
  EXPECT_EQ(trace_, (std::vector<std::string>{"a.frame0"}));
  EXPECT_EQ(routine_count(), 1);
}

TEST_F(CoreTest, InstantiateCopiesTheTreeNamesTheCloneAndRemapsInnerReferences) {
  Ref<GameObject> tmpl, outside;
  ctx.build([&] { outside = &create_object("outside"); });
  tmpl = &create_template("Tank");
  GameObject& body = create_object("body", tmpl.get());
  GameObject& turret = create_object("turret", &body);
  Tracer& tr = tmpl->add_component<Tracer>();
  tr.buddy = &turret;
  // One reference inside the tree and one outside, in the same list, so remapping has to decide
  // entry by entry.
  tr.friends = {Ref<GameObject>(&body), outside};
  EXPECT_TRUE(tmpl->is_template());
  EXPECT_EQ(find("body"), nullptr) << "templates are outside the scene";

  trace_.clear();
  GameObject& copy = instantiate(*tmpl, {1, 2, 3}, quat_from_euler({0, 90, 0}));
  EXPECT_EQ(copy.name, "Tank(Clone)");
  EXPECT_FALSE(copy.is_template());
  ASSERT_EQ(copy.transform().child_count(), 1);
  GameObject* cbody = copy.transform().child(0);
  // The "(Clone)" suffix goes on the root of the copy; children keep their names.
  EXPECT_EQ(cbody->name, "body");
  auto* ctr = copy.get_component<Tracer>();
  ASSERT_NE(ctr, nullptr);
  EXPECT_EQ(ctr->buddy.get(), cbody->transform().child(0)) << "inner reference points into the copy";
  EXPECT_EQ(ctr->friends[0].get(), cbody);
  EXPECT_EQ(ctr->friends[1].get(), outside.get()) << "outer reference stays";
  EXPECT_EQ(tr.buddy.get(), &turret) << "the template is unchanged";
  EXPECT_NEAR(copy.transform().position().x, 1.0f, 1e-5);
  EXPECT_EQ(trace_, (std::vector<std::string>{"t.awake"})) << "awake runs once the copy is wired";

  // A template changed at run time gives later copies the new values.
  tr.hits = 42;
  // hits was changed after the first copy was made, so the values are read from the template at
  // the moment of copying.
  GameObject& copy2 = instantiate(*tmpl, {}, glm::quat(1, 0, 0, 0));
  EXPECT_EQ(copy2.get_component<Tracer>()->hits, 42);
}

TEST_F(CoreTest, RefReadsEmptyAfterRemovalAtTheEndOfTheFrame) {
  Ref<GameObject> obj, child;
  Ref<Tracer> comp;
  ctx.build([&] {
    obj = &create_object("a");
    child = &create_object("b", obj.get());
    comp = &obj->add_component<Tracer>();
  });
  destroy(*obj);
  EXPECT_TRUE(obj) << "removal takes effect at the end of the frame";
  EXPECT_TRUE(obj->is_being_destroyed());
  ctx.step();
  EXPECT_FALSE(obj);
  EXPECT_FALSE(child) << "children go with it";
  EXPECT_FALSE(comp);
  // A new object reusing the slot does not revive the old handle.
  create_object("c");
  EXPECT_FALSE(obj);
}

// The layout's number moves on with every change of which objects and
// components the scene holds, and stays through what only changes them.
TEST_F(CoreTest, SceneLayoutEpochMovesOnWhenObjectsOrComponentsComeOrGo) {
  Ref<GameObject> obj;
  Ref<Tracer> comp;
  ctx.build([&] {
    obj = &create_object("a");
    comp = &obj->add_component<Tracer>();
  });
  ctx.step();
  // The list is asked for before the number is read, here and in the loop, so both readings are
  // taken in the same state.
  scene_objects();
  uint64_t was = scene_layout_epoch();
  // The table's changes, each checked against the layout before it.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool moves;
  };
  // The cases run in order on one scene and build on each other: the component removed is the
  // original one, and the object goes last because the earlier cases need it.
  const std::vector<Case> cases = {
      {"a move, a turn, a tag, a flag", [&] {
         obj->transform().set_position(glm::vec3(1.0f, 2.0f, 3.0f));
         obj->transform().set_rotation(glm::quat(glm::vec3(0.0f, 1.0f, 0.0f)));
         obj->tag = "other";
         obj->set_active(false);
         obj->set_active(true);
         comp->set_enabled(false);
         // A plain frame belongs to the unmoving case too, so running frames does not change the
         // number.
         ctx.step();
       }, false},
      {"a component added", [&] { obj->add_component<Tracer>(); }, true},
      {"a component removed", [&] { destroy(*comp); ctx.step(); }, true},
      {"an object made", [&] { create_object("b"); }, true},
      {"an object removed", [&] { destroy(*obj); ctx.step(); }, true},
  };
  for (const Case& c : cases) {
    c.change();
    scene_objects();
    EXPECT_EQ(scene_layout_epoch() != was, c.moves) << c.what;
    // Moves the reference on, so a change in one case cannot count for the next.
    was = scene_layout_epoch();
  }
}

// The list of the scene's objects is remembered between changes: asked for
// just before one, it must show the change at once, as find() does.
TEST_F(CoreTest, SceneObjectsListShowsEachObjectThatComesOrGoesAtOnce) {
  struct Case {
    const char* what;
    std::function<void()> builder;  // asks for the list while the scene is built
    std::function<void()> change;   // after the build, with the list asked for
    const char* name;
    size_t count;  // objects of that name in the list after the change
  };
  const std::vector<Case> cases = {
      {"objects built with the scene", [] {
         create_object("x");
         scene_objects();
       }, [] {}, "x", 1},
      {"a copy made while the scene is built", [] {
         // The template itself is called "copied", so counting "copied(Clone)" finds the copy
         // alone.
         instantiate(create_template("copied"));
         scene_objects();
       }, [] {}, "copied(Clone)", 1},
      {"an object removed at once", [] { create_object("x"); }, [] { destroy(*find("x")); }, "x", 0},
      {"a child removed with its parent", [] {
         create_object("child", &create_object("parent"));
       }, [] { destroy(*find("parent")); }, "child", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestContext local;
    local.build(c.builder);
    // Makes sure there is a remembered list for the change to outdate.
    scene_objects();
    c.change();
    // No frame is run after the change. Destroyed objects leave this list at once, although
    // handles to them stay valid until the end of the frame.
    const auto& list = scene_objects();
    EXPECT_EQ(static_cast<size_t>(std::count_if(list.begin(), list.end(),
                                                [&](GameObject* o) { return o->name == c.name; })),
              c.count);
    EXPECT_EQ(find_all(c.name).size(), c.count);
  }
}

TEST_F(CoreTest, DelayedDestroyWaitsGameTime) {
  Ref<GameObject> obj;
  ctx.build([&] { obj = &create_object("wreck"); });
  destroy(*obj, 5.0f);
  // 4.9 seconds fall just short of the 5 asked for; the next 0.2 bring the total to 5.1.
  ctx.run_for(4.9);
  EXPECT_TRUE(obj);
  ctx.run_for(0.2);
  EXPECT_FALSE(obj);
}

TEST_F(CoreTest, SceneLoadKeepsKeptAliveObjectsAndRemovesTheRest) {
  Ref<GameObject> host, other;
  // Each load runs this builder and points other at the new camera.
  Scenes::register_scene(1, "game", [&] { other = &create_object("Camera"); });
  ctx.build([&] {
    host = &create_object("GDPR(Clone)");
    host->add_component<Tracer>().tag_name = "host";
  });
  keep_alive(*host);
  Scenes::load_now(1);
  ASSERT_TRUE(host);
  EXPECT_EQ(find("GDPR(Clone)"), host.get());
  // The next load overwrites other, so the old camera's handle is copied first in order to see it
  // go empty.
  Ref<GameObject> first_camera = other;
  // Unlike load_now, this takes effect during a frame, so a step follows before the checks.
  Scenes::load(1);
  ctx.step();
  EXPECT_TRUE(host);
  EXPECT_FALSE(first_camera);
  EXPECT_TRUE(other);
  // The trace covers the whole test: living through two loads does not wake the object again.
  EXPECT_EQ(std::count(trace_.begin(), trace_.end(), "host.awake"), 1);
}

TEST_F(CoreTest, AsyncLoadHappensAFrameLater) {
  int builds = 0;
  Scenes::register_scene(1, "game", [&] { ++builds; create_object("Camera"); });
  ctx.build([] {});
  Scenes::load_async(1);
  ctx.step();
  // The first frame after the request still belongs to the old scene; the build comes with the
  // second.
  EXPECT_EQ(builds, 0);
  ctx.step();
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(Scenes::active(), 1);
}

TEST_F(CoreTest, FindReturnsTheFirstActiveObjectOfThatName) {
  Ref<GameObject> a, b;
  ctx.build([&] {
    a = &create_object("x");
    b = &create_object("x");
  });
  EXPECT_EQ(find("x"), a.get());
  a->set_active(false);
  // An inactive object is passed over, not returned, so the second "x" takes its place.
  EXPECT_EQ(find("x"), b.get());
  EXPECT_EQ(find("nobody"), nullptr);
}

// Whether an object is active in the hierarchy is remembered between changes:
// each change to an active flag or a parent, anywhere, must be seen at once by
// every object below it, asked before the change and after it.
TEST_F(CoreTest, ActiveInHierarchyFollowsEveryFlagAndParentChange) {
  Ref<GameObject> root, mid, leaf, other, loose;
  ctx.build([&] {
    root = &create_object("root");
    mid = &create_object("mid", root.get());
    leaf = &create_object("leaf", mid.get());
    other = &create_object("other");
    loose = &create_object("loose");
  });
  // The answer worked out afresh, flag by flag up the parents.
  auto walked = [](const GameObject& o) {
    // Starts at the object itself and ends at a root, whose parent is null. It reads the flags
    // directly and so does not depend on the remembered answers under test.
    for (const GameObject* p = &o; p; p = p->transform().parent())
      if (!p->active_self()) return false;
    return true;
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool root, mid, leaf, other, loose;  // active in the hierarchy after it
  };
  // Applied in order, each to the state the last one left. For example, mid is switched off while
  // other is off; switching other on then leaves mid and leaf inactive, because mid's own flag
  // still holds them down.
  const Change changes[] = {
      {"the root switched off", [&] { root->set_active(false); }, false, false, false, true, true},
      {"the root switched on", [&] { root->set_active(true); }, true, true, true, true, true},
      {"other switched off", [&] { other->set_active(false); }, true, true, true, false, true},
      {"mid moved under the switched-off other", [&] { mid->transform().set_parent(other.get()); },
       true, false, false, false, true},
      {"mid's own flag off under the switched-off other", [&] { mid->set_active(false); }, true,
       false, false, false, true},
      {"other switched on, mid still off", [&] { other->set_active(true); }, true, false, false,
       true, true},
      {"mid switched on", [&] { mid->set_active(true); }, true, true, true, true, true},
      {"loose switched off, then the leaf moved under it",
       [&] {
         // Switched off before the move, so the leaf's answer has to change because of its new
         // parent, with its own flag still on.
         loose->set_active(false);
         leaf->transform().set_parent(loose.get(), true);
       },
       true, true, false, true, false},
      {"the leaf moved back to the root of the scene",
       [&] { leaf->transform().set_parent(nullptr); }, true, true, true, true, false},
  };
  for (const Change& c : changes) {
    // Asked before the change, so that the answers are remembered.
    for (GameObject* o : {root.get(), mid.get(), leaf.get(), other.get(), loose.get()})
      EXPECT_EQ(o->active_in_hierarchy(), walked(*o));
    c.apply();
    EXPECT_EQ(root->active_in_hierarchy(), c.root) << c.what;
    EXPECT_EQ(mid->active_in_hierarchy(), c.mid) << c.what;
    EXPECT_EQ(leaf->active_in_hierarchy(), c.leaf) << c.what;
    EXPECT_EQ(other->active_in_hierarchy(), c.other) << c.what;
    EXPECT_EQ(loose->active_in_hierarchy(), c.loose) << c.what;
  }
  // A copy of a tree with a switched-off part, made after every answer above
  // (mid has stayed under other since it moved there).
  mid->set_active(false);
  // Gives the tree other, mid, leaf, with mid alone switched off; a copy of other therefore holds
  // an inactive part below an active root.
  leaf->transform().set_parent(mid.get());
  ASSERT_FALSE(leaf->active_in_hierarchy());
  GameObject& copy = instantiate(*other, {}, glm::quat(1, 0, 0, 0));
  ASSERT_EQ(copy.transform().child_count(), 1);
  GameObject* copied_mid = copy.transform().child(0);
  ASSERT_EQ(copied_mid->transform().child_count(), 1);
  EXPECT_TRUE(copy.active_in_hierarchy());
  EXPECT_FALSE(copied_mid->active_in_hierarchy());
  EXPECT_FALSE(copied_mid->transform().child(0)->active_in_hierarchy());
  // Switching on the copied mid must reach the copied leaf, whose answer was asked for just
  // before, and leave the original leaf inactive.
  copied_mid->set_active(true);
  EXPECT_TRUE(copied_mid->transform().child(0)->active_in_hierarchy());
  EXPECT_FALSE(leaf->active_in_hierarchy()) << "the original is not the copy";
}

TEST(RandomTest, IntegerRangeExcludesTheUpperBoundAndRepeatsWithTheSeed) {
  Random::seed(7);
  std::vector<int> first;
  bool seen[3] = {false, false, false};
  for (int i = 0; i < 300; ++i) {
    int r = Random::range(0, 3);
    // These stop the test before r is used as an index, so a value out of range cannot write
    // outside seen.
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 3);
    seen[r] = true;
    first.push_back(r);
  }
  // Shows that both ends, 0 and 2, are really drawn; a range that was too narrow would pass the
  // bound checks above.
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
  Random::seed(7);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(Random::range(0, 3), first[i]);
  // Equal bounds leave no value below the upper one, and the lower bound is returned.
  EXPECT_EQ(Random::range(5, 5), 5);
  for (int i = 0; i < 100; ++i) {
    int r = Random::range(8, 12);
    // A lower bound other than zero: 8 to 11 may come, 12 may not.
    ASSERT_TRUE(r >= 8 && r <= 11);
  }
}

}  // namespace
}  // namespace tq
