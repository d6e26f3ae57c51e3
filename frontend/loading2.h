// loading2: the loading screen's text and logo in the device language.
#pragma once

#include <memory>
#include <vector>

#include "engine/behaviour.h"
#include "engine/render.h"

namespace tq {

class loading2 : public Behaviour {
  TQ_COMPONENT(loading2)
 public:
  loading2() = default;
  loading2(const loading2&) = default;

  Ref<GameObject> logo;                     // has a MeshRenderer (or an Image)
  std::vector<std::shared_ptr<Material>> mate_lengua;  // 0 Spanish, 1 any other language
  Ref<GameObject> UI_textos;                // the loading text (a Label)
  bool lengua = false;

  void start() override;
};

}  // namespace tq
