// A linked shader program with its uniforms looked up once by name. Sources
// are written in the common subset of GLSL 3.30 and GLSL ES 3.00; the
// version line is put in front at compile time.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "gl/gl_api.h"

namespace tq::gl {

// "#version 330 core" on desktop, "#version 300 es" with precisions on phones.
void set_shader_header(std::string header);

// Vertex attribute slots shared by every program.
enum Attrib : GLuint { kPosition = 0, kNormal = 1, kUv = 2, kColor = 3, kExtra0 = 4, kExtra1 = 5 };

class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // GL objects go with their context: release() while it is current.
  ~Program() = default;
  void release();

  bool build(const char* name, const char* vertex, const char* fragment, std::string& error);
  void use() const { UseProgram(id_); }
  GLint loc(const char* uniform);

  void set(const char* u, int v) { Uniform1i(loc(u), v); }
  void set(const char* u, float v) { Uniform1f(loc(u), v); }
  void set(const char* u, const glm::vec2& v) { Uniform2f(loc(u), v.x, v.y); }
  void set(const char* u, const glm::vec3& v) { Uniform3f(loc(u), v.x, v.y, v.z); }
  void set(const char* u, const glm::vec4& v) { Uniform4f(loc(u), v.x, v.y, v.z, v.w); }
  void set(const char* u, const glm::mat4& m) { UniformMatrix4fv(loc(u), 1, GL_FALSE, &m[0][0]); }

 private:
  GLuint id_ = 0;
  // Uniform names are string literals: looked up by address first, so a draw
  // does not hash its uniform names.
  std::vector<std::pair<const char*, GLint>> by_address_;
  std::unordered_map<std::string, GLint> locations_;
};

}  // namespace tq::gl
