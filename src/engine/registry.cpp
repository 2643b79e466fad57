// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "engine/registry.hpp"

#include "engine/engine.hpp"

namespace tq {

// Answers lookups by name for registered classes, their fields and their operations, and hands a
// component's timed work to the engine. A ClassInfo enters the one global map through add, and
// find returns a pointer to the stored entry, from which find_field and find_op scan in
// declaration order. Component::invoke uses that last step to turn a name into an operation before
// it schedules the call.
const char* field_kind_name(FieldKind k) {
    switch (k) {
        case FieldKind::integer: return "integer";
        case FieldKind::real: return "number";
        case FieldKind::flag: return "flag";
        case FieldKind::text: return "text";
        case FieldKind::scene_name: return "scene name";
        case FieldKind::object: return "object";
        case FieldKind::animator: return "animation controller";
        case FieldKind::clip: return "sound clip";
        case FieldKind::button: return "button";
    }
    return "?";
}

const FieldInfo* ClassInfo::find_field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* ClassInfo::find_op(std::string_view n) const {
    for (const auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

ClassRegistry& ClassRegistry::global() {
    // Built on the first call, so registrars running from static initialisers find it ready
    // whichever source file comes first.
    static ClassRegistry r;
    return r;
}

void ClassRegistry::add(ClassInfo info) {
    // The key is a separate copy because info, with its own name inside, is moved into the map by
    // the same call. A second class of the same name replaces the first.
    std::string name = info.name;
    classes_.insert_or_assign(std::move(name), std::move(info));
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

std::vector<std::string> ClassRegistry::names() const {
    std::vector<std::string> out;
    for (auto& [n, i] : classes_) out.push_back(n);
    return out;
}

void Component::start_sequence(Sequence seq) { engine().run_sequence(*this, std::move(seq)); }

void Component::invoke(std::string_view op, double delay) {
    // The name is resolved now, not when the delay ends, so an unknown one is logged at once and
    // nothing is scheduled. Access is not checked, which lets private operations through.
    const OpInfo* info = info_->find_op(op);
    if (!info) {
        engine().log(LogLevel::error,
                     info_->name + ": no operation named \"" + std::string(op) + "\" to call later");
        return;
    }
    engine().schedule_call(*this, *info, delay);
}

void warn_missing_service(std::string_view service, std::string_view what) {
    // With no current engine there is no log to write to, and the warning is dropped.
    if (Engine* e = Engine::current())
        e->log(LogLevel::warning,
               "no live " + std::string(service) + " is registered; " + std::string(what) + " did nothing");
}

}  // namespace tq
