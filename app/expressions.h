// Object and field expressions of the scenario scripts, resolved against the live scene:
//
//   OBJ   name          the first active object of that name, in scene order
//         name#k        the k-th object of that name in scene order, from 0, inactive included
//         OBJ/b         the child of OBJ named b (the first in child order, shown or not);
//                       OBJ/b#k is the k-th child named b
//         OBJ.Component.field        a field that refers to an object or a component (a
//         OBJ.Component.field[i]     component stands for its object); [i] picks an entry of a
//                                    list field
//   EXPR  OBJ.Component.field, OBJ.Component.field[i]
//         OBJ.active (itself and every ancestor active), OBJ.position (world), OBJ.name,
//         OBJ.rotation (world Euler angles, degrees), OBJ.tag
//
// Component is the name of the component's type (as its type table gives it); Component#k
// picks the k-th component of that type on the object. A name that holds blanks or any of
// . / # [ ] is written in double quotes: "Main Camera".position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/object.h"
#include "engine/reflect.h"

namespace tq::app {

// What an expression names.
struct Resolved {
  enum class Kind { kObject, kField, kProperty };
  Kind kind = Kind::kObject;
  GameObject* object = nullptr;  // the object, or the one holding the field or property
  Component* component = nullptr;    // kField
  const FieldInfo* field = nullptr;  // kField
  std::optional<size_t> index;       // kField with [i]
  std::string property;              // kProperty: active, position, name, rotation, tag
};

// Resolves an expression. With `allow_values` false it must name an object (a field that
// refers to one counts); otherwise it may end in a field or a property as well. Returns false
// with a message that names the failing part.
bool resolve(std::string_view text, bool allow_values, Resolved& out, std::string& error);

GameObject* resolve_object(std::string_view text, std::string& error);

// The value an EXPR reads.
bool evaluate(std::string_view text, Value& out, std::string& error);

// Parses the text of a value for a field of the given type name ("int", "float", "bool",
// "string", "vector2", "vector3", "color", "quaternion", "ref", "list<...>"): numbers, true
// or false, "text" or bare text, (x, y, z) or x y z, an OBJ expression or none, [a, b].
bool parse_field_value(std::string_view type_name, std::string_view text, Value& out,
                       std::string& error);

// Writes a resolved field (a whole field, or one entry of a list field with [i]) or the
// `active` property from value text.
bool assign(const Resolved& target, std::string_view value_text, std::string& error);

// Text helpers of the script language: blanks (and a line end) off both ends; a whole
// decimal integer or finite number, with an optional '+'.
std::string_view trim(std::string_view s);
bool parse_int(std::string_view text, int64_t& out);
bool parse_number(std::string_view text, double& out);

// Splits off the double quotes of a quoted text; a text without them comes back as it is.
// Inside quotes \" and \\ stand for " and \.
bool unquote(std::string_view text, std::string& out);

}  // namespace tq::app
