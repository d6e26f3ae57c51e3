// What the frame loop and the object store ask of the physics layer.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tq {
class GameObject;
class Component;
}  // namespace tq

namespace tq::physics_internal {

// A fresh, empty world (scene load, start-up).
void reset_world();
// One physics step of `dt` seconds: push poses that code changed into the
// bodies, step the world, copy body poses back to the objects, then diff the
// touching pairs and deliver collision and trigger begin/end calls.
void step(float dt);
// An object is about to be removed (its components follow): drop its bodies
// and colliders from the world at once, so no later call reaches it.
void on_object_removed(GameObject& obj);
// A component is about to be removed on its own (destroy(component)).
void on_component_removed(Component& c);
// The object's active-in-hierarchy state changed.
void on_activation_changed(GameObject& obj);
// The object was reparented (colliders may now belong to another body).
void on_hierarchy_changed(GameObject& obj);
void shutdown();

// Room, made at a level's start, for bodies that will come and go in play (a
// missile's): the layer's records and the physics library's own blocks for
// them (bodies, shapes, collision objects, broadphase proxies and tree nodes)
// are on the free lists, so adding such bodies takes no memory.
struct BodyRoom {
  std::size_t bodies = 0;           // rigid bodies
  std::size_t spheres = 0, boxes = 0, capsules = 0;  // their colliders' shapes
  std::size_t lone_colliders = 0;   // colliders with a collision object of their own (triggers)
};
// `blocks` (bytes, how many) are kept free beside them, as detail::pool_reserve does.
void make_room_for_bodies(const BodyRoom& room,
                          std::vector<std::pair<std::size_t, std::size_t>> blocks);

}  // namespace tq::physics_internal
