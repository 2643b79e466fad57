// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The class registry: every game class says once, in its own file, how it is
// made, which fields a scene file may fill (in declaration order, with their
// kind and whether they are required), and which operations can be called by
// name (buttons call public ones; delayed calls may name private ones). A
// timed sequence is made by a member function the class calls itself and is
// never named from outside, so it is not registered.
//
//   class Lvl_1 : public tq::Component { TQ_COMPONENT(Lvl_1); ... };
//
//   TQ_REGISTER_CLASS(Lvl_1) {
//       c.field("score", &Lvl_1::score, Need::optional);
//       c.field("player", &Lvl_1::player);
//       c.internal("playerAnim");
//       c.op("Bomb", &Lvl_1::Bomb);
//   }
//
// Registration runs from static initialisers, so game code is linked as an
// object library (nothing is dropped by the linker).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/component.hpp"

namespace tq {

enum class FieldKind { integer, real, flag, text, scene_name, object, animator, clip, button };
enum class Need { required, optional, internal };
enum class Access { public_op, private_op };

const char* field_kind_name(FieldKind k);

// A sound clip named by a scene file.
struct Clip {
    std::string name;
    bool empty() const { return name.empty(); }
};

using FieldValue = std::variant<std::monostate, std::int32_t, float, bool, std::string,
                                SceneObject*, AnimController*, Clip, Button*>;

struct FieldInfo {
    std::string name;
    FieldKind kind;
    Need need;
    std::function<void(Component&, const FieldValue&)> set;  // empty for internal fields
};

struct OpInfo {
    std::string name;
    Access access = Access::public_op;
    std::function<void(Component&)> call;
};

struct ClassInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<OpInfo> ops;
    // Whether the class has a frame hook of its own: the engine calls
    // on_frame only for those (most classes have none, and a call that does
    // nothing, once per component per frame, is not free).
    bool frame_hook = true;

    const FieldInfo* find_field(std::string_view n) const;
    const OpInfo* find_op(std::string_view n) const;
};

class ClassRegistry {
public:
    static ClassRegistry& global();
    void add(ClassInfo info);
    const ClassInfo* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, ClassInfo, std::less<>> classes_;
};

template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    ClassBuilder& field(const char* n, std::int32_t T::*m, Need need = Need::required) {
        return add(n, FieldKind::integer, need, m);
    }
    ClassBuilder& field(const char* n, float T::*m, Need need = Need::required) {
        return add(n, FieldKind::real, need, m);
    }
    ClassBuilder& field(const char* n, bool T::*m, Need need = Need::required) {
        return add(n, FieldKind::flag, need, m);
    }
    ClassBuilder& field(const char* n, std::string T::*m, Need need = Need::required) {
        return add(n, FieldKind::text, need, m);
    }
    ClassBuilder& scene(const char* n, std::string T::*m, Need need = Need::required) {
        return add(n, FieldKind::scene_name, need, m);
    }
    ClassBuilder& field(const char* n, SceneObject* T::*m, Need need = Need::required) {
        return add(n, FieldKind::object, need, m);
    }
    ClassBuilder& field(const char* n, AnimController* T::*m, Need need = Need::required) {
        return add(n, FieldKind::animator, need, m);
    }
    ClassBuilder& field(const char* n, Clip T::*m, Need need = Need::required) {
        return add(n, FieldKind::clip, need, m);
    }
    ClassBuilder& field(const char* n, Button* T::*m, Need need = Need::required) {
        return add(n, FieldKind::button, need, m);
    }
    // A field the class fills itself (in a hook); listed, never set by a scene file.
    ClassBuilder& internal(const char* n, FieldKind kind) {
        info_.fields.push_back(FieldInfo{n, kind, Need::internal, {}});
        return *this;
    }

    ClassBuilder& op(const char* n, void (T::*fn)(), Access a = Access::public_op) {
        info_.ops.push_back(OpInfo{n, a, [fn](Component& c) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }

private:
    template <class M>
    ClassBuilder& add(const char* n, FieldKind kind, Need need, M T::*m) {
        info_.fields.push_back(FieldInfo{n, kind, need, [m](Component& c, const FieldValue& v) {
                                             if (auto* p = std::get_if<M>(&v)) static_cast<T&>(c).*m = *p;
                                         }});
        return *this;
    }
    ClassInfo& info_;
};

template <class T>
struct ClassRegistrar {
    explicit ClassRegistrar(const char* name, void (*describe)(ClassBuilder<T>&)) {
        ClassInfo info;
        info.name = name;
        info.make = [] { return std::unique_ptr<Component>(new T()); };
        // &T::on_frame names Component's own hook unless T (or a class
        // between) declares one.
        info.frame_hook = !std::is_same_v<decltype(&T::on_frame), void (Component::*)()>;
        ClassBuilder<T> b(info);
        describe(b);
        ClassRegistry::global().add(std::move(info));
    }
};

// Inside the class: declares the member that describes it (it may name
// private members).
#define TQ_COMPONENT(T) \
public:                 \
    static void describe(::tq::ClassBuilder<T>& c)

// In the class's .cpp file, followed by the body of `describe`.
#define TQ_REGISTER_CLASS(T)                                                   \
    static const ::tq::ClassRegistrar<T> tq_registrar_##T(#T, &T::describe); \
    void T::describe([[maybe_unused]] ::tq::ClassBuilder<T>& c)

}  // namespace tq
