// nivel: the level definition's field table.
#include "match/nivel.h"

namespace tq {

// Gives every data member of nivel a field entry under its own name; a member added to the class
// needs its own line here.
TQ_TYPE(nivel) {
  return TypeBuilder<nivel>("nivel")
      .field("B_Azul", &nivel::B_Azul)
      .field("B_Roja", &nivel::B_Roja)
      .field("vidas", &nivel::vidas)
      .field("capturas", &nivel::capturas)
      .field("enemigo", &nivel::enemigo)
      .field("num_enemigos", &nivel::num_enemigos)
      .field("kills", &nivel::kills)
      .field("tiempo", &nivel::tiempo)
      .field("coins", &nivel::coins);
}

}  // namespace tq
