// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Where the engine gets its scenes: a scene made ready by name (objects and
// components built and checked, no hook run yet), and what a scene will draw
// without making it. The engine knows only this interface; the scene files
// (src/scenes) implement it, and whoever builds the engine wires the two
// together (Engine::set_scene_source), so that the engine never depends on
// how scenes are read.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/scene_object.hpp"
#include "services/result.hpp"

namespace tq {

// A scene built and checked, ready for the engine to put in place.
struct StagedScene {
    std::string name;
    std::string path;
    std::vector<std::unique_ptr<SceneObject>> objects;
    std::vector<std::unique_ptr<Component>> components;
    // The winning choices, in order, for the autoplay walk-through.
    std::vector<std::string> solution;
    // Scenes its components name (next level, restart, home, menu targets), in
    // file order, each once: what may be loaded after it.
    std::vector<std::string> next_scenes;
};

class SceneSource {
public:
    virtual ~SceneSource() = default;

    // Reads, checks and builds the scene; runs no hook. Fails with one
    // message naming the file, the place in it and the fault.
    virtual Result<StagedScene> build(std::string_view name) = 0;

    // The pictures the scene draws from its start and may swap in
    // (art_uses() of its objects as they start), found without building
    // it: no component is made. The objects named are the source's own,
    // valid until it next reads or forgets a scene file.
    virtual Result<std::vector<ArtUse>> art(std::string_view name) = 0;

    // The objects the scene starts with, hidden ones included, as art()
    // finds them (their texts in the player's language): what a front end
    // makes ahead. Valid as art()'s are.
    virtual Result<const std::vector<std::unique_ptr<SceneObject>>*> objects(std::string_view name) = 0;
};

}  // namespace tq
