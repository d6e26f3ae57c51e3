// Values, type registry and the formats scripts and dumps print.
#include "engine/reflect.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>

#include "engine/object.h"
#include "engine/routine.h"

namespace tq {

// Turns Values and message arguments into text, keeps the registry of types by name, and converts
// Values to integers, doubles and handles. format_value dispatches on the alternative held and
// sends floating-point numbers through format_float, so they read the same alone, in a tuple or in
// a list. The conversions return false on a mismatch and then leave their outputs untouched.
// register_type and find_type share one process-wide map.
std::string format_float(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  std::string s = buf;
  // "%.6g" keeps the sign of a negative zero, so two values that compare equal would print
  // differently.
  if (s == "-0") s = "0";
  return s;
}

namespace {
// The kind passed to resolve_handle has to match the cast. A component goes by its owner's name; a
// handle that does not resolve gives "none".
std::string ref_name(const ObjectRefValue& r) {
  if (r.is_component) {
    auto* c = static_cast<Component*>(detail::resolve_handle(r.handle, detail::HandleKind::kComponent));
    return c && c->has_owner() ? c->game_object().name : "none";
  }
  auto* o = static_cast<GameObject*>(detail::resolve_handle(r.handle, detail::HandleKind::kObject));
  return o ? o->name : "none";
}
}  // namespace

std::string format_value(const Value& v) {
  struct V {
    bool is_float;
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return format_float(d); }
    std::string operator()(const std::string& s) const { return s; }
    // Appended piece by piece: GCC 12 takes `"(" + std::string` for an
    // overlapping copy and warns (-Wrestrict) where there is none.
    static std::string tuple(std::initializer_list<float> parts) {
      std::string out = "(";
      for (float f : parts) {
        // Once a part is in, out is longer than its opening bracket: 1 and 0.5 give "(1, 0.5)".
        if (out.size() > 1) out += ", ";
        out += format_float(f);
      }
      out += ')';
      return out;
    }
    std::string operator()(const glm::vec2& p) const { return tuple({p.x, p.y}); }
    std::string operator()(const glm::vec3& p) const { return tuple({p.x, p.y, p.z}); }
    std::string operator()(const glm::vec4& p) const { return tuple({p.x, p.y, p.z, p.w}); }
    std::string operator()(const glm::quat& q) const { return tuple({q.x, q.y, q.z, q.w}); }
    std::string operator()(const ObjectRefValue& r) const { return ref_name(r); }
    std::string operator()(const ValueList& l) const {
      std::string out = "[";
      for (size_t i = 0; i < l.size(); ++i) {
        if (i) out += ", ";
        // Recurses, so lists may nest; strings inside them stay unquoted, unlike in
        // format_message_arg.
        out += format_value(l[i]);
      }
      out += ']';
      return out;
    }
  };
  return std::visit(V{v.is_float}, v.data);
}

std::string format_message_arg(const MessageArg& a) {
  if (auto* i = std::get_if<int>(&a)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&a)) return format_float(*f);
  if (auto* s = std::get_if<std::string>(&a)) return "\"" + *s + "\"";
  return "";
}

// The result points into this TypeInfo's own fields, so it must not outlive them.
const FieldInfo* TypeInfo::find_field(std::string_view n) const {
  auto it = field_index.find(std::string(n));
  return it == field_index.end() ? nullptr : &fields[it->second];
}
const MessageInfo* TypeInfo::find_message(std::string_view n) const {
  auto it = message_index.find(std::string(n));
  return it == message_index.end() ? nullptr : &messages[it->second];
}

namespace {
// Function-local, so the map exists by the first registration even if that runs during static
// initialisation.
std::map<std::string, TypeInfo, std::less<>>& registry() {
  static std::map<std::string, TypeInfo, std::less<>> r;
  return r;
}
}  // namespace

// Stores a copy; registering the same name again overwrites the entry in place, and pointers from
// find_type then see the new contents.
void register_type(const TypeInfo& t) { registry()[t.name] = t; }
const TypeInfo* find_type(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}

namespace reflect_detail {

// Takes 3.0 as 3 but refuses 3.5, NaN and the infinities; a bool counts as 1 or 0.
bool value_to_int(const Value& v, int64_t& out) {
  if (auto* i = std::get_if<int64_t>(&v.data)) return out = *i, true;
  if (auto* d = std::get_if<double>(&v.data)) {
    // Whole and inside the 64-bit range (2^63 itself is not), so the conversion is defined.
    if (std::floor(*d) == *d && std::abs(*d) < 9223372036854775808.0)
      return out = static_cast<int64_t>(*d), true;
    return false;
  }
  if (auto* b = std::get_if<bool>(&v.data)) return out = *b ? 1 : 0, true;
  return false;
}

// Refuses a bool, unlike value_to_int; integers beyond 2^53 may be rounded.
bool value_to_double(const Value& v, double& out) {
  if (auto* d = std::get_if<double>(&v.data)) return out = *d, true;
  if (auto* i = std::get_if<int64_t>(&v.data)) return out = static_cast<double>(*i), true;
  return false;
}

bool value_to_handle(const Value& v, Handle& out, bool& is_component) {
  // An empty value is a valid reference: it becomes the null handle.
  if (std::holds_alternative<std::monostate>(v.data)) {
    out = {};
    is_component = false;
    return true;
  }
  if (auto* r = std::get_if<ObjectRefValue>(&v.data)) {
    out = r->handle;
    is_component = r->is_component;
    return true;
  }
  return false;
}

void start_message_routine(Component& receiver, Routine&& r) {
  // Without an owner there is no host to run on; r is not moved from and stays with the caller.
  if (!receiver.has_owner()) return;
  start_routine(receiver.game_object(), std::move(r));
}

}  // namespace reflect_detail
}  // namespace tq
