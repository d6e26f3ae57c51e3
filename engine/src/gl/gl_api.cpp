/*
 * Defines a global pointer for each entry of TQ_GL_FUNCTIONS and fills them in list order through
 * the caller's loader, stopping at the first name that is not found.
 */
#include "gl/gl_api.h"

namespace tq::gl {

#define TQ_GL_DEFINE(type, name) type name = nullptr;
TQ_GL_FUNCTIONS(TQ_GL_DEFINE)
#undef TQ_GL_DEFINE

bool load(ProcLoader loader, const char** missing) {
#define TQ_GL_LOAD(type, name)                       \
  name = reinterpret_cast<type>(loader("gl" #name)); \
  if (!name) {                                       \
    if (missing) *missing = "gl" #name;              \
    return false;                                    \
  }
  TQ_GL_FUNCTIONS(TQ_GL_LOAD)
#undef TQ_GL_LOAD
  return true;
}

}  // namespace tq::gl
