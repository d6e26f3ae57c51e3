/*
 * Builds one JSON tree of the running game, from the clock and the active scene down to the fields
 * of each component, and gives it out as text, as a file or as a 64-bit hash. state assembles the
 * tree; object_json reads each object and its component fields through reflection, and value_json
 * converts the values. Keys keep the order in which they are added, so the order of the
 * assignments shapes both the text and the hash.
 */
#include "app/state_dump.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace tq::app {
namespace {

using Json = nlohmann::ordered_json;

// A float as the shortest decimal that reads back as the same float (0.1f is 0.1, not
// 0.100000001490116), so dumps read as the code wrote them.
double float_number(float f) {
  char buf[32];
  // to_chars writes no terminating zero, so one byte is held back for the one strtod needs.
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
  if (ec != std::errc()) return f;
  *ptr = '\0';
  return std::strtod(buf, nullptr);
}

// v must point to at least n floats in a row.
Json vec_json(const float* v, int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) a.push_back(float_number(v[i]));
  return a;
}

Json value_json(const Value& v) {
  struct V {
    bool is_float;
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(bool b) const { return b; }
    Json operator()(int64_t i) const { return i; }
    Json operator()(double d) const {
      // A float is held as a double in the Value; is_float sends it back through float_number, so
      // 0.1f is written as 0.1. A true double is written as it is.
      return is_float ? float_number(static_cast<float>(d)) : d;
    }
    Json operator()(const std::string& s) const { return s; }
    Json operator()(const glm::vec2& p) const { return vec_json(&p.x, 2); }
    Json operator()(const glm::vec3& p) const { return vec_json(&p.x, 3); }
    Json operator()(const glm::vec4& p) const { return vec_json(&p.x, 4); }
    Json operator()(const glm::quat& q) const {
      // Copied by name, because the order of a glm quaternion's members in memory depends on how
      // glm is configured.
      const float xyzw[4] = {q.x, q.y, q.z, q.w};
      return vec_json(xyzw, 4);
    }
    Json operator()(const ObjectRefValue& r) const {
      std::string name = format_value(Value(r));
      // format_value prints an empty or stale reference as "none".
      const void* target = detail::resolve_handle(
          r.handle, r.is_component ? detail::HandleKind::kComponent : detail::HandleKind::kObject);
      // The handle decides, not the text: a live object could itself be named "none".
      if (!target) return nullptr;
      return name;
    }
    Json operator()(const ValueList& l) const {
      Json a = Json::array();
      for (const Value& e : l) a.push_back(value_json(e));
      return a;
    }
  };
  return std::visit(V{v.is_float}, v.data);
}

Json object_json(const GameObject& o) {
  Json j;
  j["name"] = o.name;
  j["tag"] = o.tag;
  j["layer"] = o.layer;
  j["active"] = o.active_in_hierarchy();
  j["active_self"] = o.active_self();
  const GameObject* parent = o.transform().parent();
  j["parent"] = parent ? Json(parent->name) : Json(nullptr);
  // The position is in world space, while the scale below is the local one.
  const glm::vec3 p = o.transform().position();
  const glm::vec3 e = o.transform().euler_angles();
  const glm::vec3 s = o.transform().local_scale();
  j["position"] = vec_json(&p.x, 3);
  j["rotation"] = vec_json(&e.x, 3);
  j["scale"] = vec_json(&s.x, 3);
  Json comps = Json::array();
  for (const auto& c : o.components()) {
    const TypeInfo& t = c->type_info();
    Json cj;
    cj["type"] = t.name;
    cj["enabled"] = c->enabled();
    Json fields = Json::object();
    for (const FieldInfo& f : t.fields) fields[f.name] = value_json(f.get(*c));
    cj["fields"] = std::move(fields);
    comps.push_back(std::move(cj));
  }
  j["components"] = std::move(comps);
  return j;
}

Json state(bool include_volatile) {
  Json j;
  j["frame"] = Time::frame_count();
  j["time"] = Time::time();
  // The only entry that include_volatile controls; state_hash leaves it out, so the hash does not
  // depend on it.
  if (include_volatile) j["unscaled_time"] = Time::unscaled_time();
  j["time_scale"] = float_number(Time::time_scale());
  j["scene"] = Scenes::active();
  j["scene_name"] = Scenes::active_name();
  char hash[24];
  // Written as 16 hex digits in a string, since many JSON readers hold numbers as doubles and lose
  // digits above 2^53.
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(physics_state_hash()));
  j["physics_state_hash"] = hash;
  Json objects = Json::array();
  for (const GameObject* o : scene_objects()) objects.push_back(object_json(*o));
  j["objects"] = std::move(objects);
  return j;
}

}  // namespace

std::string state_json(bool include_volatile) { return state(include_volatile).dump(2) + "\n"; }

bool write_state_dump(const std::string& path, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  out << state_json(true);
  out.flush();
  // Tested after the flush, so that a failure to write the buffered text is reported too.
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

uint64_t state_hash() {
  const std::string text = state(false).dump();
  uint64_t h = 14695981039346656037ull;
  // Reading bytes as unsigned keeps those above 127 from being sign-extended before the xor. The
  // multiplication wraps modulo 2^64, which is well defined for unsigned types.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace tq::app
