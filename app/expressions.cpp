/*
 * Reads and writes the scene through short texts such as Camera.CamSmoothFollow.target.position.
 * split_parts cuts a text into parts, and resolve walks them from a top object through children,
 * components and reference fields to an object, a property or a field. evaluate turns that result
 * into a Value; assign goes the other way, with parse_field_value converting the text to the
 * field's declared type. Failures are reported by a false or null result with a message in
 * `error`. A Resolved holds plain pointers into the scene, so it should be used at once and not
 * kept across frames.
 */
#include "app/expressions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/transform.h"

namespace tq::app {
namespace {

// The names that may follow an object directly. evaluate reads all five, while assign accepts
// "active" and "position" alone.
constexpr std::string_view kProperties[] = {"active", "position", "name", "rotation", "tag"};

bool is_property(std::string_view name) {
  for (std::string_view p : kProperties)
    if (p == name) return true;
  return false;
}

// One step of an expression: the first name, or a name after '.' or '/', with its
// optional #k and [i].
struct Part {
  char sep = 0;  // 0 for the first part, '.' or '/'
  std::string name;
  std::optional<int64_t> nth;    // #k
  std::optional<int64_t> index;  // [i]
  size_t name_end = 0;           // where the name ends in the text (for messages)
  size_t end = 0;                // where the part ends
};

// The characters that end an unquoted name. An object whose name contains one of them, such as a
// space or a dot, has to be written in double quotes.
bool is_name_char(char c) {
  return c != '.' && c != '/' && c != '#' && c != '[' && c != ']' && c != '"' && c != ' ' &&
         c != '\t';
}

// Reads unsigned digits at `pos` and moves past them. Ten digits or more are refused, so the
// number stays far from overflow and can be cast to an index without a sign check.
bool read_digits(std::string_view s, size_t& pos, int64_t& out) {
  size_t start = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  if (pos == start || pos - start > 9) return false;
  return parse_int(s.substr(start, pos - start), out);
}

// Tank#1/Gun.Weapon.ammo[2] gives four parts: Tank with nth 1, Gun after '/', Weapon after '.',
// and ammo after '.' with index 2. Only the form is checked here; whether the names exist is for
// resolve to find out.
bool split_parts(std::string_view s, std::vector<Part>& parts, std::string& error) {
  // The comma operator used in these returns stores the message first and then yields false.
  if (s.empty()) return error = "expected an object", false;
  size_t pos = 0;
  while (pos < s.size() || parts.empty()) {
    Part p;
    if (!parts.empty()) {
      p.sep = s[pos];
      if (p.sep != '.' && p.sep != '/')
        return error = "unexpected '" + std::string(1, s[pos]) + "' in " + std::string(s), false;
      ++pos;
    }
    // Looks for the closing quote, stepping over escaped characters, so that \" does not end the
    // name. The quotes go to unquote as well, which removes them and the escapes.
    if (pos < s.size() && s[pos] == '"') {
      size_t close = pos + 1;
      bool escaped = false;
      for (; close < s.size(); ++close) {
        if (escaped) {
          escaped = false;
        } else if (s[close] == '\\') {
          escaped = true;
        } else if (s[close] == '"') {
          break;
        }
      }
      if (close >= s.size()) return error = "unterminated quote in " + std::string(s), false;
      if (!unquote(s.substr(pos, close + 1 - pos), p.name)) return error = "bad quotes", false;
      pos = close + 1;
    } else {
      size_t start = pos;
      while (pos < s.size() && is_name_char(s[pos])) ++pos;
      p.name = std::string(s.substr(start, pos - start));
    }
    // Catches a trailing or doubled separator. Positions count from 1: "Tank." is reported at
    // position 6.
    if (p.name.empty())
      return error = "expected a name at position " + std::to_string(pos + 1) + " of " +
                     std::string(s),
             false;
    p.name_end = pos;
    if (pos < s.size() && s[pos] == '#') {
      ++pos;
      int64_t k = 0;
      if (!read_digits(s, pos, k))
        return error = "expected a number after '#' in " + std::string(s), false;
      p.nth = k;
    }
    if (pos < s.size() && s[pos] == '[') {
      ++pos;
      int64_t i = 0;
      if (!read_digits(s, pos, i) || pos >= s.size() || s[pos] != ']')
        return error = "expected [index] in " + std::string(s), false;
      ++pos;
      p.index = i;
    }
    p.end = pos;
    parts.push_back(std::move(p));
  }
  return true;
}

std::string nth_text(const std::string& name, int64_t k) {
  return name + "#" + std::to_string(k);
}

// Finds the first part among all objects of the scene. A plain name goes through find, which
// serves active objects; #k counts from 0 through find_all, inactive ones included. When only
// inactive ones exist, the message points to the #0 form.
GameObject* find_top(const Part& p, std::string& error) {
  if (p.nth) {
    std::vector<GameObject*> all = find_all(p.name, true);
    if (*p.nth < static_cast<int64_t>(all.size())) return all[*p.nth];
    error = "no object " + nth_text(p.name, *p.nth) + ": there " +
            (all.size() == 1 ? "is 1 object" : "are " + std::to_string(all.size()) + " objects") +
            " named " + p.name;
    return nullptr;
  }
  if (GameObject* o = find(p.name)) return o;
  std::vector<GameObject*> all = find_all(p.name, true);
  if (all.empty()) {
    error = "no object named " + p.name;
  } else {
    error = "no active object named " + p.name + " (" + std::to_string(all.size()) +
            " inactive: use " + nth_text(p.name, 0) + ")";
  }
  return nullptr;
}

// Searches the direct children only. Without #k the first match is taken; with it, equal names
// count from 0 in child order, leaving out those being destroyed.
GameObject* find_child(GameObject& parent, const Part& p, std::string& error) {
  int64_t want = p.nth.value_or(0);
  int64_t seen = 0;
  for (GameObject* c : parent.transform().children()) {
    if (c->name != p.name || c->is_being_destroyed()) continue;
    if (seen++ == want) return c;
  }
  error = parent.name + " has no child " + (p.nth ? nth_text(p.name, want) : p.name);
  return nullptr;
}

Component* find_component(GameObject& obj, const Part& p, std::string& error) {
  int64_t want = p.nth.value_or(0);
  int64_t seen = 0;
  std::string present;
  for (const auto& c : obj.components()) {
    const std::string& type = c->type_info().name;
    // The type must match the name exactly. The count rises only on a match, so #1 means the
    // second component of that type, whatever stands between them.
    if (type == p.name && seen++ == want) return c.get();
    // Collected along the way for the error message, which lists what the object does have.
    if (!present.empty()) present += ", ";
    present += type;
  }
  error = obj.name + " has no component " + (p.nth ? nth_text(p.name, want) : p.name) +
          (present.empty() ? " (it has none)" : " (it has " + present + ")");
  return nullptr;
}

// The object a reference value stands for (a component stands for its object).
GameObject* object_of(const Value& v) {
  auto* r = std::get_if<ObjectRefValue>(&v.data);
  if (!r) return nullptr;
  // The handle is looked up anew each time, so a reference to something destroyed ends as null, as
  // does a component with no owner.
  if (r->is_component) {
    auto* c = static_cast<Component*>(
        detail::resolve_handle(r->handle, detail::HandleKind::kComponent));
    return c && c->has_owner() ? &c->game_object() : nullptr;
  }
  return static_cast<GameObject*>(detail::resolve_handle(r->handle, detail::HandleKind::kObject));
}

bool element(const Value& whole, std::string_view what, size_t index, Value& out,
             std::string& error) {
  auto* list = std::get_if<ValueList>(&whole.data);
  if (!list) return error = std::string(what) + " is not a list", false;
  if (index >= list->size())
    return error = std::string(what) + "[" + std::to_string(index) + "]: out of range (" +
                   std::to_string(list->size()) + " entries)",
           false;
  out = (*list)[index];
  return true;
}

// Reads the field through its getter and picks out one entry if an index was given. `what` serves
// the error texts alone.
bool field_value(const Resolved& r, std::string_view what, Value& out, std::string& error) {
  Value whole = r.field->get(*r.component);
  if (!r.index) {
    out = std::move(whole);
    return true;
  }
  return element(whole, what, *r.index, out, error);
}

// Splits "a, b, c" at the commas that are not inside brackets, parentheses or quotes.
std::vector<std::string_view> split_list(std::string_view s) {
  std::vector<std::string_view> items;
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Inside quotes, commas and brackets are plain text, and a backslash takes the next character
    // with it.
    if (quoted) {
      if (c == '\\') ++i;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 0) {
      items.push_back(trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  // The rest after the last comma is added even when empty, so "1," gives two items. "(1, 2), (3,
  // 4)" also gives two, since its inner commas lie at depth 1.
  items.push_back(trim(s.substr(start)));
  return items;
}

// Accepts exactly `count` numbers, with or without parentheses, parted by commas, spaces or tabs:
// "(1, 2, 3)" and "1 2 3" are the same vector. On failure `out` may already be partly written.
bool parse_numbers(std::string_view text, size_t count, float* out) {
  text = trim(text);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    text = text.substr(1, text.size() - 2);
  size_t n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ',' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) break;
    size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != ',' && text[pos] != '\t') ++pos;
    double d = 0;
    // The count is tested before the store below, so a surplus number cannot write past the end of
    // `out`.
    if (n >= count || !parse_number(text.substr(start, pos - start), d)) return false;
    if (std::abs(d) > std::numeric_limits<float>::max()) return false;  // no infinities
    out[n++] = static_cast<float>(d);
  }
  return n == count;
}

}  // namespace

// Returns a view into the same characters, so the caller's text must outlive it. Line ends are
// removed at the back only.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool parse_int(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must have been used: "12x" stops at the x and fails, and a number beyond 64
  // bits fails through `ec`.
  return ec == std::errc() && ptr == end;
}

bool parse_number(std::string_view text, double& out) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars also reads "inf" and "nan"; the finite test turns them away.
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Text without surrounding quotes is passed through unchanged, so callers need not tell the two
// forms apart. Within quotes a backslash stands for the character after it, and a bare quote in
// the middle is an error.
bool unquote(std::string_view text, std::string& out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    out = std::string(text);
    return !(text.size() == 1 && text.front() == '"');
  }
  out.clear();
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 2 < text.size()) {
      c = text[++i];
    } else if (c == '"') {
      return false;
    }
    out += c;
  }
  return true;
}

// With `allow_values` the path may end in a field or property; without it the path has to lead to
// an object. Camera.CamSmoothFollow.target thus gives the field itself in the first case and the
// object it refers to in the second. `out` is written only on success.
bool resolve(std::string_view text, bool allow_values, Resolved& out, std::string& error) {
  text = trim(text);
  std::vector<Part> parts;
  if (!split_parts(text, parts, error)) return false;
  if (parts[0].index) return error = "[index] needs a field: " + std::string(text), false;
  GameObject* obj = find_top(parts[0], error);
  if (!obj) return false;
  size_t i = 1;
  while (i < parts.size()) {
    const Part& p = parts[i];
    std::string_view so_far = text.substr(0, p.end);
    if (p.sep == '/') {
      if (p.index) return error = "[index] needs a field: " + std::string(so_far), false;
      obj = find_child(*obj, p, error);
      if (!obj) return false;
      ++i;
      continue;
    }
    // A lone last part after a dot can only be a property, because a field needs its component's
    // name before it.
    if (i + 1 == parts.size()) {
      // The last part after a dot: a property.
      if (!is_property(p.name) || p.nth || p.index) {
        error = "expected Component.field, active, position, name, rotation or tag after " +
                std::string(text.substr(0, parts[i - 1].end)) + ", got " + p.name;
        return false;
      }
      if (!allow_values) return error = std::string(text) + " is a value, not an object", false;
      out = Resolved{};
      out.kind = Resolved::Kind::kProperty;
      out.object = obj;
      out.property = p.name;
      return true;
    }
    if (p.index) return error = "[index] belongs after a field: " + std::string(so_far), false;
    Component* comp = find_component(*obj, p, error);
    if (!comp) return false;
    const Part& f = parts[i + 1];
    if (f.sep != '.') return error = "expected a field after " + std::string(so_far), false;
    // From here two parts are used together, the component and its field.
    const FieldInfo* field = comp->type_info().find_field(f.name);
    if (!field || f.nth) {
      error = p.name + " has no field " + f.name;
      return false;
    }
    Resolved r;
    r.kind = Resolved::Kind::kField;
    r.object = obj;
    r.component = comp;
    r.field = field;
    if (f.index) r.index = static_cast<size_t>(*f.index);
    std::string_view field_text = text.substr(0, f.end);
    std::string_view field_name = text.substr(0, f.name_end);
    // The path ends here and a value is welcome, so the field is returned as such, even if it
    // holds a reference.
    if (i + 2 == parts.size() && allow_values) {
      if (r.index) {
        Value check;  // an index out of range is an error now, not at print time
        if (!field_value(r, field_name, check, error)) return false;
      }
      out = r;
      return true;
    }
    // The field must refer to an object to go on from it (or to be the object asked for).
    Value v;
    if (!field_value(r, field_name, v, error)) return false;
    // An empty value passes this test so that a reference not set is reported as "is none" below,
    // and not as a field of the wrong kind.
    if (!std::holds_alternative<ObjectRefValue>(v.data) &&
        !std::holds_alternative<std::monostate>(v.data))
      return error = std::string(field_text) + " does not refer to an object", false;
    obj = object_of(v);
    if (!obj) return error = std::string(field_text) + " is none", false;
    // Goes past component and field. For Camera.CamSmoothFollow.target.position, `i` moves from 1
    // to 3, and position is then read as a property of the target.
    i += 2;
  }
  out = Resolved{};
  out.kind = Resolved::Kind::kObject;
  out.object = obj;
  return true;
}

GameObject* resolve_object(std::string_view text, std::string& error) {
  Resolved r;
  if (!resolve(text, false, r, error)) return nullptr;
  return r.object;
}

bool evaluate(std::string_view text, Value& out, std::string& error) {
  Resolved r;
  if (!resolve(text, true, r, error)) return false;
  switch (r.kind) {
    case Resolved::Kind::kObject:
      error = "expected a value (OBJ.Component.field, OBJ.active, OBJ.position, OBJ.name), got " +
              std::string(trim(text));
      return false;
    case Resolved::Kind::kField: {
      // The name for error messages, cut before the final [i], because element adds the index
      // itself.
      std::string_view what = trim(text);
      if (size_t bracket = what.rfind('['); r.index && bracket != std::string_view::npos)
        what = what.substr(0, bracket);
      return field_value(r, what, out, error);
    }
    case Resolved::Kind::kProperty: {
      const GameObject& o = *r.object;
      // Reads the state that counts the parents too, whereas assign sets the object's own switch.
      if (r.property == "active") out = Value(o.active_in_hierarchy());
      else if (r.property == "position") out = Value(o.transform().position());
      else if (r.property == "rotation") out = Value(o.transform().euler_angles());
      else if (r.property == "name") out = Value(o.name);
      else out = Value(o.tag);
      return true;
    }
  }
  return false;
}

// Turns text into a Value of the field's declared type. Calls itself for the entries of a list, so
// lists of vectors or of lists follow the same rules.
bool parse_field_value(std::string_view type, std::string_view raw, Value& out,
                       std::string& error) {
  std::string_view text = trim(raw);
  auto fail = [&](std::string_view expected) {
    error = "expected " + std::string(expected) + ", got '" + std::string(text) + "'";
    return false;
  };
  if (type == "int") {
    int64_t i = 0;
    if (!parse_int(text, i)) return fail("a whole number");
    out = Value(i);
    return true;
  }
  if (type == "float" || type == "double") {
    double d = 0;
    if (!parse_number(text, d)) return fail("a number");
    out = Value(d);
    // Keeps the difference between the two types, as both are parsed as a double.
    out.is_float = type == "float";
    return true;
  }
  if (type == "bool") {
    if (text == "true" || text == "1") out = Value(true);
    else if (text == "false" || text == "0") out = Value(false);
    else return fail("true or false");
    return true;
  }
  if (type == "string") {
    std::string s;
    // Quotes are optional for a string, but a text that opens with one must also close with one.
    // Spaces at the ends survive only within quotes.
    if (!text.empty() && text.front() == '"') {
      if (text.size() < 2 || text.back() != '"' || !unquote(text, s)) return fail("a \"string\"");
    } else {
      s = std::string(text);
    }
    out = Value(std::move(s));
    return true;
  }
  if (type == "vector2" || type == "vector3" || type == "color" || type == "quaternion") {
    float v[4] = {0, 0, 0, 0};
    if (type == "vector2") {
      if (!parse_numbers(text, 2, v)) return fail("(x, y)");
      out = Value(glm::vec2(v[0], v[1]));
    } else if (type == "vector3") {
      if (!parse_numbers(text, 3, v)) return fail("(x, y, z)");
      out = Value(glm::vec3(v[0], v[1], v[2]));
    } else if (type == "color") {
      if (!parse_numbers(text, 4, v)) return fail("(r, g, b, a)");
      out = Value(glm::vec4(v[0], v[1], v[2], v[3]));
    } else {
      if (!parse_numbers(text, 4, v)) return fail("(x, y, z, w)");
      // The text is written x, y, z, w, while the glm constructor takes w first.
      out = Value(glm::quat(v[3], v[0], v[1], v[2]));
    }
    return true;
  }
  if (type == "ref") {
    // The bare word clears the reference. An object that is really called none can still be
    // reached by putting its name in quotes.
    if (text == "none") {
      out = Value();
      return true;
    }
    std::string err;
    GameObject* o = resolve_object(text, err);
    if (!o) return error = err, false;
    out = Value(ObjectRefValue{o->handle(), false});
    return true;
  }
  if (type.starts_with("list<") && type.ends_with(">")) {
    // Takes what stands between "list<" and ">": for "list<int>", 9 characters long, that is 3
    // characters from position 5, "int".
    std::string_view inner = type.substr(5, type.size() - 6);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return fail("[a, b, ...]");
    ValueList list;
    std::string_view body = trim(text.substr(1, text.size() - 2));
    // split_list returns one empty item for an empty text, so "[]" has to be kept away from it to
    // give an empty list.
    if (!body.empty()) {
      for (std::string_view item : split_list(body)) {
        Value v;
        if (!parse_field_value(inner, item, v, error)) return false;
        list.push_back(std::move(v));
      }
    }
    out = Value(std::move(list));
    return true;
  }
  error = "a field of type " + std::string(type) + " is set from code only";
  return false;
}

// Writes to a target that resolve has found. The text is parsed in full before anything is set, so
// a bad value leaves the scene as it was.
bool assign(const Resolved& target, std::string_view value_text, std::string& error) {
  if (target.kind == Resolved::Kind::kProperty) {
    if (target.property == "active") {
      Value v;
      if (!parse_field_value("bool", value_text, v, error)) return false;
      target.object->set_active(std::get<bool>(v.data));
      return true;
    }
    if (target.property == "position") {
      Value v;
      if (!parse_field_value("vector3", value_text, v, error)) return false;
      target.object->transform().set_position(std::get<glm::vec3>(v.data));
      return true;
    }
    error = target.property + " is read only";
    return false;
  }
  if (target.kind != Resolved::Kind::kField) {
    error = "expected OBJ.Component.field";
    return false;
  }
  const FieldInfo& f = *target.field;
  Value v;
  // A field is set as a whole, so one entry is changed in a copy of the list and the copy is
  // written back.
  if (target.index) {
    const std::string& type = f.type_name;
    if (!type.starts_with("list<")) return error = f.name + " is not a list", false;
    Value whole = f.get(*target.component);
    auto* list = std::get_if<ValueList>(&whole.data);
    if (!list || *target.index >= list->size())
      return error = f.name + "[" + std::to_string(*target.index) + "]: out of range", false;
    Value item;
    if (!parse_field_value(std::string_view(type).substr(5, type.size() - 6), value_text, item,
                           error))
      return false;
    (*list)[*target.index] = std::move(item);
    v = std::move(whole);
  } else if (!parse_field_value(f.type_name, value_text, v, error)) {
    return false;
  }
  std::string err;
  // The setter can refuse a value of its own accord; its reason is passed on with the field's name
  // in front.
  if (!f.set(*target.component, v, err)) return error = f.name + ": " + err, false;
  return true;
}

}  // namespace tq::app
