// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "engine/scene_object.hpp"

#include <algorithm>
#include <cmath>

#include "engine/engine.hpp"

namespace tq {

namespace {

// Plays the animation tracks that boolean parameters switch on, and keeps the object tree with its
// inherited flags, world transforms and list of drawable pictures. set_bool stamps a parameter
// with the game time and rearms its tracks; advance later measures each track's local time from
// that stamp, and play_track writes the result into the target's transform or art. Values follow
// from elapsed time rather than from the previous step, apart from a tween's start value, which is
// captured once.
constexpr float pi = 3.14159265358979f;
// Far more cycles or frames than a track plays in a day, and well inside
// what converts to an integer.
constexpr double max_cycles = 1e12;

float eased(Ease e, float f) {
    f = std::clamp(f, 0.0f, 1.0f);
    switch (e) {
        case Ease::linear: return f;
        case Ease::in: return f * f * f;
        case Ease::out: {
            float g = 1 - f;
            return 1 - g * g * g;
        }
        case Ease::in_out: return f < 0.5f ? 4 * f * f * f : 1 - std::pow(-2 * f + 2, 3.0f) / 2;
        // Overshoots before settling: at f = 0.5 the result is about 1.088, already past the end
        // value.
        case Ease::back_out: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float g = f - 1;
            return 1 + c3 * g * g * g + c1 * g * g;
        }
        // Four parabolas of the same steepness that meet at 1. The first reaches 1 at f = 1/2.75;
        // the next dips to 0.75 and is back at 1 at f = 2/2.75, and later dips are shallower.
        case Ease::bounce_out: {
            const float n = 7.5625f, d = 2.75f;
            if (f < 1 / d) return n * f * f;
            if (f < 2 / d) {
                f -= 1.5f / d;
                return n * f * f + 0.75f;
            }
            if (f < 2.5f / d) {
                f -= 2.25f / d;
                return n * f * f + 0.9375f;
            }
            f -= 2.625f / d;
            return n * f * f + 0.984375f;
        }
        case Ease::elastic_out: {
            // The ends are returned as they are, since the formula gives about 1.0005 at f = 1 and
            // the tween would stop slightly off its target.
            if (f <= 0 || f >= 1) return f;
            return std::pow(2.0f, -10 * f) * std::sin((f * 10 - 0.75f) * (2 * pi / 3)) + 1;
        }
    }
    return f;
}

float get_property(const SceneObject& o, AnimProperty p) {
    const Transform& t = o.transform();
    switch (p) {
        case AnimProperty::x: return t.position.x;
        case AnimProperty::y: return t.position.y;
        // A uniform scale is read from x alone, while setting it writes both axes, so a tween
        // without a from value on an unevenly scaled object makes it even.
        case AnimProperty::scale:
        case AnimProperty::scale_x: return t.scale.x;
        case AnimProperty::scale_y: return t.scale.y;
        case AnimProperty::rotation: return t.rotation;
        case AnimProperty::opacity: return t.opacity;
    }
    return 0;
}

void set_property(SceneObject& o, AnimProperty p, float v) {
    Transform& t = o.transform();
    switch (p) {
        case AnimProperty::x: t.position.x = v; break;
        case AnimProperty::y: t.position.y = v; break;
        case AnimProperty::scale: t.scale = Vec2{v, v}; break;
        case AnimProperty::scale_x: t.scale.x = v; break;
        case AnimProperty::scale_y: t.scale.y = v; break;
        case AnimProperty::rotation: t.rotation = v; break;
        // Eases that overshoot can leave 0..1, so opacity is clamped here.
        case AnimProperty::opacity: t.opacity = std::clamp(v, 0.0f, 1.0f); break;
    }
}

void play_track(AnimTrack& t, double local) {
    SceneObject& o = *t.target;
    switch (t.kind) {
        case AnimTrack::Kind::tween: {
            // The start value is taken on the first step after the delay, not when the parameter
            // was set, so it includes what other tracks have done by then. A relative tween with
            // to = 50 that starts at 100 ends at 150.
            if (!t.started) {
                t.started = true;
                t.start_value = t.has_from ? t.from : get_property(o, t.property);
            }
            const float start = t.start_value;
            const float end = t.relative ? start + t.to : t.to;
            // Jumps straight to the end, which also keeps the division below away from zero.
            if (t.duration <= 0) {
                set_property(o, t.property, end);
                t.finished = true;
                return;
            }
            // The loader keeps durations sane; a cycle count past this is
            // still played, just without counting further.
            const double cycle = std::min(local / t.duration, max_cycles);
            // The exact final value is written, whatever moment the last step fell on. With yoyo,
            // an even repeat count ends on a backward pass, so 2 repeats finish at start and 3 at
            // end. A repeat of 0 never gets here.
            if (t.repeat > 0 && cycle >= t.repeat) {
                bool back_at_start = t.yoyo && t.repeat % 2 == 0;
                set_property(o, t.property, back_at_start ? start : end);
                t.finished = true;
                return;
            }
            // With a duration of 2 and local = 2.5, cycle is 1.25, so k = 1 and f = 0.25; yoyo
            // turns that odd pass round to f = 0.75.
            const double k = std::floor(cycle);
            float f = static_cast<float>(cycle - k);
            if (t.yoyo && std::fmod(k, 2.0) == 1.0) f = 1 - f;
            set_property(o, t.property, start + (end - start) * eased(t.ease, f));
            return;
        }
        case AnimTrack::Kind::art:
            o.art = t.frames.front();
            t.finished = true;
            return;
        case AnimTrack::Kind::frames: {
            std::size_t n = t.frames.size();
            if (n == 0) {
                t.finished = true;
                return;
            }
            // A frame time of zero or less holds the first frame. The cap keeps the conversion to
            // an index in range.
            const double step = t.frame_time > 0 ? std::min(local / t.frame_time, max_cycles) : 0.0;
            auto idx = static_cast<std::size_t>(step);
            // With 4 frames of 0.25 s and local = 1.3, idx is 5: a loop shows frame 1, while a
            // single run stays on frame 3 and finishes.
            if (t.loop) {
                idx %= n;
            } else if (idx >= n) {
                idx = n - 1;
                t.finished = true;
            }
            if (o.art != t.frames[idx]) o.art = t.frames[idx];
            return;
        }
    }
}

}  // namespace

// Returns the existing parameter or appends one that is false. The reference lasts only until
// another declare grows the list or set_bool reorders it.
AnimParam& AnimController::declare(std::string_view name) {
    for (auto& p : params_)
        if (p.name == name) return p;
    params_.push_back(AnimParam{std::string(name), false, 0, {}, {}});
    return params_.back();
}

bool AnimController::get_bool(std::string_view name) const {
    for (auto& p : params_)
        if (p.name == name) return p.value;
    return false;
}

void AnimController::set_bool(std::string_view name, bool value) {
    auto it = std::find_if(params_.begin(), params_.end(), [&](const AnimParam& p) { return p.name == name; });
    if (it == params_.end()) {
        declare(name);
        it = params_.end() - 1;
    }
    // Setting the same value again neither restarts the tracks nor reports anything. That includes
    // clearing a name just declared, which starts out false.
    if (it->value == value) return;
    it->value = value;
    it->changed_at = owner_->engine().game_time();
    // Only the list for the new value is rearmed; clearing started makes its tweens capture a
    // fresh start value.
    for (auto& t : (value ? it->on_set : it->on_clear)) {
        t.started = false;
        t.finished = false;
    }
    // Latest change last, so its tracks win over older ones on the same property.
    std::rotate(it, it + 1, params_.end());
    // After the rotation `it` may refer to another parameter, so the arguments are passed on
    // instead.
    owner_->engine().note_param(*this, name, value);
}

void AnimController::advance(double now) {
    for (auto& p : params_) {
        for (auto& t : (p.value ? p.on_set : p.on_clear)) {
            if (t.finished) continue;
            // Set at 10 s with a delay of 0.5, a track is at local 0.25 when now is 10.75. Before
            // the delay has passed it writes nothing.
            double local = now - p.changed_at - t.delay;
            if (local < 0) continue;
            play_track(t, local);
        }
    }
}

void Button::set_enabled(bool on) {
    if (enabled == on) return;
    enabled = on;
    // A button with no owner still changes its flag, but has no engine to report to.
    if (owner) owner->engine().note_button(*owner, on);
}

bool SceneObject::active_in_hierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void SceneObject::set_active(bool on) {
    if (active_ == on) return;
    active_ = on;
    // Only this object's own change is reported; children keep their flags and follow through
    // active_in_hierarchy.
    engine_->note_active(*this, on);
}

void SceneObject::set_parent(SceneObject* p) {
    // The old parent's list must drop this object first, or it would be a child of both. The local
    // transform is left as it is, so the object can move on screen. A null parent makes it a root,
    // and p must not be a descendant, because the walks up the tree end only at null.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = p;
    if (p) p->children_.push_back(this);
}

SceneObject& SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

bool SceneObject::persistent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o->persistent_) return true;
    return false;
}

namespace {

// `local` placed inside its parent's world transform `p`.
Transform compose(const Transform& p, const Transform& local) {
    Transform w;
    float rad = p.rotation * pi / 180.0f;
    // The parent's scale applies before its rotation. For a parent at (100, 100) with scale 2 and
    // rotation 90, a child at (10, 0) becomes (20, 0), then turns to land at (100, 120).
    float lx = local.position.x * p.scale.x, ly = local.position.y * p.scale.y;
    float c = std::cos(rad), s = std::sin(rad);
    w.position = Vec2{p.position.x + lx * c - ly * s, p.position.y + lx * s + ly * c};
    w.scale = Vec2{p.scale.x * local.scale.x, p.scale.y * local.scale.y};
    w.rotation = p.rotation + local.rotation;
    w.opacity = p.opacity * local.opacity;
    return w;
}

}  // namespace

// Composed from the root down, without recursion. Scenes nest at most 32
// deep, so the chain fits on the stack; a deeper one (built by code) takes
// a list.
Transform SceneObject::world() const {
    if (!parent_) return transform_;
    constexpr int room = 40;
    const SceneObject* chain[room];
    int n = 0;
    const SceneObject* top = this;
    // chain[0] is this object and later entries are its ancestors. If top is still set afterwards,
    // the array is full and the rest of the chain goes to the list.
    for (; top && n < room; top = top->parent_) chain[n++] = top;
    Transform w;
    if (top) {
        std::vector<const SceneObject*> above;
        for (const SceneObject* q = top; q; q = q->parent_) above.push_back(q);
        // The last entry is the root, so composing starts there, runs down the list and goes on
        // through the array to this object.
        w = above.back()->transform_;
        for (std::size_t k = above.size() - 1; k-- > 0;) w = compose(w, above[k]->transform_);
        for (int i = n; i-- > 0;) w = compose(w, chain[i]->transform_);
        return w;
    }
    w = chain[n - 1]->transform_;
    for (int i = n - 1; i-- > 0;) w = compose(w, chain[i]->transform_);
    return w;
}

void art_uses(const std::vector<std::unique_ptr<SceneObject>>& objects, std::vector<ArtUse>& out) {
    auto add = [&](std::string_view path, const SceneObject& o) {
        // The paths are views into the objects' own strings, so out is valid only while those
        // objects and strings stay unchanged. Entries are appended, and repeated paths are kept.
        if (!path.empty() && o.size.x > 0 && o.size.y > 0) out.push_back(ArtUse{path, &o});
    };
    for (const auto& o : objects) add(o->art, *o);
    for (const auto& o : objects) {
        if (!o->anim) continue;
        // Both track lists count whatever the parameter's present value, since either may play
        // later.
        for (const AnimParam& p : o->anim->params())
            for (const auto* tracks : {&p.on_set, &p.on_clear})
                for (const AnimTrack& t : *tracks)
                    if (t.kind != AnimTrack::Kind::tween && t.target)
                        for (const std::string& f : t.frames) add(f, *t.target);
    }
}

}  // namespace tq
