// Per-type tables of public fields and message handlers. A component type lists
// its fields once; the list sets template values from data files, serves the
// scenario scripts' print and set, state dumps, and the template remap.
//
//   class Foo : public tq::Behaviour {
//     TQ_COMPONENT(Foo)
//    public:
//     int salud = 100;
//     void joyx(float h);
//   };
//   // foo.cpp
//   TQ_TYPE(Foo) {
//     return tq::TypeBuilder<Foo>("Foo").field("salud", &Foo::salud).message("joyx", &Foo::joyx);
//   }
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/handle.h"
#include "engine/object.h"

namespace tq {

class Routine;
class Behaviour;

// --- values ------------------------------------------------------------

struct Value;
using ValueList = std::vector<Value>;
struct ObjectRefValue {
  Handle handle;
  bool is_component = false;
};

struct Value {
  std::variant<std::monostate, bool, int64_t, double, std::string, glm::vec2, glm::vec3, glm::vec4,
               glm::quat, ObjectRefValue, ValueList>
      data;
  bool is_float = false;  // a double that came from a float (prints with 6 digits)

  Value() = default;
  template <class T>
  Value(T v) : data(std::move(v)) {}
};

// "true", "12", "0.5", "(1, 2, 3)", an object's name or "none", "[a, b]".
std::string format_value(const Value& v);
// Floats with up to 6 significant digits.
std::string format_float(double v);

// --- message arguments -------------------------------------------------

using MessageArg = std::variant<std::monostate, int, float, std::string>;
std::string format_message_arg(const MessageArg& a);

// --- type tables --------------------------------------------------------

using HandleVisitor = std::function<void(Handle&)>;

struct FieldInfo {
  std::string name;
  std::string type_name;  // "int", "float", "bool", "string", "vector3", "ref", "list<ref>", ...
  std::function<Value(const Component&)> get;
  // Returns false with a message when the value does not fit the field.
  std::function<bool(Component&, const Value&, std::string& error)> set;
  // Calls the visitor on every handle the field holds (refs and lists of refs).
  std::function<void(Component&, const HandleVisitor&)> visit_handles;
};

struct MessageInfo {
  std::string name;
  int arity = 0;  // 0 or 1
  // Returns false with a message when the argument does not fit.
  std::function<bool(Component&, const MessageArg&, std::string& error)> call;
};

// The frame passes a behaviour type has its own code for (TypeInfo::frame_passes).
enum FramePass : uint8_t {
  kFixedUpdatePass = 1,
  kUpdatePass = 2,
  kLateUpdatePass = 4,
  kEveryFramePass = 7,
};

struct TypeInfo {
  std::string name;
  std::size_t size = 0;  // bytes of one component of the type
  // The passes whose call is not the empty one every behaviour inherits: the
  // frame skips the others. Every pass where the type does not say.
  uint8_t frame_passes = kEveryFramePass;
  std::vector<FieldInfo> fields;
  std::vector<MessageInfo> messages;
  std::unordered_map<std::string, size_t> field_index;
  std::unordered_map<std::string, size_t> message_index;

  const FieldInfo* find_field(std::string_view n) const;
  const MessageInfo* find_message(std::string_view n) const;
};

// Looks a component type up by name (every type registers itself on first use
// of its table; content code calls register_types() at start-up).
const TypeInfo* find_type(std::string_view name);
void register_type(const TypeInfo& t);

// --- conversions used by TypeBuilder -----------------------------------

namespace reflect_detail {

template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};

// Assets held by shared_ptr print with their name (if any) and are set only
// from code.
template <class T>
auto asset_name(const T& a) -> decltype(a->name, std::string()) {
  return a ? a->name : std::string("none");
}
inline std::string asset_name(...) { return "asset"; }

template <class F>
std::string type_name_of() {
  if constexpr (std::is_same_v<F, bool>) return "bool";
  else if constexpr (std::is_same_v<F, float>) return "float";
  else if constexpr (std::is_same_v<F, double>) return "double";
  else if constexpr (std::is_integral_v<F>) return "int";
  else if constexpr (std::is_same_v<F, std::string>) return "string";
  else if constexpr (std::is_same_v<F, glm::vec2>) return "vector2";
  else if constexpr (std::is_same_v<F, glm::vec3>) return "vector3";
  else if constexpr (std::is_same_v<F, glm::vec4>) return "color";
  else if constexpr (std::is_same_v<F, glm::quat>) return "quaternion";
  else if constexpr (is_ref<F>::value) return "ref";
  else if constexpr (is_vector<F>::value) return "list<" + type_name_of<typename F::value_type>() + ">";
  else if constexpr (is_shared_ptr<F>::value) return "asset";
  else if constexpr (std::is_enum_v<F>) return "int";
  else return "opaque";
}

template <class F>
Value to_value(const F& f) {
  if constexpr (std::is_same_v<F, bool>) return Value(f);
  else if constexpr (std::is_same_v<F, float>) {
    Value v(static_cast<double>(f));
    v.is_float = true;
    return v;
  } else if constexpr (std::is_same_v<F, double>) return Value(f);
  else if constexpr (std::is_integral_v<F> || std::is_enum_v<F>) return Value(static_cast<int64_t>(f));
  else if constexpr (std::is_same_v<F, std::string>) return Value(f);
  else if constexpr (std::is_same_v<F, glm::vec2> || std::is_same_v<F, glm::vec3> ||
                     std::is_same_v<F, glm::vec4> || std::is_same_v<F, glm::quat>)
    return Value(f);
  else if constexpr (is_ref<F>::value) {
    using Target = typename F::Target;
    return Value(ObjectRefValue{f.handle(), !std::is_same_v<Target, GameObject>});
  } else if constexpr (is_vector<F>::value) {
    ValueList out;
    out.reserve(f.size());
    for (const auto& e : f) out.push_back(to_value(e));
    return Value(std::move(out));
  } else if constexpr (is_shared_ptr<F>::value) {
    return Value(asset_name(f));
  } else {
    return Value(std::string("?"));
  }
}

bool value_to_int(const Value& v, int64_t& out);
bool value_to_double(const Value& v, double& out);
bool value_to_handle(const Value& v, Handle& out, bool& is_component);

template <class F>
bool from_value(const Value& v, F& f, std::string& err) {
  if constexpr (std::is_same_v<F, bool>) {
    if (auto* b = std::get_if<bool>(&v.data)) return f = *b, true;
    int64_t i;
    if (value_to_int(v, i)) return f = i != 0, true;
    return err = "expected true or false", false;
  } else if constexpr (std::is_floating_point_v<F>) {
    double d;
    if (!value_to_double(v, d)) return err = "expected a number", false;
    // A number the field cannot hold is refused rather than turned into an infinity.
    if (std::abs(d) > static_cast<double>(std::numeric_limits<F>::max()))
      return err = "expected a number that fits the field", false;
    return f = static_cast<F>(d), true;
  } else if constexpr (std::is_integral_v<F>) {
    int64_t i;
    if (!value_to_int(v, i)) return err = "expected an integer", false;
    const bool fits =
        i < 0 ? std::is_signed_v<F> && i >= static_cast<int64_t>(std::numeric_limits<F>::min())
              : static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<F>::max());
    if (!fits) return err = "expected an integer that fits the field", false;
    return f = static_cast<F>(i), true;
  } else if constexpr (std::is_enum_v<F>) {
    int64_t i;
    if (value_to_int(v, i)) return f = static_cast<F>(i), true;
    return err = "expected an integer", false;
  } else if constexpr (std::is_same_v<F, std::string>) {
    if (auto* s = std::get_if<std::string>(&v.data)) return f = *s, true;
    return err = "expected a string", false;
  } else if constexpr (std::is_same_v<F, glm::vec2> || std::is_same_v<F, glm::vec3> ||
                       std::is_same_v<F, glm::vec4> || std::is_same_v<F, glm::quat>) {
    if (auto* p = std::get_if<F>(&v.data)) return f = *p, true;
    if constexpr (std::is_same_v<F, glm::vec4>) {
      if (auto* p3 = std::get_if<glm::vec3>(&v.data)) return f = F(*p3, 0.0f), true;
    } else if constexpr (std::is_same_v<F, glm::vec2>) {
      if (auto* p3 = std::get_if<glm::vec3>(&v.data)) return f = F(*p3), true;
    }
    return err = "expected a vector", false;
  } else if constexpr (is_ref<F>::value) {
    Handle h;
    bool is_comp = false;
    if (!value_to_handle(v, h, is_comp)) return err = "expected an object", false;
    using Target = typename F::Target;
    if (h.is_null()) return f = F(), true;
    if constexpr (std::is_same_v<Target, GameObject>) {
      if (is_comp) {
        auto* c = static_cast<Component*>(detail::resolve_handle(h, detail::HandleKind::kComponent));
        if (!c) return err = "no such object", false;
        f = F(&c->game_object());
        return true;
      }
      f = F::from_handle(h);
      return true;
    } else {
      Component* c = nullptr;
      if (is_comp) {
        c = static_cast<Component*>(detail::resolve_handle(h, detail::HandleKind::kComponent));
      } else if (auto* o = static_cast<GameObject*>(
                     detail::resolve_handle(h, detail::HandleKind::kObject))) {
        c = o->get_component<Target>();
      }
      auto* t = dynamic_cast<Target*>(c);
      if (!t) return err = "the object has no such component", false;
      f = F(t);
      return true;
    }
  } else if constexpr (is_vector<F>::value) {
    auto* list = std::get_if<ValueList>(&v.data);
    if (!list) return err = "expected a list", false;
    F out;
    for (const auto& e : *list) {
      typename F::value_type x{};
      if (!from_value(e, x, err)) return false;
      out.push_back(std::move(x));
    }
    f = std::move(out);
    return true;
  } else {
    return err = "this field is set from code only", false;
  }
}

template <class F>
void visit_field_handles(F& f, const HandleVisitor& vis) {
  if constexpr (is_ref<F>::value) {
    vis(f.handle_ref());
  } else if constexpr (is_vector<F>::value) {
    if constexpr (is_ref<typename F::value_type>::value || is_vector<typename F::value_type>::value)
      for (auto& e : f) visit_field_handles(e, vis);
  }
}

template <class A>
bool arg_to(const MessageArg& a, A& out, std::string& err) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) {
    if (auto* f = std::get_if<float>(&a)) return out = *f, true;
    if (auto* i = std::get_if<int>(&a)) return out = static_cast<D>(*i), true;
    return err = "expects a number", false;
  } else if constexpr (std::is_same_v<D, bool>) {
    if (auto* i = std::get_if<int>(&a)) return out = *i != 0, true;
    return err = "expects an integer", false;
  } else if constexpr (std::is_integral_v<D>) {
    if (auto* i = std::get_if<int>(&a)) return out = *i, true;
    return err = "expects an integer", false;
  } else if constexpr (std::is_same_v<D, std::string>) {
    if (auto* s = std::get_if<std::string>(&a)) return out = *s, true;
    return err = "expects a string", false;
  } else {
    static_assert(sizeof(D) == 0, "message arguments are int, float or string");
  }
}

// Starts a routine returned by a message handler on the receiver's object.
void start_message_routine(Component& receiver, Routine&& r);

}  // namespace reflect_detail

// Builds a component type's table.
template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(std::string name) { info_.name = std::move(name); }

  template <class F>
  TypeBuilder& field(std::string name, F C::*member) {
    FieldInfo fi;
    fi.name = name;
    fi.type_name = reflect_detail::type_name_of<F>();
    fi.get = [member](const Component& c) {
      return reflect_detail::to_value(static_cast<const C&>(c).*member);
    };
    fi.set = [member](Component& c, const Value& v, std::string& err) {
      return reflect_detail::from_value(v, static_cast<C&>(c).*member, err);
    };
    fi.visit_handles = [member](Component& c, const HandleVisitor& vis) {
      reflect_detail::visit_field_handles(static_cast<C&>(c).*member, vis);
    };
    info_.field_index[name] = info_.fields.size();
    info_.fields.push_back(std::move(fi));
    return *this;
  }

  // A handler: void() / void(arg) / Routine() / Routine(arg), arg int, float,
  // bool (from an int) or string. A handler returning a Routine starts it on
  // the receiving object.
  template <class R, class... A>
  TypeBuilder& message(std::string name, R (C::*method)(A...)) {
    static_assert(sizeof...(A) <= 1, "a message handler takes at most one argument");
    MessageInfo mi;
    mi.name = name;
    mi.arity = static_cast<int>(sizeof...(A));
    mi.call = [method](Component& c, const MessageArg& arg, std::string& err) -> bool {
      C& self = static_cast<C&>(c);
      if constexpr (sizeof...(A) == 0) {
        (void)arg;
        (void)err;
        if constexpr (std::is_same_v<R, Routine>) {
          reflect_detail::start_message_routine(c, (self.*method)());
        } else {
          (self.*method)();
        }
        return true;
      } else {
        using A0 = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
        A0 value{};
        if (!reflect_detail::arg_to(arg, value, err)) return false;
        if constexpr (std::is_same_v<R, Routine>) {
          reflect_detail::start_message_routine(c, (self.*method)(value));
        } else {
          (self.*method)(value);
        }
        return true;
      }
    };
    info_.message_index[name] = info_.messages.size();
    info_.messages.push_back(std::move(mi));
    return *this;
  }

  // The builder is a temporary in `return TypeBuilder<T>(...).field(...);`.
  operator TypeInfo() { return std::move(info_); }
  TypeInfo build() { return std::move(info_); }

 private:
  TypeInfo info_;
};

}  // namespace tq

// Inside a component class: clone() through the copy constructor and the
// type table accessors.
#define TQ_COMPONENT(Type)                                                      \
 public:                                                                        \
  std::unique_ptr<::tq::Component> clone() const override {                     \
    return std::make_unique<Type>(*this);                                       \
  }                                                                             \
  const ::tq::TypeInfo& type_info() const override { return static_type_info(); } \
  static const ::tq::TypeInfo& static_type_info();                              \
  static ::tq::TypeInfo make_type_info();                                       \
  /* The frame passes this type overrides (a member: it sees private ones). */  \
  template <class Self = Type>                                                  \
  static uint8_t own_frame_passes() {                                           \
    if constexpr (std::is_base_of_v<::tq::Behaviour, Self>) {                   \
      using Inherited = void (::tq::Behaviour::*)();                            \
      return static_cast<uint8_t>(                                              \
          (std::is_same_v<decltype(&Self::fixed_update), Inherited>             \
               ? 0 : ::tq::kFixedUpdatePass) |                                  \
          (std::is_same_v<decltype(&Self::update), Inherited>                   \
               ? 0 : ::tq::kUpdatePass) |                                       \
          (std::is_same_v<decltype(&Self::late_update), Inherited>              \
               ? 0 : ::tq::kLateUpdatePass));                                   \
    } else {                                                                    \
      return ::tq::kEveryFramePass;                                             \
    }                                                                           \
  }                                                                             \
                                                                                \
 private:

// In the component's .cpp file, followed by the body of make_type_info().
#define TQ_TYPE(Type)                                             \
  const ::tq::TypeInfo& Type::static_type_info() {                \
    static const ::tq::TypeInfo info = [] {                       \
      ::tq::TypeInfo t = Type::make_type_info();                  \
      t.size = sizeof(Type);                                      \
      t.frame_passes = Type::own_frame_passes();                  \
      ::tq::register_type(t);                                     \
      return t;                                                   \
    }();                                                          \
    return info;                                                  \
  }                                                               \
  ::tq::TypeInfo Type::make_type_info()
