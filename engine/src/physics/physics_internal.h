// What the frame loop and the object store ask of the physics layer.
#pragma once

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

}  // namespace tq::physics_internal
