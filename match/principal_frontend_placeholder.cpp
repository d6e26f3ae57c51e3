// TEMPORARY: empty screens, level select, garage and stick operations so the
// game library links until the front end's own definitions land.
#include "match/principal.h"

namespace tq {

void principal::go_home() {}
// The lone co_return makes this a coroutine, so callers get a real Routine that ends without
// waiting or changing any state. With empty braces, control would run off the end of a function
// that must return a value, which is undefined behaviour.
Routine principal::home() { co_return; }
void principal::go_home2() {}
Routine principal::home2() { co_return; }
void principal::go_setting() {}
void principal::go_shop() {}
void principal::go_pausa2() {}
Routine principal::go_pausa() { co_return; }
void principal::go_sale_pausa() {}
Routine principal::sale_pausa() { co_return; }
void principal::go_sale_pausa2() {}
Routine principal::sale_pausa2() { co_return; }
void principal::privacy() {}
void principal::sale_mensaje() {}
// A member function can have only one definition in the program, so this empty body and a working
// one cannot be linked together.
void principal::go_levels() {}
void principal::go_levels_derecha() {}
void principal::go_levels_izquierda() {}
Routine principal::levels() { co_return; }
void principal::go_sel_tanques() {}
Routine principal::sel_tanques() { co_return; }
void principal::go_selt_derecha() {}
void principal::go_selt_izquierda() {}
void principal::go_cambia_color() {}
void principal::cheka_sel_buy() {}
void principal::go_confirma_buy() {}
void principal::compra_tankes() {}
void principal::sale_confirma_buy() {}
void principal::go_video() {}
void principal::premio() {}
// The value is dropped, so the parameter has no name; its type must still match the class
// declaration.
void principal::joyx(float) {}
void principal::joyy(float) {}
void principal::fuego() {}

}  // namespace tq
