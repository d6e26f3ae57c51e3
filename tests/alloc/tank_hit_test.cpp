// A tank's hits and flags in the match take no heap memory: the first hit's
// blink finds its list of the paint to put back already made, and the first
// flag it takes finds room on its mount.
#include <gtest/gtest.h>

#include <memory>

#define TQ_HEAP_COUNTER_COUNT_ONLY
#include "bench/heap_counter.h"
#include "engine/object.h"
#include "engine/render.h"
#include "tanks/hit_flash.h"
#include "tanks/move_tank.h"
#include "test_context.h"

namespace tq {
namespace {

TEST(TankHits, TheFirstHitsBlinkTakesNoHeapMemory) {
  testing::TestContext ctx;
  auto paint = std::make_shared<Material>();
  auto hot = std::make_shared<Material>();
  Ref<HitFlash> flash;
  Ref<MeshRenderer> hull;
  ctx.build([&] {
    GameObject& o = create_object("RobotTank");
    MoveTank& tank = o.add_component<MoveTank>();
    tank.mate = {paint, paint, paint, paint};  // the start paints the parts with these
    for (int i = 0; i < 9; ++i) {
      GameObject& part = create_object("part", &o);
      MeshRenderer& r = part.add_component<MeshRenderer>();
      r.set_shared_material(paint);
      tank.partes.emplace_back(&part);
      if (i == 0) hull = &r;
    }
    HitFlash& f = o.add_component<HitFlash>();
    f.blink = hot;
    flash = &f;
  });
  ctx.step();  // the tank starts
  for (int hit = 1; hit <= 2; ++hit) {
    const long long before = bench::heap_allocations();
    flash->golpe(glm::vec3(0.0f, 1.0f, 1.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(bench::heap_allocations() - before, 0) << "hit " << hit;
    EXPECT_EQ(hull->shared_material(), hot) << "hit " << hit;
    ctx.run_for(0.5);  // the blink ends and the paint is back
    EXPECT_EQ(hull->shared_material(), paint) << "hit " << hit;
  }
}

TEST(TankFlags, TheFirstFlagTakenFindsRoomOnTheMount) {
  testing::TestContext ctx;
  Ref<GameObject> mount, flag;
  ctx.build([&] {
    GameObject& o = create_object("RobotTank");
    MoveTank& tank = o.add_component<MoveTank>();
    GameObject& m = create_object("pos_bandera", &o);
    tank.pos_bandera = &m;
    mount = &m;
    flag = &create_object("bandera_roja(Clone)");
  });
  ctx.step();  // the tank starts
  // A first move of some other object onto another, so that the engine's own
  // lists of moved objects have grown already.
  GameObject& elsewhere = create_object("elsewhere");
  create_object("moved").transform().set_parent(&elsewhere, false);
  ctx.step();
  // Taking a flag puts it on the mount, as MoveTank's trigger does.
  const long long before = bench::heap_allocations();
  flag->transform().set_parent(mount.get(), false);
  EXPECT_EQ(bench::heap_allocations() - before, 0);
  EXPECT_EQ(mount->transform().child_count(), 1);
}

}  // namespace
}  // namespace tq
