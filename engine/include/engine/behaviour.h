// Behaviours: the game's components. The engine calls them in this frame order
// (objects in creation order, components in their order on the object; only
// enabled behaviours on active objects):
//   awake()        when the object is created (instantiated or built by its
//                  scene) or first activated
//   start()        once, before the behaviour's first physics step or frame
//   fixed_update() every physics step, before the physics world steps; then
//                  the contact calls of that step
//   update()       every frame, after input is sampled
//   (routines resume)
//   late_update()  every frame, before drawing
//   on_destroy()   when the object or the component is removed
// Any of them may create objects and call destroy(), which is deferred to the
// end of the frame; never delete an object.
#pragma once

#include "engine/object.h"
#include "engine/reflect.h"
#include "engine/routine.h"

namespace tq {

struct Collision;
class Collider;

class Behaviour : public Component {
 public:
  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixed_update() {}
  virtual void late_update() {}
  virtual void on_destroy() {}

  // Contacts, after each physics step.
  virtual void on_collision_enter(const Collision&) {}
  virtual void on_collision_exit(const Collision&) {}
  virtual void on_trigger_enter(Collider&) {}
  virtual void on_trigger_exit(Collider&) {}

  // Runs `r` on this behaviour's object: at once up to its first wait.
  void start_routine(Routine r) { tq::start_routine(game_object(), std::move(r)); }
  void stop_all_routines() { tq::stop_routines(game_object()); }

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour&) = default;

 private:
  friend class ObjectStore;
  // The frame passes of its type (TypeInfo::frame_passes), noted when the
  // object store takes it in.
  uint8_t frame_passes_ = kEveryFramePass;
};

}  // namespace tq
