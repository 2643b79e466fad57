// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Scene files: assets/scenes/<Name>.json read into objects and components,
// checked as a whole before anything runs. A file that does not fit is
// refused with one message naming the file, the JSON pointer and the fault:
//   assets/scenes/Level3.json /objects/4/button/op: unknown operation "Blu" of Lvl_3
// Scene names are 1 to 64 letters, digits, '_' or '-', and nothing else
// reaches the file system. The format is described in the README.
//
// The loader finds a scene's file (SceneFiles), puts the kit's pieces in
// place (SceneKit), has it checked and planned (plan_scene), keeps the plan,
// and makes each load's objects and components afresh from it.
//
// The engine builds its scenes through this loader as its SceneSource
// (engine/scene_source.hpp): whoever makes the engine makes the loader for
// it and wires the two (Engine::set_scene_source).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/component.hpp"
#include "engine/scene_object.hpp"
#include "engine/scene_source.hpp"
#include "scenes/scene_files.hpp"
#include "services/result.hpp"

namespace tq {

class Engine;
struct ClassInfo;
struct ScenePlan;

class SceneLoader final : public SceneSource {
public:
    // Scenes for `engine`, from <Name>.json in `scene_dirs` (searched in
    // order); `asset_root` holds art/ and sounds/.
    SceneLoader(Engine& engine, std::vector<std::string> scene_dirs, std::string asset_root);
    ~SceneLoader() override;

    // Reads, checks and builds the scene; runs no hook.
    Result<StagedScene> build(std::string_view name) override;
    // The scene's pictures from what its file made when read and checked
    // (the file is read once, as for build()); no component is made.
    Result<std::vector<ArtUse>> art(std::string_view name) override;
    // The objects of that plan.
    Result<const std::vector<std::unique_ptr<SceneObject>>*> objects(std::string_view name) override;
    // The file a scene name resolves to, or an error ("no scene named X").
    Result<std::string> locate(std::string_view name) const { return files_.locate(name); }
    // A file is read and checked once: a second load of a scene reads no
    // disk and walks no JSON, it makes the objects from what the first found.
    // This forgets the scene files read so far; the kit's pieces and the
    // asset folders looked in stay known, as they do through a game.
    void clear_cache() { cache_.clear(); }
    // A scene made by the game itself (not read from a file), loaded by
    // name like any other; `origin` stands for the file in its messages.
    void provide(std::string name, std::string origin, const nlohmann::json& doc);
    // Builds from JSON text (the fuzzer and tests use it).
    Result<StagedScene> build_from_text(std::string_view name, std::string_view origin,
                                        std::string_view text);

    bool clip_exists(std::string_view clip) const { return files_.clip_exists(clip); }
    bool art_exists(std::string_view path) const { return files_.art_exists(path); }
    const std::vector<std::string>& scene_dirs() const { return files_.scene_dirs(); }
    // The texts scenes built from now on show (see SceneFiles::set_texts).
    void set_texts(std::shared_ptr<const TextCatalog> texts) {
        files_.set_texts(std::move(texts));
        cache_.clear();
    }
    const TextCatalog& texts() const { return files_.texts(); }

    // Puts a freshly made component on its object (used while building).
    static void attach(Component& c, SceneObject* host, const ClassInfo* info, std::string id);

private:
    // A scene file as read and checked: what every load of it makes, or the
    // refusal every load of it gets.
    struct ReadScene {
        std::string path;
        std::shared_ptr<const ScenePlan> plan;
        std::string refusal;
        bool kit_refused = false;  // a fault in a kit reference, not kept
    };
    // Puts the kit's pieces in place (changing `doc`), then checks and plans the scene.
    ReadScene plan(const std::string& origin, nlohmann::json& doc);
    // The scene file as read and checked: from the cache, or read now.
    Result<const ReadScene*> read_scene(std::string_view name);
    Result<StagedScene> made(std::string_view name, const ReadScene& read);

    Engine& engine_;
    SceneFiles files_;
    std::map<std::string, ReadScene, std::less<>> cache_;
};

}  // namespace tq
