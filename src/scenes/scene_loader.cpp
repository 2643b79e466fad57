// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "scenes/scene_loader.hpp"

#include "engine/engine.hpp"
#include "scenes/scene_builder.hpp"
#include "scenes/scene_kit.hpp"
#include "services/checked_json.hpp"

namespace tq {

// Component internals are the loader's to fill.
void SceneLoader::attach(Component& c, SceneObject* host, const ClassInfo* info, std::string id) {
    // The host and class info are kept as pointers, so both must outlive the component; the id is
    // its own string.
    c.object_ = host;
    c.info_ = info;
    c.id_ = std::move(id);
}

SceneLoader::SceneLoader(Engine& engine, std::vector<std::string> scene_dirs, std::string asset_root)
    : engine_(engine), files_(std::move(scene_dirs), std::move(asset_root)) {}

SceneLoader::~SceneLoader() = default;

Result<StagedScene> SceneLoader::build(std::string_view name) {
    Result<const ReadScene*> read = read_scene(name);
    if (!read) return read.error();
    return made(name, *read.value());
}

Result<std::vector<ArtUse>> SceneLoader::art(std::string_view name) {
    Result<const std::vector<std::unique_ptr<SceneObject>>*> planned = objects(name);
    if (!planned) return planned.error();
    std::vector<ArtUse> uses;
    art_uses(*planned.value(), uses);
    return uses;
}

// The pointer handed back leads into the cached plan. Clearing the cache, or providing another
// scene under the same name, lets go of that plan, so the pointer must not be kept across either.
Result<const std::vector<std::unique_ptr<SceneObject>>*> SceneLoader::objects(std::string_view name) {
    Result<const ReadScene*> read = read_scene(name);
    if (!read) return read.error();
    if (!read.value()->plan) return Error{read.value()->refusal};
    return &read.value()->plan->objects;
}

// Success here does not mean the scene is playable. A missing or unreadable file and a kit fault
// come back as errors and leave no entry, while a fault found in planning is cached as an entry
// with a refusal and no plan, so callers must test plan.
Result<const SceneLoader::ReadScene*> SceneLoader::read_scene(std::string_view name) {
    // The cache is asked before the file system, so a provided scene hides a file of the same
    // name.
    auto cached = cache_.find(name);
    if (cached == cache_.end()) {
        Result<std::string> path = files_.locate(name);
        if (!path) return path.error();
        Result<nlohmann::json> doc = files_.read(path.value());
        if (!doc) return doc.error();
        ReadScene read = plan(path.value(), doc.value());
        // A kit piece that is not there may be there next time.
        if (!read.plan && read.kit_refused) return Error{read.refusal};
        // Map entries stay where they are when others are added, so pointers returned earlier
        // remain good.
        cached = cache_.emplace(std::string(name), std::move(read)).first;
    }
    return &cached->second;
}

void SceneLoader::provide(std::string name, std::string origin, const nlohmann::json& doc) {
    // Planning rewrites the document as kit pieces are expanded, and the caller's is const.
    nlohmann::json copy = doc;
    cache_.insert_or_assign(std::move(name), plan(origin, copy));
}

Result<StagedScene> SceneLoader::build_from_text(std::string_view name, std::string_view origin,
                                                 std::string_view text) {
    Result<nlohmann::json> doc = parse_json(origin, text);
    if (!doc) return doc.error();
    // Nothing enters the cache here; the temporary plan lives until made() has returned.
    return made(name, plan(std::string(origin), doc.value()));
}

SceneLoader::ReadScene SceneLoader::plan(const std::string& origin, nlohmann::json& doc) {
    ReadScene read;
    read.path = origin;
    // Shared pieces (the UI kit) are put in place before anything is built.
    SceneKit kit([this](std::string_view n) { return files_.kit_piece(n); },
                 [this](std::string_view p) { return safe_relative_path(p) && files_.art_exists(p); });
    try {
        kit.expand(doc, origin);
    } catch (const JsonFault& f) {
        // A kit fault already names its place in the scene or piece, so the text is used as it
        // stands. Later faults point into the expanded document and have to be translated by the
        // kit.
        read.refusal = f.what();
        read.kit_refused = true;
        return read;
    }
    try {
        read.plan = std::make_shared<const ScenePlan>(plan_scene(engine_, files_, JsonNode(origin, doc)));
    } catch (const JsonFault& f) {
        // Where the faulty part came from: the scene file or a piece.
        read.refusal = kit.place(origin, f.pointer()) + ": " + f.detail();
    }
    return read;
}

// A fresh copy of the planned scene, for the engine to own and play.
Result<StagedScene> SceneLoader::made(std::string_view name, const ReadScene& read) {
    if (!read.plan) return Error{read.refusal};
    const ScenePlan& plan = *read.plan;
    const std::vector<std::unique_ptr<SceneObject>>& proto = plan.objects;
    StagedScene out;
    out.name = std::string(name);
    out.path = read.path;
    out.objects.reserve(proto.size());
    for (const auto& p : proto) {
        auto o = std::make_unique<SceneObject>(engine_, p->name());
        o->set_active_quiet(p->active_self());
        o->transform() = p->transform();
        o->z = p->z;
        o->screen_space = p->screen_space;
        o->anchor = p->anchor;
        o->art = std::string(p->art);  // as long as it is: room is made below where needed
        o->size = p->size;
        o->text = p->text;
        o->fill = p->fill;
        o->button = p->button;
        // The copied button still names the planned object as its owner.
        if (o->button) o->button->owner = o.get();
        o->music = p->music;
        out.objects.push_back(std::move(o));
    }
    // Parents are linked in a pass of their own, by index, because a parent may come later in the
    // list than its child.
    for (auto [child, parent] : plan.parents) out.objects[child]->set_parent(out.objects[parent].get());
    // Animations, with their targets among the new objects.
    for (std::size_t i = 0; i < proto.size(); ++i) {
        // Tracks may target any object in the scene, so animations wait until all of them exist.
        if (!proto[i]->anim) continue;
        SceneObject& o = *out.objects[i];
        o.anim = std::make_unique<AnimController>(o);
        for (const AnimParam& p : proto[i]->anim->params()) {
            AnimParam& q = o.anim->declare(p.name);
            q.on_set = p.on_set;
            q.on_clear = p.on_clear;
            // The copied tracks still target planned objects. A planned object's order is its
            // index in the plan, and the new list has the same sequence, so a target of order 2
            // becomes out.objects[2].
            for (auto* list : {&q.on_set, &q.on_clear})
                for (AnimTrack& t : *list) t.target = out.objects[t.target->order].get();
        }
    }
    // Art swaps copy a path into their target: room for the longest now,
    // so that playing them later allocates nothing.
    for (auto& o : out.objects) {
        // This must follow the retargeting, or the room would be made in the plan's objects. For
        // frames of 20 and 32 characters aimed at one object, its art ends with capacity for at
        // least 32.
        if (!o->anim) continue;
        for (const AnimParam& p : o->anim->params())
            for (const auto* list : {&p.on_set, &p.on_clear})
                for (const AnimTrack& t : *list)
                    for (const std::string& f : t.frames)
                        if (t.target->art.capacity() < f.size()) t.target->art.reserve(f.size());
    }
    out.components.reserve(plan.components.size());
    // Components come after objects, buttons and animations because their fields may point at any
    // of these. Plan order is kept, since the button links below find components by index.
    for (const ScenePlan::Part& part : plan.components) {
        std::unique_ptr<Component> c = part.info->make();
        attach(*c, out.objects[part.host].get(), part.info, part.id);
        for (const auto& [fi, v] : part.fields) {
            // Links to objects, animations and buttons point into the new scene.
            if (auto* o = std::get_if<SceneObject*>(&v)) fi->set(*c, out.objects[(*o)->order].get());
            else if (auto* a = std::get_if<AnimController*>(&v)) fi->set(*c, out.objects[(*a)->object().order]->anim.get());
            else if (auto* b = std::get_if<Button*>(&v)) fi->set(*c, &*out.objects[(*b)->owner->order]->button);
            else fi->set(*c, v);
        }
        out.components.push_back(std::move(c));
    }
    // Button targets are set last, once the components exist. Objects and components are held by
    // unique_ptr, so these links survive moving the finished scene out.
    for (auto [object, component] : plan.buttons) out.objects[object]->button->target = out.components[component].get();
    out.solution = plan.solution;
    out.next_scenes = plan.next_scenes;
    return out;
}

}  // namespace tq
