// SPDX-FileCopyrightText: 2026 The Tapquest authors
// SPDX-License-Identifier: Zlib
#include "session/keys.hpp"

#include "session/session.hpp"

namespace tq {

namespace {

bool is_choice(GameKey k) { return k >= GameKey::choice_1 && k <= GameKey::choice_4; }
int choice_number(GameKey k) { return static_cast<int>(k) - static_cast<int>(GameKey::choice_1) + 1; }

}  // namespace

const FocusTarget* KeyInput::named(Session& s, GameKey k) const {
    if (k == GameKey::press) return s.focus().focused();
    if (is_choice(k)) return s.focus().choice(choice_number(k));
    return nullptr;
}

void KeyInput::let_go() {
    // The object is alive: update() lets go before a held one can go.
    if (held_ && held_->button && held_->button->button) held_->button->button->pressed = false;
    held_.reset();
    key_.reset();
}

void KeyInput::cancel(Session& s) {
    update(s);
    let_go();
}

void KeyInput::down(Session& s, GameKey k) {
    switch (k) {
        case GameKey::next: s.move_focus(FocusMove::next); return;
        case GameKey::previous: s.move_focus(FocusMove::previous); return;
        case GameKey::up: s.move_focus(FocusMove::up); return;
        case GameKey::down: s.move_focus(FocusMove::down); return;
        case GameKey::left: s.move_focus(FocusMove::left); return;
        case GameKey::right: s.move_focus(FocusMove::right); return;
        case GameKey::back: s.press_back(); return;
        case GameKey::settings: s.open_settings(); return;
        default: break;
    }
    if (key_) return;  // one press at a time
    const FocusTarget* t = named(s, k);
    if (!t) {
        // Enter with nothing focused shows where the focus is first.
        if (k == GameKey::press) s.move_focus(FocusMove::next);
        return;
    }
    key_ = k;
    held_ = *t;
    if (t->button) t->button->button->pressed = true;
}

void KeyInput::up(Session& s, GameKey k) {
    if (!key_ || *key_ != k) return;
    update(s);
    if (!held_) return;
    let_go();
    if (k == GameKey::press) {
        s.press_focused();
    } else {
        s.press_choice(choice_number(k));
    }
}

void KeyInput::update(Session& s) {
    if (!key_) return;
    const FocusTarget* t = named(s, *key_);
    if (t && held_ && t->same(*held_)) return;
    // What the key names now is another button, or none: the hold ends
    // without a press. The old object may be gone: it is only let go of
    // while it is still in the engine.
    if (held_ && held_->button) {
        bool alive = false;
        for (const auto& o : s.engine().objects())
            if (o.get() == held_->button && o->order == held_->object_order) alive = true;
        if (!alive) held_->button = nullptr;
    }
    if (held_ && !held_->button) held_.reset();  // nothing left to show unpressed
    let_go();
}

}  // namespace tq
