// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// The engine: owns the current scene and the persistent objects, and runs
// one frame at a time. It depends on the services' interfaces only (store,
// ad SDK, audio backend, trace) and gets its scenes through a SceneSource
// (engine/scene_source.hpp; the scene files implement it); the window and
// the headless runner drive it.
//
// Order inside one frame, `step(dt)`:
//   1. input: queued taps and the back key are delivered to buttons
//      (a tap reaches only a shown, enabled button; none while an ad covers
//      the game);
//   2. queued ad SDK events are delivered;
//   3. start hooks of components that have not started, in scene order;
//   4. frame hooks, in scene order (persistent objects' components first);
//   5. sequence steps and delayed calls that fell due, oldest due first
//      (ties in the order they were scheduled); anything scheduled during
//      this step runs on a later frame;
//   6. animation controllers advance;
//   7. a pending scene load takes effect: the old scene's components get
//      their destruction hooks, then are destroyed with their objects and
//      everything they own (sequences, delayed calls, SDK handlers); the new
//      scene, built and checked from its file beforehand, is put in place
//      and its components get their creation hooks. Their start hooks run at
//      step 3 of the next frame. A load requested during a frame takes effect
//      after it; a later request in the same frame replaces an earlier one.
//      A scene that fails to load is refused whole and the current scene
//      goes on.
//
// Clocks: game time follows the frames and stops while the game is suspended (a
// full-screen ad covers it): then no hook, step or delayed call runs. Real
// time always goes on. Both are counted in whole nanoseconds so that waits
// land on frames exactly; `delta_time()` is the last frame's game seconds.
//
// Hooks run for every live component, shown or hidden.
//
// A card over the game (the settings card): while one is open, taps reach
// only the card's own buttons and the back key goes to the card. The game
// goes on under it as it does while it waits for a choice (a level's panel
// waits for its tap); a scene that ends takes its card with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/ad_sdk.hpp"
#include "services/audio.hpp"
#include "engine/component.hpp"
#include "engine/letterbox.hpp"  // design size, the screen's layout
#include "services/prefs.hpp"
#include "engine/registry.hpp"
#include "services/result.hpp"
#include "engine/scene_object.hpp"
#include "engine/scene_source.hpp"
#include "engine/sequence.hpp"
#include "services/trace.hpp"

namespace tq {

enum class LogLevel { info, warning, error };

struct EngineServices {
    Preferences* prefs = nullptr;  // required
    AdSdk* ads = nullptr;          // may be null: ad calls then do nothing
    AudioBackend* audio = nullptr; // may be null: silent
    Trace* trace = nullptr;        // may be null: no trace
    bool log_to_stderr = true;
};

// The design resolution of the portrait screen (design_width, design_height) is in letterbox.hpp.

// Where a point `world` of object `o` shows on the design screen: objects in
// screen space (and persistent ones, the curtain and the like) as they are,
// all others through the camera centred on `camera`.
inline Vec2 screen_position(const SceneObject& o, Vec2 world, Vec2 camera) {
    if (o.screen_space || o.persistent()) return world;
    return Vec2{world.x + design_width / 2 - camera.x, world.y + design_height / 2 - camera.y};
}

// 1 to 64 characters of letters, digits, '_' and '-'.
bool valid_scene_name(std::string_view name);

std::int64_t seconds_to_ns(double s);

class Engine {
public:
    explicit Engine(EngineServices services);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of the running game (instance handles log through it).
    static Engine* current();

    // Where scenes come from (the scene files: scenes/scene_loader.hpp),
    // given before start(); it outlives the engine's use of it.
    void set_scene_source(SceneSource& scenes) { scenes_ = &scenes; }
    SceneSource& scene_source() const { return *scenes_; }

    // Builds the first scene at once (creation hooks run; traced as
    // scene_start). Fails with the scene source's message.
    Status start(std::string_view scene);

    // Asks for a scene load after the current frame (traced as load_request).
    void load_scene(std::string_view name);
    const std::string& scene_name() const { return scene_name_; }
    // Set when a requested load was refused; the headless runner ends on it.
    const std::optional<std::string>& load_error() const { return load_error_; }
    // The name of the scene whose load was refused last.
    const std::string& refused_scene() const { return refused_scene_; }
    void clear_load_error() { load_error_.reset(); }
    std::int64_t scene_starts() const { return scene_starts_; }
    // The winning choices the current scene's file lists (for autoplay).
    const std::vector<std::string>& scene_solution() const { return solution_; }
    // Scenes the current scene's file names in its components' fields: the
    // ones that may be loaded next (front ends prepare their art early).
    const std::vector<std::string>& next_scenes() const { return next_scenes_; }

    // Runs one frame of `dt_ns` (see the order above).
    void step(std::int64_t dt_ns);

    // Input, delivered at the start of the next frame.
    void tap_button(SceneObject& button_object);
    void tap_at(Vec2 design_point);  // topmost shown, enabled button under the point
    void press_back();
    // True during the frame in which the back key was delivered.
    bool back_pressed() const { return back_pressed_; }
    // Taps that reached a button so far (a gamepad's buzz follows them).
    std::uint64_t taps_delivered() const { return taps_delivered_; }

    // Developer tools (the menu's ad test buttons) are shown only when asked for.
    void set_dev_tools(bool on) { dev_tools_ = on; }
    bool dev_tools() const { return dev_tools_; }

    // A card over the game (see the top of this file) until close_card().
    // `on_back` is what the back key does meanwhile. The card goes with its
    // scene.
    void open_card(SceneObject& card, std::function<void()> on_back);
    void close_card();
    const SceneObject* open_card_object() const { return card_; }

    // A level's fail screen came up: front ends that can buzz (the page's
    // vibration) follow the count. Not traced: it changes nothing in the game.
    void note_failure_shown() { ++failures_shown_; }
    std::int64_t failures_shown() const { return failures_shown_; }

    // The player chose another language (the store's Language key is
    // written): whoever runs the engine gives every shown text anew.
    void set_language_handler(std::function<void()> handler) { language_handler_ = std::move(handler); }
    void language_chosen() {
        if (language_handler_) language_handler_();
    }

    // Full-screen ads suspend the game.
    void set_suspended(bool on);
    bool suspended() const { return suspended_; }

    // Clocks.
    float delta_time() const { return static_cast<float>(delta_ns_) * 1e-9f; }
    double game_time() const { return static_cast<double>(game_ns_) * 1e-9; }
    double real_time() const { return static_cast<double>(real_ns_) * 1e-9; }
    std::int64_t game_time_ns() const { return game_ns_; }
    std::int64_t frame() const { return frame_; }
    // Frames run since the current scene was put in place (0 right after a load).
    std::int64_t frames_in_scene() const { return frame_ - scene_frame_; }

    // Objects of the current scene and the persistent ones, in scene order.
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // An object of the current scene (persistent objects are searched last).
    SceneObject* find_object(std::string_view name) const;
    Component* find_component(std::string_view class_name) const;
    // The camera's centre in design pixels (the scene's "cam" object, or the screen centre).
    Vec2 camera_center() const;
    // The button that a tap at `p` would reach, if any (placed as drawn on
    // the screen of layout()).
    SceneObject* button_at(Vec2 design_point) const;
    // Where a tap reaches the button `o` carries: its hit box on the design
    // screen (centre and half size), placed as the view draws the object.
    struct HitBox {
        Vec2 centre;
        Vec2 half;
        bool contains(Vec2 p) const {
            return p.x >= centre.x - half.x && p.x <= centre.x + half.x && p.y >= centre.y - half.y &&
                   p.y <= centre.y + half.y;
        }
    };
    HitBox hit_box(const SceneObject& o) const;
    HitBox hit_box(const SceneObject& o, Vec2 camera) const;  // the camera found already
    // The screen the game is shown on, as the session last reported it
    // (none yet: the bare design screen). Where anchored objects are drawn
    // and tapped; not traced, and no game rule reads it.
    void set_layout(const ScreenLayout& layout) { layout_ = layout; }
    const ScreenLayout& layout() const { return layout_; }

    // Services for game code.
    void play_sound(const Clip& clip, Vec2 world_position, float volume);
    std::int32_t pref(std::string_view key, std::int32_t fallback) const;
    void set_pref(std::string_view key, std::int32_t value);
    AdSdk* ads() const { return services_.ads; }
    void log(LogLevel level, std::string_view text);
    Trace* trace() const { return services_.trace; }

    // Traced changes (called by objects, controllers and buttons).
    void note_active(const SceneObject& o, bool on);
    void note_param(const AnimController& a, std::string_view param, bool value);
    void note_button(const SceneObject& o, bool enabled);

    // Sequences and delayed calls (used by Component).
    void run_sequence(Component& owner, Sequence seq);
    void schedule_call(Component& owner, const OpInfo& op, double delay);
    std::size_t pending_timers() const { return timers_.size(); }

    // Music objects that are playing (for tests and soak checks).
    std::size_t music_objects() const { return music_playing_; }

private:
    ScreenLayout layout_;
    struct Timer {
        std::int64_t due;
        std::uint64_t order;
        Component* owner;
        Sequence::Handle seq;     // a sequence step, or
        const OpInfo* op;         // a delayed call
    };
    struct Input {
        enum class Kind { tap_object, tap_point, back } kind;
        SceneObject* object = nullptr;
        Vec2 point;
    };

    void apply_pending_load();
    void install(StagedScene staged);
    void destroy_scene();
    void note_animated();  // animated_ from objects_
    void resume(Component& owner, Sequence::Handle h);
    void deliver_tap(SceneObject& o);
    bool on_card(const SceneObject& o) const;
    void emit(std::string_view ev, nlohmann::ordered_json fields);
    bool tracing() const;
    void update_trace_context();

    EngineServices services_;
    SceneSource* scenes_ = nullptr;
    std::string scene_name_;
    std::optional<std::string> pending_load_;
    std::optional<std::string> load_error_;
    std::int64_t scene_starts_ = 0;
    std::vector<std::string> solution_;
    std::vector<std::string> next_scenes_;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    // The animation controllers of objects_, in their order: made again
    // whenever objects come or go, so that a frame does not visit every object.
    std::vector<AnimController*> animated_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<Timer> timers_;
    std::uint64_t timer_order_ = 0;
    std::vector<Input> inputs_;
    std::vector<Input> inputs_now_;
    std::size_t object_order_ = 0;
    std::size_t music_playing_ = 0;

    std::int64_t game_ns_ = 0;
    std::int64_t real_ns_ = 0;
    std::int64_t delta_ns_ = 0;
    std::int64_t frame_ = 0;
    std::int64_t scene_frame_ = 0;
    bool suspended_ = false;
    SceneObject* card_ = nullptr;
    std::function<void()> card_back_;
    std::function<void()> language_handler_;
    std::int64_t failures_shown_ = 0;
    bool back_pressed_ = false;
    std::uint64_t taps_delivered_ = 0;
    bool dev_tools_ = false;
    std::string refused_scene_;
    bool in_frame_ = false;
};

}  // namespace tq
