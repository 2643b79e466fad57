// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Building a scene: a scene file's document (its kit pieces in place)
// checked as a whole into a plan of what it makes. Nothing is half-built: a
// fault anywhere throws JsonFault with the place and what is wrong, before
// anything plays. The format is described in the README.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/registry.hpp"
#include "engine/scene_object.hpp"
#include "services/checked_json.hpp"

namespace tq {

class Engine;
class SceneFiles;

// What a scene file makes, found once: the objects as they start (kept
// here, never installed; each one's `order` is its place in the list), the
// parent links in the order they were made, the components with their
// fields, and which component each button calls.
struct ScenePlan {
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<std::pair<std::size_t, std::size_t>> parents;  // child, parent
    struct Part {
        const ClassInfo* info;
        std::size_t host;
        std::string id;
        std::vector<std::pair<const FieldInfo*, FieldValue>> fields;
    };
    std::vector<Part> components;
    std::vector<std::pair<std::size_t, std::size_t>> buttons;  // object, component
    // The winning choices, in order, for the autoplay walk-through.
    std::vector<std::string> solution;
    // Scenes its components name, in file order, each once.
    std::vector<std::string> next_scenes;
};

// Checks `doc` and plans the scene; art and clips are looked up in `files`.
// Throws JsonFault.
ScenePlan plan_scene(Engine& engine, const SceneFiles& files, const JsonNode& doc);

}  // namespace tq
