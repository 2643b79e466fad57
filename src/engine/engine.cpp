// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>  // the trace lines the engine builds

#include "services/log_output.hpp"
#include "engine/view.hpp"

namespace tq {

namespace {
// The constructor, start() and step() each point this at their own engine, so with several engines
// the one that ran last is current. The destructor clears it only if it still points at the dying
// one.
Engine* g_current = nullptr;
}

// Only plain ASCII ranges pass, whatever the locale: "level_01" is accepted, while "a/b" and "a.b"
// are not, so a name cannot hold a path separator or a dot.
bool valid_scene_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::int64_t seconds_to_ns(double s) {
    // Written as a negated comparison so that NaN gives 0 as well, along with zero and negative
    // waits.
    if (!(s > 0)) return 0;
    // The cap of 1e18 ns fits in 64 bits (about 9.2e18) and leaves room to add the current game
    // time. It also catches infinity, which llround could not convert. Below it, 0.25 s becomes
    // 250000000 ns.
    if (s > 1e9) return static_cast<std::int64_t>(1e18);
    return std::llround(s * 1e9);
}

Engine::Engine(EngineServices services) : services_(services) {
    g_current = this;
    timers_.reserve(64);
    inputs_.reserve(16);
    inputs_now_.reserve(16);
}

Engine::~Engine() {
    // The game is over: destruction hooks run as for any scene change, and
    // persistent objects go too.
    for (auto& c : components_) c->on_destroy();
    // A timer holds a bare coroutine handle, so clearing the vector alone would leak the suspended
    // frames. This runs after the hooks, so whatever they scheduled is released too, and before
    // the components go, while the owners still exist.
    for (auto& t : timers_)
        if (t.seq) t.seq.destroy();
    timers_.clear();
    // All tokens expire before the first component is deleted, so a destructor that looks through
    // an instance handle finds it empty instead of reaching a half-destroyed neighbour.
    for (auto& c : components_) c->life_.reset();
    components_.clear();
    for (auto& o : objects_)
        if (o->music && services_.audio) services_.audio->stop_music(o->order);
    animated_.clear();
    objects_.clear();
    if (g_current == this) g_current = nullptr;
}

// animated_ holds raw pointers into objects_, so this must follow every insertion or removal
// there; otherwise step 6 would advance a controller that is gone.
void Engine::note_animated() {
    animated_.clear();
    for (const auto& o : objects_)
        if (o->anim) animated_.push_back(o->anim.get());
}

Engine* Engine::current() { return g_current; }

void Engine::update_trace_context() {
    if (services_.trace) services_.trace->set_context(frame_, game_time(), scene_name_);
}

// The caller has built `fields` before this test is reached, which is why the frequent callers ask
// tracing() first.
void Engine::emit(std::string_view ev, nlohmann::ordered_json fields) {
    if (!services_.trace || !services_.trace->enabled()) return;
    update_trace_context();
    services_.trace->emit(ev, std::move(fields));
}

// Needs set_scene_source() beforehand, as scenes_ is used unchecked. The scene is built completely
// before install(), so a failure leaves no part of it in the engine.
Status Engine::start(std::string_view scene) {
    g_current = this;
    Result<StagedScene> staged = scenes_->build(scene);
    if (!staged) return staged.error();
    install(std::move(staged).value());
    return {};
}

// Only records the name, so the caller and its scene stay valid for the rest of the frame. While
// the game is suspended step() returns before the load stage, and the request waits.
void Engine::load_scene(std::string_view name) {
    emit("load_request", {{"name", std::string(name)}});
    pending_load_ = std::string(name);
}

// The pointer is only stored here. The object may be destroyed before the next frame, so step()
// looks its address up in objects_ before using it.
void Engine::tap_button(SceneObject& o) { inputs_.push_back(Input{Input::Kind::tap_object, &o, {}}); }
void Engine::tap_at(Vec2 p) { inputs_.push_back(Input{Input::Kind::tap_point, nullptr, p}); }
void Engine::press_back() { inputs_.push_back(Input{Input::Kind::back, nullptr, {}}); }

void Engine::set_suspended(bool on) {
    // Repeated calls with the same value stop here, so the audio backend hears only real changes.
    // A change made in mid-frame lets that frame finish; the next step() acts on it.
    if (suspended_ == on) return;
    suspended_ = on;
    if (services_.audio) services_.audio->set_ducked(on);
}

void Engine::open_card(SceneObject& card, std::function<void()> on_back) {
    card_ = &card;
    card_back_ = std::move(on_back);
}

void Engine::close_card() {
    card_ = nullptr;
    card_back_ = nullptr;
}

// The card itself counts as on the card. With no card open the answer is false for every object,
// so callers test card_ first.
bool Engine::on_card(const SceneObject& o) const {
    for (const SceneObject* p = &o; p; p = p->parent())
        if (p == card_) return true;
    return false;
}

void Engine::step(std::int64_t dt_ns) {
    g_current = this;
    ++frame_;
    real_ns_ += dt_ns;
    back_pressed_ = false;
    // The frame count and real time have already moved on, but game_ns_ has not, so due times keep
    // their distance: a 2 s wait begun 1 s before the ad still has 1 s to go after it.
    if (suspended_) {
        // Covered by a full-screen ad: game time stands still and nothing runs.
        delta_ns_ = 0;
        // Input that arrives during an ad is dropped, not kept, so it cannot act on the game when
        // the ad closes.
        inputs_.clear();
        update_trace_context();
        return;
    }
    delta_ns_ = dt_ns;
    game_ns_ += delta_ns_;
    update_trace_context();
    in_frame_ = true;

    // 1. Input.
    inputs_now_.swap(inputs_);
    // After the swap, input queued by an operation called below lands in inputs_, where it waits
    // for the next frame and cannot disturb this loop.
    inputs_.clear();
    for (const Input& in : inputs_now_) {
        switch (in.kind) {
            case Input::Kind::back:
                emit("back", nlohmann::ordered_json::object());
                // A card over the game takes the back key; the game never sees it.
                if (card_) {
                    if (card_back_) card_back_();
                } else {
                    back_pressed_ = true;
                }
                break;
            case Input::Kind::tap_object: {
                // Only objects still alive in this engine can be tapped.
                bool alive = std::any_of(objects_.begin(), objects_.end(),
                                         [&](const auto& o) { return o.get() == in.object; });
                // tap_button() names its object directly and so bypasses button_at(); the card
                // rule has to be applied here too. It is read for each input, so a tap that opens
                // a card blocks later taps of the same batch.
                if (alive && (!card_ || on_card(*in.object))) deliver_tap(*in.object);
                break;
            }
            case Input::Kind::tap_point:
                if (SceneObject* o = button_at(in.point)) deliver_tap(*o);
                break;
        }
    }
    inputs_now_.clear();

    // 2. Ad SDK events.
    if (services_.ads) services_.ads->deliver_events();

    // 3. Start hooks. Indexes, not iterators: a hook may not add components,
    // but it may be slow to prove that, and this costs nothing.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (!c.started_) {
            // Set before the call, so the hook runs once per component. Persistent components keep
            // the flag across scene loads and are not started again.
            c.started_ = true;
            c.on_start();
        }
    }

    // 4. Frame hooks (of the classes that have one: the others' do nothing).
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        // A component without class information is called anyway; the flag only saves calls known
        // to be empty.
        if (!c.info_ || c.info_->frame_hook) c.on_frame();
    }

    // 5. Sequence steps and delayed calls that fell due. Timers are kept
    // sorted by (due, order); ones scheduled now wait for a later frame.
    const std::uint64_t limit = timer_order_;
    // Orders from `limit` on were handed out during this stage and are passed over. At game time
    // 100 with limit 5 and timers (due 90, order 3), (100, 4), (130, 2): order 3 runs and
    // schedules (100, 5), order 4 runs, order 5 is skipped, and the timer due at 130 ends the
    // loop. Each pass searches anew because a call may have changed the vector.
    for (;;) {
        auto it = std::find_if(timers_.begin(), timers_.end(),
                               [&](const Timer& t) { return t.due > game_ns_ || t.order < limit; });
        if (it == timers_.end() || it->due > game_ns_) break;
        // Copied and erased before it runs: the call may insert timers, which would invalidate the
        // iterator, and a sequence that waits again gets a fresh entry.
        Timer t = *it;
        timers_.erase(it);
        if (t.seq) {
            resume(*t.owner, t.seq);
        } else if (t.op) {
            t.op->call(*t.owner);
        }
    }

    // 6. Animation.
    const double now = game_time();
    for (AnimController* a : animated_) a->advance(now);

    in_frame_ = false;

    // 7. Scene load.
    if (pending_load_) apply_pending_load();
}

void Engine::deliver_tap(SceneObject& o) {
    // The last check for both kinds of tap. Earlier input in the same frame may have hidden or
    // disabled the button since the tap was queued.
    if (!o.button || !o.button->enabled || !o.active_in_hierarchy()) return;
    Button& b = *o.button;
    // A button with no target or operation ignores the tap, which is then neither traced nor
    // counted.
    if (!b.target || !b.op_info) return;
    if (tracing()) emit("tap", {{"obj", o.name()}, {"op", b.op}});
    ++taps_delivered_;
    b.op_info->call(*b.target);
}

SceneObject* Engine::button_at(Vec2 p) const {
    SceneObject* best = nullptr;
    // Found once for the whole search, since camera_center() itself scans the objects by name.
    const Vec2 cam = camera_center();
    for (const auto& up : objects_) {
        SceneObject* o = up.get();
        if (!o->button || !o->button->enabled || !o->active_in_hierarchy()) continue;
        if (card_ && !on_card(*o)) continue;  // a card over the game takes every tap
        if (!hit_box(*o, cam).contains(p)) continue;
        if (!best || o->z >= best->z) best = o;  // later in scene order wins ties: drawn on top
    }
    return best;
}

Engine::HitBox Engine::hit_box(const SceneObject& o) const { return hit_box(o, camera_center()); }

Engine::HitBox Engine::hit_box(const SceneObject& o, Vec2 cam) const {
    // Placed as the view draws it.
    const Placement w = placement(o, cam, layout_);
    const Vec2 size = o.button ? o.button->size : o.size;
    // A mirrored object has a negative scale, and a negative half size would make contains() fail
    // for every point. A width of 100 at scale -1.5 gives a half width of 75.
    return HitBox{w.centre, Vec2{size.x * std::fabs(w.scale.x) / 2, size.y * std::fabs(w.scale.y) / 2}};
}

Vec2 Engine::camera_center() const {
    for (const auto& o : objects_)
        if (o->name() == "cam" && !o->persistent()) return o->world_position();
    // With this centre, screen_position() leaves world points where they are.
    return Vec2{design_width / 2, design_height / 2};
}

// Persistent objects left from earlier scenes sit ahead of the new scene's in objects_, so the
// first match is only remembered while the search goes on for one that belongs to the scene.
SceneObject* Engine::find_object(std::string_view name) const {
    SceneObject* kept = nullptr;
    for (const auto& o : objects_) {
        if (o->name() != name) continue;
        if (!o->persistent()) return o.get();
        if (!kept) kept = o.get();
    }
    return kept;
}

Component* Engine::find_component(std::string_view class_name) const {
    for (const auto& c : components_)
        if (c->class_info().name == class_name) return c.get();
    return nullptr;
}

void Engine::run_sequence(Component& owner, Sequence seq) {
    // release() hands the coroutine frame over to the engine, and from here resume() or the
    // scene's teardown must destroy it.
    Sequence::Handle h = seq.release();
    if (!h) return;
    resume(owner, h);
}

void Engine::resume(Component& owner, Sequence::Handle h) {
    h.resume();
    if (h.done()) {
        h.destroy();
        return;
    }
    // The wait counts from this frame's game time, not from the moment the step was due: a step
    // due at 1.000 s that runs at 1.010 s and waits 0.5 s is next due at 1.510 s.
    Timer t{game_ns_ + seconds_to_ns(h.promise().wait_seconds), timer_order_++, &owner, h, nullptr};
    // Keeps timers_ sorted by due time, then order, which step() relies on when it stops at the
    // first timer in the future.
    auto pos = std::upper_bound(timers_.begin(), timers_.end(), t, [](const Timer& a, const Timer& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    timers_.insert(pos, t);
}

void Engine::schedule_call(Component& owner, const OpInfo& op, double delay) {
    // Keeps the address of `op`, so the operation's entry must outlive the delay.
    Timer t{game_ns_ + seconds_to_ns(delay), timer_order_++, &owner, {}, &op};
    auto pos = std::upper_bound(timers_.begin(), timers_.end(), t, [](const Timer& a, const Timer& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    timers_.insert(pos, t);
}

void Engine::apply_pending_load() {
    std::string name = std::move(*pending_load_);
    // Cleared before the build and the creation hooks, so that a load requested by one of those
    // hooks is kept for the end of the next frame that runs.
    pending_load_.reset();
    Result<StagedScene> staged = scenes_->build(name);
    if (!staged) {
        load_error_ = staged.error().message;
        refused_scene_ = name;
        log(LogLevel::error, staged.error().message);
        return;
    }
    // Reached only with a complete new scene in hand; a refused one has returned above with the
    // current scene untouched.
    destroy_scene();
    install(std::move(staged).value());
}

void Engine::destroy_scene() {
    if (card_ && !card_->persistent()) close_card();
    // Destruction hooks first, all of them, while every object still exists.
    for (auto& c : components_)
        if (!c->object().persistent()) c->on_destroy();
    // Then what the components own: their sequences and delayed calls.
    auto doomed = [](const Component* c) { return !c->object().persistent(); };
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (doomed(it->owner)) {
            // Erasing the timer does not free the coroutine frame, so it is destroyed here, while
            // its owner still exists.
            if (it->seq) it->seq.destroy();
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& c : components_)
        if (doomed(c.get())) c->life_.reset();  // SDK handlers and instance handles see it gone
    // Components go before objects, because the test for doomed ones reads each component's
    // object.
    components_.erase(std::remove_if(components_.begin(), components_.end(),
                                     [&](const auto& c) { return doomed(c.get()); }),
                      components_.end());
    for (auto& o : objects_) {
        if (!o->persistent() && o->music) {
            if (services_.audio) services_.audio->stop_music(o->order);
            --music_playing_;
        }
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](const auto& o) { return !o->persistent(); }),
                   objects_.end());
    note_animated();
    // A persistent child whose parent went with the scene stays, as a root.
    for (auto& o : objects_)
        if (o->parent() && std::none_of(objects_.begin(), objects_.end(),
                                        [&](const auto& p) { return p.get() == o->parent(); }))
            o->set_parent(nullptr);
}

void Engine::install(StagedScene staged) {
    scene_name_ = staged.name;
    solution_ = std::move(staged.solution);
    next_scenes_ = std::move(staged.next_scenes);
    scene_frame_ = frame_;
    ++scene_starts_;
    // Persistent components stand before this index and had their creation hooks in an earlier
    // scene; only those from here on get them below.
    std::size_t first_component = components_.size();
    for (auto& o : staged.objects) {
        // The counter is not reset between scenes, so the number stays unique and can identify an
        // object's music to the audio backend.
        o->order = object_order_++;
        objects_.push_back(std::move(o));
    }
    note_animated();
    for (auto& c : staged.components) components_.push_back(std::move(c));
    update_trace_context();
    // Runs once all objects and components are in place, so a hook can find any of them, whatever
    // their order in the scene.
    for (std::size_t i = first_component; i < components_.size(); ++i) components_[i]->on_create();
    for (auto& o : objects_) {
        // The flag lets a persistent object's music play on through later loads without being
        // started again.
        if (o->music && !o->music_started) {
            o->music_started = true;
            ++music_playing_;
            emit("music", {{"clip", o->music->clip}, {"obj", o->name()}});
            if (services_.audio) services_.audio->start_music(o->order, o->music->clip, o->music->loop, o->music->volume);
        }
    }
    emit("scene_start", {{"name", scene_name_}});
}

void Engine::play_sound(const Clip& clip, Vec2 world_position, float volume) {
    if (tracing()) emit("sound", {{"clip", clip.name}, {"x", world_position.x}, {"y", world_position.y}});
    // Comes after the trace line, so a silent run traces the same sounds as one with audio.
    if (!services_.audio || clip.empty()) return;
    Vec2 cam = camera_center();
    // Pan follows the distance from the camera in half screen widths: a quarter of the screen to
    // the right gives 0.5, and half a screen or more gives 1.
    float pan = std::clamp((world_position.x - cam.x) / (design_width / 2), -1.0f, 1.0f);
    services_.audio->play_one_shot(clip.name, pan, volume);
}

std::int32_t Engine::pref(std::string_view key, std::int32_t fallback) const {
    return services_.prefs->get_int(key, fallback);
}

void Engine::set_pref(std::string_view key, std::int32_t value) {
    // Traced before the write, so the event records the request even if saving fails; a failure
    // only logs a warning and the game goes on.
    emit("prefs_set", {{"key", std::string(key)}, {"value", value}});
    Status s = services_.prefs->set_int(key, value);
    if (!s) log(LogLevel::warning, "could not save progress: " + s.message());
}

void Engine::log(LogLevel level, std::string_view text) {
    const char* name = level == LogLevel::info ? "info" : level == LogLevel::warning ? "warning" : "error";
    if (services_.log_to_stderr) write_log_line(level, "tapquest: " + std::string(name) + ": " + std::string(text));
    // Independent of the stderr setting above, so a trace holds the messages even when the console
    // is quiet.
    emit("log", {{"level", name}, {"text", std::string(text)}});
}

// The trace's fields are only built when someone reads the trace: a frame
// without a reader allocates nothing.
bool Engine::tracing() const { return services_.trace && services_.trace->enabled(); }

void Engine::note_active(const SceneObject& o, bool on) {
    if (tracing()) emit(on ? "show" : "hide", {{"obj", o.name()}});
}

void Engine::note_param(const AnimController& a, std::string_view param, bool value) {
    if (tracing()) emit("param", {{"obj", a.object().name()}, {"param", std::string(param)}, {"value", value}});
}

void Engine::note_button(const SceneObject& o, bool enabled) {
    if (tracing()) emit("button", {{"obj", o.name()}, {"enabled", enabled}});
}

}  // namespace tq
