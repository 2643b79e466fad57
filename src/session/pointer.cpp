// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/pointer.hpp"

#include "engine/letterbox.hpp"

namespace tq {

// Turns the press, moves and release of one pointer into at most one tap or one closed ad. press()
// claims the pointer and perhaps a scene button or the ad's close button; move() and update() keep
// the pressed look current, and release() acts only if the point is still on what was pressed. The
// scene button is kept as a raw pointer plus its order, and held() looks for both among the
// engine's objects before use, since a freed address may be reused.
SceneObject* PointerInput::held(Engine& e) const {
    if (!held_) return nullptr;
    // The object may have gone with its scene: only trust a live one.
    for (const auto& o : e.objects())
        if (o.get() == held_ && o->order == held_order_) return held_;
    return nullptr;
}

void PointerInput::let_go(Engine& e) {
    if (SceneObject* o = held(e); o && o->button) o->button->pressed = false;
    held_ = nullptr;
}

void PointerInput::cancel(Session& s) {
    let_go(s.engine());
    pointer_.reset();
    close_ = on_close_ = false;
}

void PointerInput::press(Session& s, Vec2 p, std::int64_t pointer) {
    if (pointer_ && *pointer_ != pointer) return;  // another pointer is down already
    if (pointer_) cancel(s);                        // its release never came: start over
    pointer_ = pointer;
    Engine& e = s.engine();
    const AdScreens screens = s.ad_screens();
    const ScreenLayout& layout = e.layout();
    if (screens.card) {
        close_ = on_close_ = adscreen::can_close(*screens.card) && adscreen::close_hit_box_on(layout).contains(p);
        // The pointer stays claimed even off the close button, so a second finger cannot press
        // while this one is down.
        return;
    }
    if (!layout.visible.contains(p) || adscreen::on_banner(screens, p, layout)) return;
    if (SceneObject* b = e.button_at(p)) {
        held_ = b;
        held_order_ = b->order;
        b->button->pressed = true;
    }
}

void PointerInput::move(Session& s, Vec2 p, std::int64_t pointer) {
    if (!pointer_ || *pointer_ != pointer) return;
    Engine& e = s.engine();
    if (close_) {
        on_close_ = s.ads().current_ad() && adscreen::close_hit_box_on(e.layout()).contains(p);
        return;
    }
    if (SceneObject* o = held(e)) o->button->pressed = e.layout().visible.contains(p) && e.button_at(p) == o;
}

void PointerInput::release(Session& s, Vec2 p, std::int64_t pointer) {
    if (!pointer_ || *pointer_ != pointer) return;
    pointer_.reset();
    Engine& e = s.engine();
    if (close_) {
        close_ = on_close_ = false;
        if (s.ads().current_ad() && adscreen::close_hit_box_on(e.layout()).contains(p)) s.close_ad();
        return;
    }
    SceneObject* o = held(e);
    // let_go() clears held_, so the button is looked up before it; the tap test below works on
    // that local copy.
    let_go(e);
    if (o && !s.ads().current_ad() && e.layout().visible.contains(p) && e.button_at(p) == o) s.tap_at(p);
}

void PointerInput::update(Session& s) {
    Engine& e = s.engine();
    if (close_ && !s.ads().current_ad()) close_ = on_close_ = false;
    if (!held_) return;
    SceneObject* o = held(e);
    if (!o || !o->button || !o->button->enabled || !o->active_in_hierarchy() || s.ads().current_ad()) let_go(e);
}

}  // namespace tq
