// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Components: the game's classes, placed on scene objects by scene files.
// The engine calls up to four hooks — creation, start, frame, destruction —
// and a component never has to call a base. Each class registers its fields
// (declaration order, kind, required or not) and its operations by name once,
// in its own file, so scene files can fill fields, buttons can call
// operations, and delayed calls can name them (see registry.hpp).
//
// `Instance<T>` is a class-wide single instance as a weak handle: empty until
// set, and empty again once its component is destroyed. A call through an
// empty handle does nothing and logs one warning naming the service.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/scene_object.hpp"
#include "engine/sequence.hpp"

namespace tq {

class Engine;
struct ClassInfo;

class Component {
public:
    Component() : life_(std::make_shared<int>(0)) {}
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Hooks. A hook a class does not override does nothing.
    virtual void on_create() {}
    virtual void on_start() {}
    virtual void on_frame() {}
    virtual void on_destroy() {}

    SceneObject& object() const { return *object_; }
    Engine& engine() const { return object_->engine(); }
    const ClassInfo& class_info() const { return *info_; }
    const std::string& id() const { return id_; }

    // Token that lives exactly as long as this component (SDK handlers and
    // instance handles hold it weakly).
    std::weak_ptr<const void> lifetime() const { return life_; }
    bool alive() const { return life_ != nullptr; }

    // Runs step 0 of `seq` now; the engine keeps the rest, owned by this component.
    void start_sequence(Sequence seq);
    // Calls this component's operation `op` (public or private) after
    // `delay` seconds of game time; dropped if the component goes first.
    // An unknown name logs an error naming the class and does nothing.
    void invoke(std::string_view op, double delay);

private:
    friend class Engine;
    friend class SceneLoader;
    SceneObject* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    std::string id_;
    std::shared_ptr<const void> life_;
    bool started_ = false;
};

// Logs a warning through the running engine (used by empty instance handles).
void warn_missing_service(std::string_view service, std::string_view what);

template <class T>
class Instance {
public:
    explicit Instance(const char* service) : service_(service) {}

    // Registered and still alive.
    bool live() const { return ptr_ != nullptr && !token_.expired(); }
    T* get() const { return live() ? ptr_ : nullptr; }
    void set(T& c) {
        ptr_ = &c;
        token_ = c.lifetime();
    }
    // Registers `c` only if no live instance is registered.
    bool register_if_none(T& c) {
        if (live()) return false;
        set(c);
        return true;
    }
    // Calls `op` on the live instance, or warns once for this call.
    template <class Op>
    void call(Op op, std::string_view what) const {
        if (T* p = get()) {
            (p->*op)();
        } else {
            warn_missing_service(service_, what);
        }
    }
    void clear() {
        ptr_ = nullptr;
        token_.reset();
    }
    const char* service() const { return service_; }

private:
    const char* service_;
    T* ptr_ = nullptr;
    std::weak_ptr<const void> token_;
};

}  // namespace tq
