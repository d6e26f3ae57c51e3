/*
 * Compiles a vertex and a fragment shader behind a shared header, links them into a GL program and
 * remembers its uniform locations. build must succeed before loc is of use, and a current GL
 * context is needed throughout.
 */
#include "gl/program.h"

#include <vector>

namespace tq::gl {
namespace {

// Put before every source, so sources carry no #version of their own. A change reaches only
// programs built afterwards.
std::string g_header = "#version 330 core\n";

GLuint compile(GLenum kind, const char* source, std::string& error) {
  const GLuint s = CreateShader(kind);
  const char* parts[2] = {g_header.c_str(), source};
  ShaderSource(s, 2, parts, nullptr);
  CompileShader(s);
  GLint ok = 0;
  GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    GetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // At least one byte, so that an empty log still reads as a terminated string.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    GetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error =
        std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log.data();
    DeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

void set_shader_header(std::string header) {
  g_header = std::move(header);
}

void Program::release() {
  if (id_) DeleteProgram(id_);
  id_ = 0;
  locations_.clear();
  by_address_.clear();
}

bool Program::build(const char* name, const char* vertex, const char* fragment,
                    std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) {
    error = std::string(name) + ": " + error;
    return false;
  }
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    DeleteShader(vs);
    error = std::string(name) + ": " + error;
    return false;
  }
  const GLuint p = CreateProgram();
  AttachShader(p, vs);
  AttachShader(p, fs);
  // Bindings take effect at linking, so they must come before LinkProgram.
  BindAttribLocation(p, kPosition, "a_position");
  BindAttribLocation(p, kNormal, "a_normal");
  BindAttribLocation(p, kUv, "a_uv");
  BindAttribLocation(p, kColor, "a_color");
  BindAttribLocation(p, kExtra0, "a_extra0");
  BindAttribLocation(p, kExtra1, "a_extra1");
  LinkProgram(p);
  // GL keeps attached shaders alive until the program goes, so they can be given up here on either
  // outcome.
  DeleteShader(vs);
  DeleteShader(fs);
  GLint ok = 0;
  GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    GetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    GetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string(name) + ": link: " + log.data();
    DeleteProgram(p);
    return false;
  }
  // The old program goes only once the new one has linked; a failed build leaves it usable.
  // Locations belong to one program, hence the clearing.
  if (id_) DeleteProgram(id_);
  id_ = p;
  locations_.clear();
  by_address_.clear();
  return true;
}

// Asks by_address_, then locations_, and only then GL. A uniform that is not found is remembered
// as -1 too, which GL ignores when set.
GLint Program::loc(const char* uniform) {
  for (const auto& [name, l] : by_address_)
    if (name == uniform) return l;
  GLint l = 0;
  if (auto it = locations_.find(uniform); it != locations_.end()) {
    l = it->second;
  } else {
    l = GetUniformLocation(id_, uniform);
    locations_.emplace(uniform, l);
  }
  by_address_.emplace_back(uniform, l);
  return l;
}

}  // namespace tq::gl
