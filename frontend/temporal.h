// temporal: a text line driven from the scene.
#pragma once

#include <string>

#include "engine/behaviour.h"

namespace tq {

class temporal : public Behaviour {
  TQ_COMPONENT(temporal)
 public:
  temporal() = default;
  temporal(const temporal&) = default;

  Ref<GameObject> htext;
  void hlog(std::string s);
};

}  // namespace tq
