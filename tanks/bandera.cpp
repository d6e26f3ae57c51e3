// bandera: the two facts a flag keeps about itself.
#include "tanks/bandera.h"

namespace tq {

TQ_TYPE(bandera) {
  return TypeBuilder<bandera>("bandera")
      .field("en_base", &bandera::en_base)
      .field("cogida", &bandera::cogida);
}

}  // namespace tq
