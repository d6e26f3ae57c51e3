#include "app/tanqueta_app.h"

#include <cstdio>

namespace tq::app {
int run(int, char**) {
  std::puts("tanqueta: not yet");
  return 0;
}
}  // namespace tq::app
