// click: the tap handler of a level button; its object's name is the level.
#pragma once

#include "engine/behaviour.h"

namespace tq {

class click : public Behaviour {
  TQ_COMPONENT(click)
 public:
  click() = default;
  click(const click&) = default;

  Ref<GameObject> cam;  // "Camera", found before the first frame

  void start() override;
  void peo();  // sends "jugar" with the level in this object's name
};

}  // namespace tq
