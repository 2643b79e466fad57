// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
// Scene objects: what a scene is made of. An object has a name (unique in its
// scene), an active flag (shown / hidden; a hidden parent hides its
// children), a parent, a transform, a draw order, and optionally art, a text
// label, a button, an animation controller and a music clip.
//
// Coordinates are design pixels of a 1080x1920 portrait screen, y down.
// An object's position is the centre of its art, relative to its parent.
// Objects marked `screen` are drawn in screen space; all others are seen
// through the camera (the scene's object named "cam", centred on its position).
//
// Objects never own components; the engine does. Changes that the trace
// reports (shown / hidden, parameters, button enabled) go through the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq {

class Engine;
class Component;
class SceneObject;
struct OpInfo;

struct Vec2 {
    float x = 0;
    float y = 0;
};

// Where an object keeps to when the screen is taller than the design: as
// placed (none), the top of the safe area (the HUD), or its bottom (panels).
enum class Anchor : unsigned char { none, top, bottom };

struct Transform {
    Vec2 position;
    Vec2 scale{1, 1};
    float rotation = 0;  // degrees, clockwise
    float opacity = 1;
};

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// What the animation of a parameter does once the parameter is set.
enum class Ease { linear, in, out, in_out, back_out, bounce_out, elastic_out };
enum class AnimProperty { x, y, scale, scale_x, scale_y, rotation, opacity };

struct AnimTrack {
    enum class Kind { tween, art, frames };
    Kind kind = Kind::tween;
    SceneObject* target = nullptr;
    float delay = 0;  // seconds after the parameter was set
    // tween
    AnimProperty property = AnimProperty::x;
    bool has_from = false;
    float from = 0;
    float to = 0;
    float duration = 0;
    Ease ease = Ease::linear;
    bool relative = false;  // `to` is added to the value at start
    int repeat = 1;         // tween plays this many times; 0 = forever
    bool yoyo = false;      // every other repeat plays backwards
    // art / frames
    std::vector<std::string> frames;
    float frame_time = 0.25f;
    bool loop = true;

    // Playback state.
    bool started = false;
    bool finished = false;
    float start_value = 0;
};

struct AnimParam {
    std::string name;
    bool value = false;
    double changed_at = 0;  // game seconds
    std::vector<AnimTrack> on_set;    // played when the parameter becomes true
    std::vector<AnimTrack> on_clear;  // played when it becomes false
};

class AnimController {
public:
    explicit AnimController(SceneObject& owner) : owner_(&owner) {}

    // Sets or clears a named boolean parameter (traced when it changes).
    void set_bool(std::string_view name, bool value);
    bool get_bool(std::string_view name) const;
    SceneObject& object() const { return *owner_; }

    // Scene building and the engine's animation step.
    AnimParam& declare(std::string_view name);
    const std::vector<AnimParam>& params() const { return params_; }
    void advance(double now);

private:
    SceneObject* owner_;
    // In the order their parameters last changed: later changes win.
    std::vector<AnimParam> params_;
};

struct Button {
    std::string label;
    std::string label_id;  // the label's catalogue id, empty for plain text
    std::string icon;      // art path, may be empty
    Vec2 size{300, 120};   // hit box, design pixels before scale
    Component* target = nullptr;
    std::string op;        // public operation of `target`
    const OpInfo* op_info = nullptr;
    bool enabled = true;
    bool pressed = false;  // drawn pressed while a pointer holds it
    // A corner button (Home, sound, settings): not one of the panel's choices the
    // number keys press (session/focus.hpp).
    bool corner = false;

    void set_enabled(bool on);
    bool is_enabled() const { return enabled; }
    SceneObject* owner = nullptr;
};

struct TextLabel {
    std::string value;
    std::string id;  // the catalogue id the value came from, empty for plain text
    float size = 64;
    Color color{255, 255, 255, 255};
    bool bold = true;
    // What a screen reader makes of it (the page's mirror): a heading (the
    // level's question, a screen's title), and whether it is said aloud when
    // its scene starts or each time it comes into view.
    bool heading = false;
    enum class Say : std::uint8_t { never, at_start, when_shown } say = Say::never;
    // The box the text must fit, centred on the object, in its own design
    // pixels (0 x 0: none): the view shrinks or wraps it into it (engine/text_fit.hpp).
    Vec2 fit{0, 0};
};

struct MusicSpec {
    std::string clip;
    bool loop = true;
    float volume = 1.0f;
};

class SceneObject {
public:
    SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    Engine& engine() const { return *engine_; }

    // Own flag; shown in the scene only if every ancestor is active too.
    bool active_self() const { return active_; }
    bool active_in_hierarchy() const;
    void set_active(bool on);  // traced when the own flag changes
    void set_active_quiet(bool on) { active_ = on; }  // scene building only

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    void set_parent(SceneObject* p);
    SceneObject& root();

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    // Position, scale, rotation and opacity composed through the parents.
    Transform world() const;
    Vec2 world_position() const { return world().position; }

    int z = 0;  // draw order: higher on top; ties keep scene order
    bool screen_space = false;
    Anchor anchor = Anchor::none;  // its own; children keep to their parent's (anchor_in_hierarchy)
    Anchor anchor_in_hierarchy() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (o->anchor != Anchor::none) return o->anchor;
        return Anchor::none;
    }
    std::string art;  // path under assets/art, may be empty
    Vec2 size{0, 0};  // art size in design pixels
    std::optional<TextLabel> text;
    std::optional<Color> fill;  // a plain rectangle of `size` when no art
    std::optional<Button> button;
    std::unique_ptr<AnimController> anim;
    std::optional<MusicSpec> music;
    bool music_started = false;

    AnimController* animator() const { return anim.get(); }

    // Survives every later scene load, with its children and components.
    void keep_across_loads() { persistent_ = true; }
    bool persistent() const;
    std::size_t order = 0;  // creation order across the run

private:
    Engine* engine_;
    std::string name_;
    bool active_ = true;
    bool persistent_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Transform transform_;
};

// A picture a scene may draw: its art path and the object it shows on
// (whose size and world scale say how large it is drawn).
struct ArtUse {
    std::string_view path;
    const SceneObject* on;
};
// The pictures `objects` may draw, in order: each object's own art, then
// the frames that their animations swap in, on the objects they change.
// Objects without a size draw nothing.
void art_uses(const std::vector<std::unique_ptr<SceneObject>>& objects, std::vector<ArtUse>& out);

}  // namespace tq
